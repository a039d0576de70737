// The options of one command line, read and checked once, whatever the subcommand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/network_file.h"
#include "reliability/engine.h"

namespace termplace {

/// Option texts of one command line as the parser found them; RunOptions reads them.
struct CommandArgs {
  std::string file;             ///< graph file (batch: the jobs file)
  std::string prob;             ///< --prob: vertex presence probability
  std::string numb;             ///< --numb: working non-terminals required
  std::string terms;            ///< --terms / --terminals: a count, or (eval, draw) a list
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
  std::string memory;           ///< --memory: the frontier engine's memory budget
  std::string trace;            ///< --trace: CSV file of per-generation figures (ga)
  std::string output;           ///< -o: picture file (draw), JSON lines file (batch), OUT (convert)
  std::string format;           ///< --format: kao, graphml, dot or edges (empty: by extension)
  std::string outputFormat;     ///< convert --to: the format of OUT (empty: by extension)
  std::string probs;            ///< --probs: file of lines `vertex p`
  std::string positions;        ///< --positions: file of lines `vertex x y`
  bool hasStag = false;         ///< --stag was given
  bool hasTimeLimit = false;    ///< --time-limit was given
  bool hasSeed = false;         ///< --seed was given
  bool json = false;            ///< --json: one JSON object instead of text lines
  bool noLocalSearch = false;   ///< ga --no-local-search: the plain genetic run
  bool noPrune = false;         ///< exhaustive --no-prune: evaluate every layout
};

/// What a command line asks for, every value read and checked.
struct RunOptions {
  std::string subcommand;  ///< load, eval, one, ga, exhaustive, draw, convert or batch
  std::string file;        ///< FILE (batch: JOBS, convert: IN)
  /// --format, --probs, --positions and --prob (the probability of every vertex without one of
  /// its own, load.fallback): how FILE is read.
  LoadOptions load;
  double prob = 0;                      ///< --prob (0 when not given)
  std::uint16_t numb = 0;               ///< --numb
  std::uint16_t terms = 0;              ///< --terms: terminals per layout (one, ga, exhaustive)
  std::string terminals;                ///< eval, draw: the terminal list, checked on load
  std::uint16_t pop = 0;                ///< --pop
  std::uint16_t iter = 0;               ///< --iter
  double mut = 0;                       ///< --mut
  std::optional<std::uint16_t> stag;    ///< --stag, when given
  std::optional<double> timeLimitDays;  ///< --time-limit, in days, when given
  std::optional<std::uint64_t> seed;    ///< --seed, when given
  EngineOptions engine;                 ///< --engine, --samples, --rel-error, --memory
  int threads = 0;                      ///< --threads; 0: every core
  bool json = false;                    ///< --json
  bool localSearch = true;              ///< false with --no-local-search
  bool prune = true;                    ///< exhaustive: false with --no-prune
  std::string trace;                    ///< --trace
  std::string output;                   ///< -o (convert: OUT)
  std::string outputFormat;             ///< convert --to
};

/// Reads every option text of `args` that `subcommand` declares into *options, checking each:
/// false with a one-line reason naming the option in *err. The engine's own sample stream and
/// threads are the run's (--seed, --threads) where an estimate is the command's result (eval,
/// one). Cost O(length of the texts).
[[nodiscard]] bool ReadRunOptions(const std::string& subcommand, const CommandArgs& args,
                                  RunOptions* options, std::string* err);

/// A memory size: a whole number of bytes, or with K, M, G or T after it (powers of 1024),
/// e.g. 512M or 2G; at least 1 MB. False with a reason naming `option` in *err.
[[nodiscard]] bool ParseMemorySize(const std::string& option, const std::string& text,
                                   std::size_t* bytes, std::string* err);

/// The option of `known` nearest to the misspelt `given` (at most two edits, or one the other
/// begins with); empty when none is near. Cost O(known x length^2).
std::string NearestOption(const std::string& given, const std::vector<std::string>& known);

}  // namespace termplace
