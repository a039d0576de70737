// The outcome of a strict text conversion: a value, or the error text shown to the user.
#pragma once

#include <optional>
#include <string>

namespace termplace {

/// Result of a strict conversion; exactly one of `value` and a non-empty `error` is set.
template <typename T>
struct Converted {
  std::optional<T> value;  ///< the converted value, when the text converted
  std::string error;       ///< the error text, when it did not

  /// True when the text converted.
  [[nodiscard]] bool ok() const { return value.has_value(); }
};

}  // namespace termplace
