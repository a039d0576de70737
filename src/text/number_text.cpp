/*
 * Reads typed text as doubles and as 32-bit or 16-bit integers, and writes 16-bit values back as
 * text. The float reader checks the syntax itself with one position moving through the text, then
 * hands a normalized copy to the standard conversion for the rounding. The integer readers share
 * one grammar, ParseInt32, and the 16-bit ones cut its result with LowWord. Nothing is kept
 * between calls, and text that does not convert ends as an empty optional, a fallback or false
 * with a message.
 */
#include "text/number_text.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace termplace {

namespace {

// Plain comparisons accept ASCII digits in every C locale and are defined for negative chars, as
// bytes of UTF-8 text may be.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the run of decimal digits starting at `pos` and moves `pos` behind it.
std::string_view TakeDigits(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

}  // namespace

std::optional<double> TextToFloat(const std::string& text, const LocaleFormat& locale) {
  std::string_view view(text);
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);

  std::size_t pos = 0;
  bool negative = false;
  if (pos < view.size() && (view[pos] == '+' || view[pos] == '-')) {
    negative = view[pos] == '-';
    ++pos;
  }
  const std::string_view integerDigits = TakeDigits(view, pos);
  if (integerDigits.empty()) return std::nullopt;

  std::string_view fractionDigits;
  const std::string& separator = locale.decimalSeparator;
  // The separator may be several bytes long, hence the comparison of a whole substring. An empty
  // one must be skipped: it would match everywhere, and "12" would then be refused for lacking
  // fraction digits.
  if (!separator.empty() && view.substr(pos, separator.size()) == separator) {
    pos += separator.size();
    fractionDigits = TakeDigits(view, pos);
    if (fractionDigits.empty()) return std::nullopt;
  }

  bool negativeExponent = false;
  std::string_view exponentDigits;
  if (pos < view.size() && (view[pos] == 'E' || view[pos] == 'e')) {
    ++pos;
    if (pos < view.size() && (view[pos] == '+' || view[pos] == '-')) {
      negativeExponent = view[pos] == '-';
      ++pos;
    }
    exponentDigits = TakeDigits(view, pos);
    if (exponentDigits.empty()) return std::nullopt;
  }
  // Whatever the grammar did not consume refuses the text: with "." as separator, "1,5" stops at
  // the comma.
  if (pos != view.size()) return std::nullopt;

  // The exponent saturates far beyond the double range, so a long run of exponent digits
  // cannot overflow while still giving the right overflow or underflow.
  while (exponentDigits.size() > 1 && exponentDigits.front() == '0')
    exponentDigits.remove_prefix(1);
  long long exponent = 0;
  for (const char c : exponentDigits) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > 100'000'000) break;
  }
  if (exponent > 100'000'000) exponent = 100'000'000;
  if (negativeExponent) exponent = -exponent;

  // A locale-independent copy with '.' goes to the standard's correctly rounding reader.
  std::string normal(integerDigits);
  if (!fractionDigits.empty()) {
    normal.push_back('.');
    normal.append(fractionDigits);
  }
  normal.push_back('e');
  normal += std::to_string(exponent);

  double magnitude = 0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), magnitude,
                                      std::chars_format::general);
  // Too large and too small give the same error code and leave magnitude unset. With the value
  // written as 0.d... * 10^position, "0.001e400" gives 1 - 3 + 400 = 398 and is refused, while
  // "1e-400" gives -399 and becomes 0.
  if (result.ec == std::errc::result_out_of_range) {
    // Decimal position of the first nonzero digit tells overflow from underflow.
    const std::string mantissa = std::string(integerDigits) + std::string(fractionDigits);
    const std::size_t firstNonZero = mantissa.find_first_not_of('0');
    const long long position = static_cast<long long>(integerDigits.size()) -
                               static_cast<long long>(firstNonZero) + exponent;
    if (position > 0) return std::nullopt;
    magnitude = 0;
  } else if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) {
    return std::nullopt;
  }
  // The sign is applied last, so "-0" gives a negative zero.
  return negative ? -magnitude : magnitude;
}

double TextToFloatDef(const std::string& text, double fallback, const LocaleFormat& locale) {
  return TextToFloat(text, locale).value_or(fallback);
}

std::optional<std::int32_t> ParseInt32(std::string_view view) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < view.size() && (view[pos] == '+' || view[pos] == '-')) {
    negative = view[pos] == '-';
    ++pos;
  }

  bool hex = false;
  if (pos < view.size() && (view[pos] == '$' || view[pos] == 'x' || view[pos] == 'X')) {
    hex = true;
    pos += 1;
  } else if (pos + 1 < view.size() && view[pos] == '0' &&
             (view[pos + 1] == 'x' || view[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }

  const std::string_view digits = view.substr(pos);
  // A sign or prefix with no digits behind it, such as "-", "$" or "0x", ends here.
  if (digits.empty()) return std::nullopt;

  if (hex) {
    std::uint32_t value = 0;
    int significant = 0;
    for (const char c : digits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      // Counting starts at the first nonzero digit, so "$00000000FF" counts 2. A ninth counted
      // digit is refused before the shift could push the top bits out.
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return std::nullopt;
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // Negating while unsigned is defined for every value: "-$1" becomes FFFFFFFF, which reads as
    // -1.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);  // two's complement wrap, as the 32-bit reading does
  }

  long long value = 0;
  // The negative range reaches one further, so "-2147483648" converts and "2147483648" does not.
  // Testing after each digit also keeps the 64-bit value from overflowing on long input.
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Only leading blanks are skipped, so "12 " is refused here although TextToFloat accepts it.
std::optional<std::int32_t> TextToInt32(const std::string& text) {
  std::string_view view(text);
  std::size_t pos = 0;
  while (pos < view.size() && view[pos] == ' ') ++pos;
  return ParseInt32(view.substr(pos));
}

// Larger values wrap instead of failing: 65536 gives 0 and 70000 gives 4464.
std::uint16_t LowWord(std::int32_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

std::uint16_t TextToIntDef(const std::string& text, std::uint16_t fallback) {
  const auto value = TextToInt32(text);
  return value ? LowWord(*value) : fallback;
}

std::string InvalidIntegerMessage(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

// On failure *value keeps what it held; err may be null, value may not.
bool StrictTextToInt(const std::string& text, std::uint16_t* value, std::string* err) {
  const auto read = TextToInt32(text);
  if (!read) {
    if (err) *err = InvalidIntegerMessage(text);
    return false;
  }
  *value = LowWord(*read);
  return true;
}

std::string IntegerText(std::uint16_t value) { return std::to_string(value); }

}  // namespace termplace
