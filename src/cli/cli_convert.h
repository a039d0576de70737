// Writing networks to files: convert, and draw's GraphML.
#pragma once

#include <string>

#include "cli/cli_commands.h"
#include "input/network_file.h"

namespace termplace {

/// Writes `bytes` to the file `path`, every step checked; false with the reason in *err.
[[nodiscard]] bool WriteOutputFile(const std::string& path, const std::string& bytes,
                                   std::string* err);

/// Writes `network` in `format` to `path`, the terminals of `layout` (or none, when empty) as
/// node attribute `terminal`; what the format cannot hold is warned of on io.err. False with
/// the reason in *err. O(n + m).
[[nodiscard]] bool WriteNetworkFile(CommandIo& io, const std::string& path, NetworkFormat format,
                                    const NetworkFile& network, const massiv& layout,
                                    std::string* err);

}  // namespace termplace
