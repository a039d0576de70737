// Writing a double the way every number on the window is shown.
#pragma once

#include <string>

#include "model/locale_format.h"

namespace termplace {

/// Float text of `value`: at most 15 significant digits, trailing zeros dropped, the locale's
/// decimal separator, exponent form ("5E-5", "1E15") below 0.0001 and from 1E15 in magnitude;
/// 0 is "0", infinities are "INF" / "-INF" and a NaN is "NAN".
std::string FloatText(double value, const LocaleFormat& locale);

}  // namespace termplace
