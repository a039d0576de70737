// Writing a double the way every number on the window is shown.
#pragma once

#include <string>

#include "text/locale_format.h"

namespace termplace {

/// Float text of `value`: at most 15 significant digits, trailing zeros dropped, the locale's
/// decimal separator, exponent form ("5E-5", "1E15") below 0.0001 and from 1E15 in magnitude;
/// 0 is "0", infinities are "INF" / "-INF" and a NaN is "NAN".
std::string FloatText(double value, const LocaleFormat& locale);

/// Float text of `value` with every digit it needs to read back as the same double (at most
/// 17 significant digits), laid out as FloatText, with exponent form from 1E17. Cost: O(1).
std::string FullFloatText(double value, const LocaleFormat& locale);

/// An estimate with the digits its interval supports: fixed form, the last digit at the
/// decimal place of the first non-zero digit of `halfWidth` (half the interval's width), so
/// 0.999999802026398 with a half-width of 1.1E-8 reads 0,99999980. Without a positive width,
/// FullFloatText. Cost: O(1).
std::string EstimateText(double value, double halfWidth, const LocaleFormat& locale);

/// A small estimate (a failure probability 1 - R) with the significant digits its interval
/// supports, laid out as FloatText: the last digit at the decimal place of the first non-zero
/// digit of `halfWidth`, one digit at the least, so 1.9837E-7 with a half-width of 1.1E-8 reads
/// 2E-7 and with 1.1E-10 reads 1,984E-7. Without a positive width, FullFloatText. Cost: O(1).
std::string EstimateSignificantText(double value, double halfWidth, const LocaleFormat& locale);

}  // namespace termplace
