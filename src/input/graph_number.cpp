#include "input/graph_number.h"

namespace termplace {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the digits of `text` in `base` into a value no larger than `limit`. Leading zeros are
// allowed in any number; only the value counts against the limit.
std::optional<std::uint64_t> DigitsValue(std::string_view text, int base, std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > limit) return std::nullopt;  // stops early, so the value never overflows
  }
  return value;
}

}  // namespace

std::optional<std::uint16_t> ParseGraphFileNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  std::optional<std::uint64_t> magnitude;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    magnitude = DigitsValue(text.substr(2), 16, 0xFFFFFFFFull);
  } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    magnitude = DigitsValue(text.substr(1), 16, 0xFFFFFFFFull);
  } else {
    // A signed 32-bit integer reaches 2147483647 upwards and 2147483648 downwards.
    magnitude = DigitsValue(text, 10, negative ? 2147483648ull : 2147483647ull);
  }
  if (!magnitude) return std::nullopt;

  // The stored entry is the value modulo 65536, negative values included (-1 gives 65535).
  const std::uint64_t low = *magnitude & 0xFFFFu;
  return static_cast<std::uint16_t>(negative ? (0x10000u - low) & 0xFFFFu : low);
}

}  // namespace termplace
