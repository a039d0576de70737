// Writing a whole text file at once, with the reason when it fails.
#pragma once

#include <string>

namespace termplace {

/// Writes `text` to the file at `path`, replacing it. Returns false with the reason in `err`.
[[nodiscard]] bool WriteTextFile(const std::string& path, const std::string& text,
                                 std::string* err);

/// A coordinate with two decimals, as the SVG and DOT writers put it: exact enough for a
/// screen, short enough for large networks.
std::string CoordinateText(double value);

}  // namespace termplace
