// The command-line program: subcommands load, eval, one, ga and exhaustive over the core.
#pragma once

#include <ostream>

namespace termplace {

/// Exit status of a successful run (and of --help).
inline constexpr int kExitOk = 0;
/// Exit status of every refused input: bad option, value, terminal list or graph file.
inline constexpr int kExitBadInput = 2;

/// Runs the program on its arguments (argv[0] is the program name). Results go to `out` only
/// when the whole command succeeded; an error is one line on `err`. Progress of long runs goes
/// to `err` only when `showProgress` is set (the caller's standard error is a terminal).
/// Returns the exit status.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool showProgress = false);

}  // namespace termplace
