// The subcommands eval, one, ga, exhaustive and batch, each run from the options of its command
// line as ReadRunOptions read and checked them.
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/stop_signals.h"

#include "cli/run_options.h"
#include "reliability/network/stop_flag.h"

namespace termplace {

class ProcessTeam;

/// Where a subcommand writes: results, errors and progress.
struct CommandIo {
  std::ostream& out;  ///< results
  std::ostream& err;  ///< the one-line errors and the progress line
  bool progress;      ///< standard error is a terminal: show progress there
  ProcessTeam& team;  ///< the processes the command's work is spread over
  /// Filled by the stop signals to end a run early (see StopRequest); may be null.
  StopRequest* stopRequest = nullptr;
  /// The run's stop flag, raised by a stop signal or another thread: stopRequest->raised, or null.
  StopFlag stop = stopRequest != nullptr ? &stopRequest->raised : nullptr;
  /// The names of the loaded network's vertices, for JSON "terminal-names"; null or empty when
  /// its file names none.
  const std::vector<std::string>* vertexNames = nullptr;
  /// --progress jsonl: progress as JSON lines on `err`, whether or not it is a terminal.
  bool progressJsonl = false;

  /// True once a stop was asked for.
  bool Interrupted() const { return StopRaised(stop); }
  /// The exit status of a run that was stopped: 128 + the signal's number.
  int StopStatus() const {
    return stopRequest != nullptr ? termplace::StopStatus(*stopRequest) : 130;
  }
  /// The "stopped-by" mark of a run that was stopped: "interrupt" or "terminate".
  const char* StopName() const {
    return stopRequest != nullptr ? termplace::StopName(*stopRequest) : "interrupt";
  }
  /// "interrupted" or "terminated", for messages.
  const char* StopWord() const {
    return stopRequest != nullptr ? termplace::StopWord(*stopRequest) : "interrupted";
  }
};

/// Called before each evaluation of the one and ga commands, on the thread that evaluates;
/// empty in the program. Tests throw from it: whatever a worker thread throws ends the command
/// with a one-line message and status 2.
extern std::function<void()> evaluationHookForTesting;

/// Writes the one-line error "termplace-cli: <message>" and returns the bad-input status.
int ReportBadInput(CommandIo& io, const std::string& message);

/// load FILE: prints KAO, FO and n of a graph file that passes the load checks.
int RunLoad(const RunOptions& options, CommandIo& io);
/// eval FILE --prob --numb --terminals: the reliability of one given layout.
int RunEval(const RunOptions& options, CommandIo& io);
/// one FILE --prob --terms --numb [--seed]: one random layout and its reliability.
int RunOne(const RunOptions& options, CommandIo& io);
/// ga FILE --prob --terms --numb --pop --iter --mut [--stag] [--time-limit] [--seed].
int RunGa(const RunOptions& options, CommandIo& io);
/// exhaustive FILE --prob --terms --numb: the best of all layouts.
int RunExhaustive(const RunOptions& options, CommandIo& io);
/// convert IN OUT: the network of IN written in the format of OUT.
int RunConvert(const RunOptions& options, CommandIo& io);
/// batch JOBS -o OUT [--threads N]: the commands of a file, one JSON line each (cli_batch.h).
int RunBatch(const RunOptions& options, CommandIo& io);

}  // namespace termplace
