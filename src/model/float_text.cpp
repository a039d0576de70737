/*
 * Turns a double into text in two stages: the magnitude is rounded once to decimal digits and an
 * exponent, then those digits are laid out in exponent, leading-zero or plain form. NaN,
 * infinities and zero return before the rounding, so the digit code meets finite nonzero values
 * only. The sign is set aside and written first.
 */
#include "model/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace termplace {

namespace {

constexpr int kSignificantDigits = 15;

// Decimal digits of |value| correctly rounded to 15 significant digits, with trailing zeros
// removed, and the decimal exponent of the first digit (value = d.ddd * 10^exponent).
struct RoundedDigits {
  std::string digits;
  int exponent = 0;
};

RoundedDigits RoundTo15(double magnitude) {
  // "d.dddddddddddddde+XX": the standard conversion rounds exactly, so the decision between
  // fixed and exponent form below is taken on the rounded value (999999999999999.9 -> 1E15).
  char buffer[64];
  // The precision counts digits after the point, so 14 here gives 15 in all.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t ePos = text.find('e');

  RoundedDigits rounded;
  for (const char c : text.substr(0, ePos)) {
    if (c != '.') rounded.digits.push_back(c);
  }
  while (rounded.digits.size() > 1 && rounded.digits.back() == '0') rounded.digits.pop_back();

  const std::string_view expText = text.substr(ePos + 1);
  const bool negative = expText.front() == '-';
  int exponent = 0;
  // from_chars rejects a leading plus, so the sign is skipped here and applied below.
  std::from_chars(expText.data() + 1, expText.data() + expText.size(), exponent);
  rounded.exponent = negative ? -exponent : exponent;
  return rounded;
}

}  // namespace

std::string FloatText(double value, const LocaleFormat& locale) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";  // also -0

  const RoundedDigits rounded = RoundTo15(std::fabs(value));
  const std::string& digits = rounded.digits;
  const int exponent = rounded.exponent;
  const std::string& separator = locale.decimalSeparator;

  std::string out;
  if (value < 0) out.push_back('-');

  // Exponent form: 0.00005 has digits 5 and exponent -5, giving 5E-5.
  if (exponent < -4 || exponent >= kSignificantDigits) {
    out.push_back(digits.front());
    if (digits.size() > 1) {
      out += separator;
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    if (exponent < 0) out.push_back('-');
    out += std::to_string(std::abs(exponent));
    return out;
  }

  if (exponent < 0) {
    out += "0";
    out += separator;
    // 0.0012 has digits 12 and exponent -3, so two zeros go between the separator and the digits.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }

  const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
  // Dropped zeros come back here: 1200 has digits 12 and exponent 3, so two zeros are appended.
  if (digits.size() <= integerDigits) {
    out += digits;
    out.append(integerDigits - digits.size(), '0');
  } else {
    // 12.5 has digits 125 and exponent 1, so two digits precede the separator.
    out.append(digits, 0, integerDigits);
    out += separator;
    out.append(digits, integerDigits, std::string::npos);
  }
  return out;
}

}  // namespace termplace
