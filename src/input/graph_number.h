// The integer syntax of the graph file: decimal or hexadecimal, optional sign, cut to 16 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace termplace {

/// Converts the text of one number of a graph file to the entry stored for it: the low 16
/// bits of the value, read with the integer syntax of the parameter fields (ParseInt32).
/// Returns nothing for any other text.
std::optional<std::uint16_t> ParseGraphFileNumber(std::string_view text);

}  // namespace termplace
