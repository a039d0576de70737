// The five subcommands, each working from the option texts as given on the command line.
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>

namespace termplace {

class ProcessTeam;

/// Option texts of one command line; every value is checked by the subcommand that uses it.
struct CommandArgs {
  std::string file;             ///< graph file (batch: the jobs file)
  std::string prob;             ///< --prob: vertex presence probability
  std::string numb;             ///< --numb: working non-terminals required
  std::string terms;            ///< --terms: terminals per layout
  std::string terminals;        ///< --terminals: comma-separated terminal vertices
  std::string pop;              ///< --pop: population size
  std::string iter;             ///< --iter: generations
  std::string mut;              ///< --mut: mutation probability
  std::string stag;             ///< --stag: stagnation limit (given: the rule is on)
  std::string timeLimit;        ///< --time-limit: seconds (given: the rule is on)
  std::string seed;             ///< --seed: seeded random source
  std::string engine = "auto";  ///< --engine: auto, exact, factoring, frontier or mc
  std::string threads;          ///< --threads: worker threads (empty: every core)
  std::string samples;          ///< --samples: Monte Carlo sample count
  std::string relError;         ///< --rel-error: Monte Carlo relative error target
  std::string trace;            ///< --trace: CSV file of per-generation figures (ga)
  std::string output;           ///< -o: picture file (draw), JSON lines file (batch)
  bool hasStag = false;         ///< --stag was given
  bool hasTimeLimit = false;    ///< --time-limit was given
  bool hasSeed = false;         ///< --seed was given
  bool json = false;            ///< --json: one JSON object instead of text lines
  bool noLocalSearch = false;   ///< ga --no-local-search: the plain genetic run
  bool noPrune = false;         ///< exhaustive --no-prune: evaluate every layout
};

/// Where a subcommand writes: results, errors and progress.
struct CommandIo {
  std::ostream& out;  ///< results
  std::ostream& err;  ///< the one-line errors and the progress line
  bool progress;      ///< standard error is a terminal: show progress there
  ProcessTeam& team;  ///< the processes the command's work is spread over
  /// Set (by a signal handler) to end a ga, exhaustive or one run early; may be null.
  const std::atomic<bool>* interrupt = nullptr;

  /// True once an interrupt was asked for.
  bool Interrupted() const { return interrupt != nullptr && interrupt->load(); }
};

/// Called before each evaluation of the one and ga commands, on the thread that evaluates;
/// empty in the program. Tests throw from it: whatever a worker thread throws ends the command
/// with a one-line message and status 2.
extern std::function<void()> evaluationHookForTesting;

/// Writes the one-line error "termplace-cli: <message>" and returns the bad-input status.
int ReportBadInput(CommandIo& io, const std::string& message);

/// load FILE: prints KAO, FO and n of a graph file that passes the load checks.
int RunLoad(const CommandArgs& args, CommandIo& io);
/// eval FILE --prob --numb --terminals: the reliability of one given layout.
int RunEval(const CommandArgs& args, CommandIo& io);
/// one FILE --prob --terms --numb [--seed]: one random layout and its reliability.
int RunOne(const CommandArgs& args, CommandIo& io);
/// ga FILE --prob --terms --numb --pop --iter --mut [--stag] [--time-limit] [--seed].
int RunGa(const CommandArgs& args, CommandIo& io);
/// exhaustive FILE --prob --terms --numb: the best of all layouts.
int RunExhaustive(const CommandArgs& args, CommandIo& io);
/// batch JOBS -o OUT [--threads N]: the commands of a file, one JSON line each (cli_batch.h).
int RunBatch(const CommandArgs& args, CommandIo& io);

}  // namespace termplace
