// The draw subcommand: a picture of a network with its terminals, as SVG, PNG or DOT.
#pragma once

#include "cli/cli_commands.h"

namespace termplace {

/// draw FILE [--terminals LIST] -o OUT.svg|OUT.png|OUT.dot: places the vertices, highlights the
/// terminals and writes the picture in the format the extension names.
int RunDraw(const CommandArgs& args, CommandIo& io);

}  // namespace termplace
