#include "cli/cli_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "model/layouts.h"

namespace termplace {
namespace {

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

/// Reads a finite double from the whole text; std::from_chars is locale-independent, takes
/// no leading blanks and no "+", and we refuse what it reads as nan or inf.
bool ReadFiniteDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  return ec == std::errc{} && ptr == end && std::isfinite(value);
}

}  // namespace

Parsed<double> ParseProbability(std::string_view option, std::string_view text) {
  Parsed<double> result;
  if (!ReadFiniteDouble(text, result.value) || !(result.value > 0.0) || result.value > 1.0) {
    result.error = std::string(option) + ": expected a probability above 0 and at most 1, got " +
                   Quote(text);
  }
  return result;
}

Parsed<std::uint64_t> ParseWholeNumber(std::string_view option, std::string_view text,
                                       std::uint64_t low, std::uint64_t high) {
  Parsed<std::uint64_t> result;
  bool ok = AllDigits(text);
  if (ok) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, result.value);
    ok = ec == std::errc{} && ptr == end && result.value >= low && result.value <= high;
  }
  if (!ok) {
    result.error = std::string(option) + ": expected a whole number from " + std::to_string(low) +
                   " to " + std::to_string(high) + ", got " + Quote(text);
  }
  return result;
}

Parsed<std::uint16_t> ParseCount(std::string_view option, std::string_view text) {
  Parsed<std::uint64_t> wide =
      ParseWholeNumber(option, text, 1, std::numeric_limits<std::uint16_t>::max());
  return {static_cast<std::uint16_t>(wide.value), wide.error};
}

Parsed<double> ParsePositiveSeconds(std::string_view option, std::string_view text) {
  Parsed<double> result;
  if (!ReadFiniteDouble(text, result.value) || !(result.value > 0.0)) {
    result.error = std::string(option) + ": expected a number of seconds above 0, got " + Quote(text);
  }
  return result;
}

Parsed<std::uint64_t> ParseSeed(std::string_view option, std::string_view text) {
  return ParseWholeNumber(option, text, 0, std::numeric_limits<std::uint64_t>::max());
}

std::string CheckTerminalCount(std::string_view option, std::uint16_t count, std::size_t n) {
  if (TerminalCountFits(count, n)) return "";
  if (n < 2) {
    return std::string(option) + ": the graph has " + std::to_string(n) +
           " vertex, too few for a layout (it needs at least 1 terminal and 1 non-terminal)";
  }
  return std::string(option) + ": expected a terminal count from 1 to n-1 = " +
         std::to_string(n - 1) + ", got " + std::to_string(count);
}

Parsed<massiv> ParseTerminalList(std::string_view option, std::string_view text, std::size_t n) {
  Parsed<massiv> result;
  const std::string prefix = std::string(option) + ": ";
  massiv layout(n + 1, 0);
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    Parsed<std::uint64_t> v = ParseWholeNumber(option, item, 1, n);
    if (!v.ok()) {
      result.error = prefix + "expected comma-separated vertex numbers from 1 to " +
                     std::to_string(n) + ", got " + Quote(item) + " in " + Quote(text);
      return result;
    }
    if (layout[v.value] == 1) {
      result.error = prefix + "vertex " + std::to_string(v.value) + " is listed twice in " +
                     Quote(text);
      return result;
    }
    layout[v.value] = 1;
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (!TerminalCountFits(count, n)) {
    result.error = prefix + "lists " + std::to_string(count) +
                   " terminals; a layout on this graph of " + std::to_string(n) +
                   " vertices holds at most n-1 = " + std::to_string(n == 0 ? 0 : n - 1);
    return result;
  }
  result.value = std::move(layout);
  return result;
}

}  // namespace termplace
