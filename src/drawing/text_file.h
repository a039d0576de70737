// Writing a whole text file at once, with the reason when it fails.
#pragma once

#include <string>

namespace termplace {

/// Writes `text` to the file at `path`, replacing it. Returns false with the reason in `err`.
[[nodiscard]] bool WriteTextFile(const std::string& path, const std::string& text,
                                 std::string* err);

}  // namespace termplace
