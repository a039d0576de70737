#include "text/float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace termplace {

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kFullDigits = 17;

// Decimal digits of |value| correctly rounded to 15 significant digits, with trailing zeros
// removed, and the decimal exponent of the first digit (value = d.ddd * 10^exponent).
struct RoundedDigits {
  std::string digits;
  int exponent = 0;
};

// `digits` significant digits, or (0) the fewest that read back as the same double.
RoundedDigits RoundTo(double magnitude, int digits) {
  // "d.dddddddddddddde+XX": the standard conversion rounds exactly, so the decision between
  // fixed and exponent form below is taken on the rounded value (999999999999999.9 -> 1E15).
  char buffer[64];
  const auto result = digits > 0 ? std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                 std::chars_format::scientific, digits - 1)
                                 : std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                 std::chars_format::scientific);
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
  std::from_chars(expText.data() + 1, expText.data() + expText.size(), exponent);
  rounded.exponent = negative ? -exponent : exponent;
  return rounded;
}

// Lays out rounded digits as float text: exponent form below 0.0001 and from 10^fixedDigits.
std::string Layout(double value, const RoundedDigits& rounded, int fixedDigits,
                   const LocaleFormat& locale) {
  const std::string& digits = rounded.digits;
  const int exponent = rounded.exponent;
  const std::string& separator = locale.decimalSeparator;

  std::string out;
  if (value < 0) out.push_back('-');

  if (exponent < -4 || exponent >= fixedDigits) {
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
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }

  const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= integerDigits) {
    out += digits;
    out.append(integerDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, integerDigits);
    out += separator;
    out.append(digits, integerDigits, std::string::npos);
  }
  return out;
}

}  // namespace

std::string FloatText(double value, const LocaleFormat& locale) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";  // also -0
  return Layout(value, RoundTo(std::fabs(value), kSignificantDigits), kSignificantDigits, locale);
}

std::string FullFloatText(double value, const LocaleFormat& locale) {
  if (!std::isfinite(value) || value == 0) return FloatText(value, locale);
  return Layout(value, RoundTo(std::fabs(value), 0), kFullDigits, locale);
}

std::string EstimateText(double value, double halfWidth, const LocaleFormat& locale) {
  if (!std::isfinite(value) || !(halfWidth > 0) || !std::isfinite(halfWidth))
    return FullFloatText(value, locale);
  // The last digit shown is the first one the interval leaves in doubt.
  const int decimals =
      std::clamp(-static_cast<int>(std::floor(std::log10(halfWidth))), 0, kFullDigits);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (const std::size_t dot = text.find('.'); dot != std::string::npos)
    text.replace(dot, 1, locale.decimalSeparator);
  return text;
}

std::string EstimateSignificantText(double value, double halfWidth, const LocaleFormat& locale) {
  if (!std::isfinite(value) || value == 0 || !(halfWidth > 0) || !std::isfinite(halfWidth))
    return FullFloatText(value, locale);
  // Digits from the value's first one down to the first one the interval leaves in doubt.
  const int first = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  const int last = static_cast<int>(std::floor(std::log10(halfWidth)));
  const int digits = std::clamp(first - last + 1, 1, kFullDigits);
  return Layout(value, RoundTo(std::fabs(value), digits), kSignificantDigits, locale);
}

}  // namespace termplace
