// The command-line program: subcommands load, eval, one, ga, exhaustive, draw and batch over
// the core, their options read once by ReadRunOptions.
#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/process_team.h"
#include "cli/stop_signals.h"

namespace termplace {

/// Exit status of a successful run (and of --help).
inline constexpr int kExitOk = 0;
/// Exit status of every refused input: bad option, value, terminal list or graph file.
inline constexpr int kExitBadInput = 2;
/// Exit status of a run ended by an interrupt (Ctrl-C): 128 + SIGINT, as a shell reports it
/// (SIGTERM and SIGHUP give 128 + their numbers, see StopStatus).
inline constexpr int kExitInterrupted = 130;

/// A command line read into its subcommand and its options, every value checked.
struct ParsedCommand {
  std::string subcommand;  ///< load, eval, one, ga, exhaustive, draw or batch
  RunOptions options;      ///< the options, read and checked
  /// -1: parsed, to be run; otherwise the exit status of a finished parse (--help printed to
  /// `out`, or a refusal of the line or of a value, whose message is `error`).
  int status = -1;
  std::string error;  ///< why the line was refused (status 2), without the program's name
  /// The line is well formed but a value was refused (status 2): a batch runs such a job, whose
  /// result is then the refusal.
  bool valueRefused = false;
};

/// Reads the arguments (argv[0] is the program name); --help is printed to `out` or `err`.
/// Cost O(arguments).
ParsedCommand ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                               std::ostream& err);

/// Runs the program on its arguments (argv[0] is the program name). Results go to `out` only
/// when the whole command succeeded; an error is one line on `err`. Progress of long runs goes
/// to `err` only when `showProgress` is set (the caller's standard error is a terminal).
/// The work is spread over `team` (null: this process alone); every member of the team runs
/// the same command line. `stop`, when given, is filled by the stop signals (or by another
/// thread) to end an eval, one, ga, exhaustive or batch run early: the best so far is printed,
/// marked "stopped-by: interrupt" (Ctrl-C) or "stopped-by: terminate" (SIGTERM, SIGHUP), and
/// the status is 128 + the signal's number. Returns the exit status.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool showProgress = false, ProcessTeam* team = nullptr, StopRequest* stop = nullptr);

}  // namespace termplace
