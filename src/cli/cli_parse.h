// Strict reading of command-line values: whole text, no silent fallback, ranges checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/graph_types.h"

namespace termplace {

/// A value read from one command-line argument, or the one-line reason it was refused.
template <class T>
struct Parsed {
  T value{};
  std::string error;  ///< empty on success; names the option and the text otherwise
  bool ok() const { return error.empty(); }
};

/// A probability in (0, 1]: decimal text with a point, optional exponent; no sign "+",
/// no blanks, no "nan" or "inf".
Parsed<double> ParseProbability(std::string_view option, std::string_view text);

/// A whole number from `low` to `high`, written in decimal digits only.
Parsed<std::uint64_t> ParseWholeNumber(std::string_view option, std::string_view text,
                                       std::uint64_t low, std::uint64_t high);

/// A count from 1 to 65535 (the range the run parameters are stored in).
Parsed<std::uint16_t> ParseCount(std::string_view option, std::string_view text);

/// A finite number of seconds above 0.
Parsed<double> ParsePositiveSeconds(std::string_view option, std::string_view text);

/// A random seed: any whole number from 0 to 2^64 - 1.
Parsed<std::uint64_t> ParseSeed(std::string_view option, std::string_view text);

/// A comma-separated list of terminal vertices of a graph with n vertices: each in 1..n,
/// none repeated, at least 1 and at most n - 1 of them. Returns the layout (n + 1 entries,
/// entry v is 1 for a terminal v).
Parsed<massiv> ParseTerminalList(std::string_view option, std::string_view text, std::size_t n);

/// Checks a terminal count against a graph with n vertices: 1 <= count <= n - 1.
std::string CheckTerminalCount(std::string_view option, std::uint16_t count, std::size_t n);

}  // namespace termplace
