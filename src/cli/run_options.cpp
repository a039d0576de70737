/*
 * Turns the option texts of one command line into typed, checked values, and holds two text
 * helpers, for memory sizes and misspelt options. ReadRunOptions resets the result, takes the
 * plain copies and the thread count, then returns early for subcommands that need no more, so
 * later options are read only where they apply. The engine settings come last, in ReadEngine,
 * because they draw on the seed and threads already stored. The first bad value ends the reading
 * with false and a reason, leaving the result partly filled.
 */
#include "cli/run_options.h"

#include <algorithm>
#include <limits>

#include "cli/cli_parse.h"
#include "reliability/sampling/monte_carlo.h"
#include "search/usable_cores.h"

namespace termplace {
namespace {

bool Evaluates(const std::string& subcommand) {
  return subcommand == "eval" || subcommand == "one" || subcommand == "ga" ||
         subcommand == "exhaustive";
}

/// A count of layout terminals on the commands that draw layouts.
bool CountsTerminals(const std::string& subcommand) {
  return subcommand == "one" || subcommand == "ga" || subcommand == "exhaustive";
}

// Fills options->engine; an empty text keeps the value the field already has. Needs options->seed
// and options->threads to be read before it, and a non-null err, which it dereferences to put the
// option's name in front.
bool ReadEngine(const std::string& subcommand, const CommandArgs& args, RunOptions* options,
                std::string* err) {
  EngineOptions& engine = options->engine;
  if (!ParseEngineName(args.engine, &engine.kind, err)) {
    *err = "--engine: " + *err;
    return false;
  }
  if (!args.samples.empty() && !ParseWholeNumber("--samples", args.samples, 1,
                                                 kDefaultMaxSamples * 100, &engine.samples, err)) {
    return false;
  }
  if (!args.relError.empty() &&
      !ParseProbability("--rel-error", args.relError, &engine.relError, err)) {
    return false;
  }
  if (!args.memory.empty() &&
      !ParseMemorySize("--memory", args.memory, &engine.frontierBudgetBytes, err)) {
    return false;
  }
  // Where the estimate is the command's result (eval, one), it takes the run's seed and threads,
  // under auto as under mc, so that both give the same estimate of the same layout; a search
  // spreads its layouts over the threads instead, each estimate on one.
  const bool ownEstimate = subcommand == "eval" || subcommand == "one";
  if (ownEstimate) {
    engine.threads = options->threads > 0 ? options->threads : UsableCores();
    if (options->seed) engine.seed = *options->seed;
  }
  return true;
}

}  // namespace

bool ReadRunOptions(const std::string& subcommand, const CommandArgs& args, RunOptions* options,
                    std::string* err) {
  RunOptions& o = *options;
  // A reused *options keeps nothing from an earlier command line.
  o = RunOptions{};
  o.subcommand = subcommand;
  o.file = args.file;
  o.trace = args.trace;
  o.output = args.output;
  o.json = args.json;
  o.localSearch = !args.noLocalSearch;
  o.prune = !args.noPrune;
  if (!args.threads.empty()) {
    std::uint64_t threads = 0;
    if (!ParseWholeNumber("--threads", args.threads, 1, static_cast<std::uint64_t>(kMaxThreads),
                          &threads, err))
      return false;
    o.threads = static_cast<int>(threads);
    // A thread count asked for is honoured, also above the cores the process may use.
    AllowThreads(o.threads);
  }
  if (subcommand == "batch") return true;
  if (!args.format.empty() && !ParseFormatName(args.format, &o.load.format, err)) {
    *err = "--format: " + *err;
    return false;
  }
  o.load.probsFile = args.probs;
  o.load.positionsFile = args.positions;
  o.load.fallbackName = "--prob P for them";
  // --prob is the probability of every vertex without its own: required only when some vertex
  // has none, which the load finds out.
  if (!args.prob.empty()) {
    if (!ParseProbability("--prob", args.prob, &o.prob, err)) return false;
    o.load.fallback = o.prob;
  }
  if (subcommand == "load") return true;
  if (subcommand == "draw" || subcommand == "convert") {
    o.terminals = args.terms;
    o.outputFormat = args.outputFormat;
    return true;
  }
  if (CountsTerminals(subcommand)) {
    if (!ParseCount("--terms", args.terms, &o.terms, err)) return false;
  } else {
    o.terminals = args.terms;
  }
  if (!ParseCount("--numb", args.numb, &o.numb, err)) return false;
  if (args.hasSeed) {
    std::uint64_t seed = 0;
    if (!ParseSeed("--seed", args.seed, &seed, err)) return false;
    o.seed = seed;
  }
  if (subcommand == "ga") {
    if (!ParseCount("--pop", args.pop, &o.pop, err) ||
        !ParseCount("--iter", args.iter, &o.iter, err) ||
        !ParseProbability("--mut", args.mut, &o.mut, err)) {
      return false;
    }
    if (args.hasStag) {
      std::uint16_t stag = 0;
      if (!ParseCount("--stag", args.stag, &stag, err)) return false;
      o.stag = stag;
    }
    if (args.hasTimeLimit) {
      double seconds = 0;
      if (!ParsePositiveSeconds("--time-limit", args.timeLimit, &seconds, err)) return false;
      // A day has 86400 seconds: --time-limit 43200 is stored as 0.5.
      o.timeLimitDays = seconds / 86400.0;
    }
  }
  // A subcommand that evaluates nothing succeeds here, its engine options left at their defaults.
  return !Evaluates(subcommand) || ReadEngine(subcommand, args, options, err);
}

// Splits the text into leading digits and a one-letter unit, then scales by a shift: 512M is 512
// << 20 = 536870912 bytes. Each refusal gives the same message, also for a size too large, and
// leaves *bytes unwritten; err may be null.
bool ParseMemorySize(const std::string& option, const std::string& text, std::size_t* bytes,
                     std::string* err) {
  auto refuse = [&] {
    if (err) {
      *err = option +
             ": expected a size of at least 1M: bytes, or a whole number with K, M, G or " +
             "T after it (512M, 2G), got '" + text + "'";
    }
    return false;
  };
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // std::stoull below throws on an empty text or an overflow; one to fifteen digits rule out both.
  if (digits == 0 || digits > 15) return refuse();
  const std::string unit = text.substr(digits);
  int shift = 0;
  if (unit == "K" || unit == "k") {
    shift = 10;
  } else if (unit == "M" || unit == "m") {
    shift = 20;
  } else if (unit == "G" || unit == "g") {
    shift = 30;
  } else if (unit == "T" || unit == "t") {
    shift = 40;
  } else if (!unit.empty()) {
    return refuse();
  }
  const std::uint64_t number = std::stoull(text.substr(0, digits));
  // Compared before the shift, so that the shift cannot overflow. The limit is 2^44 - 1 bytes
  // scaled down to the unit: with T it is 15, so 15T passes and 16T is refused.
  if (number > (std::numeric_limits<std::uint64_t>::max() >> 20) >> shift) return refuse();
  const std::uint64_t size = number << shift;
  // The scaled size counts: 1023K is refused, 1024K passes.
  if (size < (std::uint64_t{1} << 20)) return refuse();
  *bytes = static_cast<std::size_t>(size);
  return true;
}

std::string NearestOption(const std::string& given, const std::vector<std::string>& known) {
  // Edit distance (insert, delete or replace one character) in a single row: before pass i, row[j]
  // is the distance from the first i - 1 characters of a to the first j of b. Swapped neighbours
  // cost 2, so --sede is 2 from --seed.
  auto distance = [](const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        // Saved before it is overwritten: the old row[j] is the diagonal of the next column.
        const std::size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  std::string best;
  // One more than the largest distance accepted; as the comparison below is strict, the earliest
  // name wins a tie.
  std::size_t bestDistance = 3;
  for (const std::string& name : known) {
    // A prefix either way counts as one edit, however much is missing: --mem finds --memory,
    // though three letters short.
    const bool prefix =
        given.size() >= 4 && (name.rfind(given, 0) == 0 || given.rfind(name, 0) == 0);
    const std::size_t d = prefix ? 1 : distance(given, name);
    if (d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  return best;
}

}  // namespace termplace
