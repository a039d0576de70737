// Strict reading of command-line values: whole text, no silent fallback, ranges checked.
// Each reader stores the value and returns true, or returns false with a one-line reason that
// names the option and the text in *err (the value is then left as it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// A probability in (0, 1]: decimal text with a point, optional exponent; no sign "+",
/// no blanks, no "nan" or "inf".
[[nodiscard]] bool ParseProbability(std::string_view option, std::string_view text, double* value,
                                    std::string* err);

/// A whole number from `low` to `high`, written in decimal digits only.
[[nodiscard]] bool ParseWholeNumber(std::string_view option, std::string_view text,
                                    std::uint64_t low, std::uint64_t high, std::uint64_t* value,
                                    std::string* err);

/// A count from 1 to 65535 (the range the run parameters are stored in).
[[nodiscard]] bool ParseCount(std::string_view option, std::string_view text, std::uint16_t* value,
                              std::string* err);

/// A finite number of seconds above 0.
[[nodiscard]] bool ParsePositiveSeconds(std::string_view option, std::string_view text,
                                        double* value, std::string* err);

/// A random seed: any whole number from 0 to 2^64 - 1.
[[nodiscard]] bool ParseSeed(std::string_view option, std::string_view text, std::uint64_t* value,
                             std::string* err);

/// A comma-separated list of terminal vertices of a graph with n vertices: each in 1..n,
/// none repeated, at least 1 and at most n - 1 of them, into *layout (n + 1 entries, entry v
/// is 1 for a terminal v).
[[nodiscard]] bool ParseTerminalList(std::string_view option, std::string_view text, std::size_t n,
                                     massiv* layout, std::string* err);

/// A comma-separated list of distinct vertices of a graph with n vertices into *mask (n + 1
/// entries, entry v is 1 for a listed v). Each item is a vertex number from 1 to n, or else one
/// of `names` (names[v - 1] is vertex v's; empty: numbers only): a number always means the
/// vertex of that number, also where some vertex is named by it (the first such item is told
/// of in *note, when given). False with the item and the cause (not a vertex, listed twice,
/// empty) in *err. O(length + n).
[[nodiscard]] bool ParseVertexList(std::string_view option, std::string_view text, std::size_t n,
                                   const std::vector<std::string>& names, massiv* mask,
                                   std::string* err, std::string* note = nullptr);

/// Checks a terminal count against a graph with n vertices: 1 <= count <= n - 1.
[[nodiscard]] bool CheckTerminalCount(std::string_view option, std::uint16_t count, std::size_t n,
                                      std::string* err);

}  // namespace termplace
