// The draw subcommand: a picture of a network with its terminals, as SVG, PNG or DOT.
// The pictures are made by the drawing module (draw_module.h), loaded only when draw runs.
#pragma once

#include <string>

#include "cli/cli_commands.h"

namespace termplace {

/// draw FILE [--terminals LIST] -o OUT.svg|OUT.png|OUT.dot: places the vertices, highlights the
/// terminals and writes the picture in the format the extension names.
/// The options and the graph are checked here; the drawing module is loaded only then, and a
/// module that is missing or from another build is a one-line error with status 2.
int RunDraw(const RunOptions& args, CommandIo& io);

/// The drawing module's file when not empty; otherwise it is looked for beside the running
/// program. Set by tests, whose program is not termplace-cli.
extern std::string drawModulePathForTesting;

}  // namespace termplace
