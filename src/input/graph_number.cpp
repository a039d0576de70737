#include "input/graph_number.h"

#include "text/number_text.h"

namespace termplace {

std::optional<std::uint16_t> ParseGraphFileNumber(std::string_view text) {
  // The stored entry is the value modulo 65536, negative values included (-1 gives 65535).
  const std::optional<std::int32_t> value = ParseInt32(text);
  if (!value) return std::nullopt;
  return LowWord(*value);
}

}  // namespace termplace
