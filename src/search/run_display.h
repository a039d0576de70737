// What the commands show: the interface a front end implements for the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/graph_types.h"

namespace termplace {

/// The result labels the commands write.
enum class ResultLabel {
  ElapsedTime,    ///< elapsed time of the last command
  InitialBest,    ///< best reliability of the first population ("ResOld: ...")
  BestTerminals,  ///< terminals of the best layout ("Terms: ...")
  Status,         ///< status line
  Unreliability,  ///< 1 - R of the layout the status line reports ("1 − R: ..."), or ""
};

/// Figures of one finished generation of a search, for progress reports and plots.
struct GenerationStats {
  int generation = 0;    ///< 1-based number of the generation just finished
  int total = 0;         ///< generations asked for
  double best = 0;       ///< best reliability of the population
  double mean = 0;       ///< mean reliability of the population
  double bestUnrel = 1;  ///< unreliability 1 - R of the best member, computed apart
  /// bestUnrel as the run shows it: an estimate with the member's own interval and bound.
  std::string bestUnrelText;
  double meanUnrel = 1;           ///< mean unreliability of the population
  std::uint64_t evaluations = 0;  ///< evaluations done so far in the run
  std::uint64_t fromMemory = 0;   ///< layouts answered from the run's memory so far
  double seconds = 0;             ///< wall-clock seconds since the run started
};

/// The long phases of a command, each reported with what is done of what.
enum class RunPhase {
  InitialPopulation,  ///< the first population of a search: members evaluated of its size
  Generations,        ///< a search's generations: generations finished of those asked for
  LocalSearch,        ///< the local improvement: layouts scored of about how many it will score
  Exhaustive,         ///< every layout: layouts evaluated of C(n, T)
  Estimate,           ///< a Monte Carlo estimate: samples drawn of about how many it will draw
};

/// The phase's name in progress reports for scripts: "initial-population", "generations",
/// "local-search", "exhaustive" or "estimate".
inline const char* PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::InitialPopulation:
      return "initial-population";
    case RunPhase::Generations:
      return "generations";
    case RunPhase::LocalSearch:
      return "local-search";
    case RunPhase::Exhaustive:
      return "exhaustive";
    case RunPhase::Estimate:
      return "estimate";
  }
  return "";
}

/// Where a long phase stands. The core reports it now and then (at most about every 100 ms
/// within a step, and at the end of each step); front ends render it and may show fewer.
struct PhaseProgress {
  RunPhase phase = RunPhase::Generations;  ///< the phase
  std::uint64_t done = 0;                  ///< units done (generations, layouts or samples)
  std::uint64_t total = 0;                 ///< units in all; 0 when not known
  bool totalIsForecast = false;            ///< total is a forecast ("about"), not a count
  std::uint64_t layouts = 0;         ///< layouts looked at in the phase, evaluated or remembered
  std::optional<double> bestUnrel;   ///< 1 - R of the best layout so far, where known
  double seconds = 0;                ///< wall-clock seconds since the phase began
  std::optional<double> etaSeconds;  ///< seconds left, where they can be estimated
  bool last = false;                 ///< the phase's last report (it ended or was stopped)
};

/// Seconds left of a phase that has done `done` of `total` units in `seconds`, at the rate so
/// far: empty while nothing is done or the total is not known; 0 once done reaches it.
/// Cost O(1).
inline std::optional<double> TimeLeft(std::uint64_t done, std::uint64_t total, double seconds) {
  if (total == 0 || done == 0) return std::nullopt;
  if (done >= total) return 0.0;
  return seconds * static_cast<double>(total - done) / static_cast<double>(done);
}

/// Everything the core shows while a command runs goes through this interface: the window
/// draws it, the command line prints or ignores it, tests record it. Why a command was refused
/// is not shown here: the command returns it, and the front end shows it.
class RunDisplay {
 public:
  virtual ~RunDisplay() = default;
  /// Layout entries 1..n into row 0 of the single-layout grid (k = 0) or row k - 1 of the
  /// population grid (k >= 1).
  virtual void ShowLayout(const massiv& MasD, int k) = 0;
  /// Row count of both population grids.
  virtual void SetPopulationRows(int rows) = 0;
  /// Reliability text of population member `row`.
  virtual void ShowReliability(int row, const std::string& text) = 0;
  /// Unreliability (1 - R) text of population member `row`, where the core has it; a front end
  /// shows it beside the reliability.
  virtual void ShowUnreliability(int /*row*/, const std::string& /*text*/) {}
  /// Replaces the whole text of a result label.
  virtual void SetLabel(ResultLabel label, const std::string& text) = 0;
  /// Called after each generation of a search, on the thread that runs the search.
  virtual void GenerationDone(const GenerationStats& /*stats*/) {}
  /// Called after each step (one batch of layouts) of a search's local improvement, on the
  /// thread that runs the search: `generation` is the last generation's number, `best` and
  /// `bestUnrel` the best layout so far, `mean` and `meanUnrel` those of the step's layouts.
  virtual void LocalSearchStep(const GenerationStats& /*stats*/) {}
  /// Where a long phase stands; called from any thread of the command, one call at a time.
  virtual void PhaseProgressed(const PhaseProgress& /*progress*/) {}
  /// Where a search is after its generations (its phase and progress, one line), on the thread
  /// that runs the search; the status line shows the same text.
  virtual void ShowPhase(const std::string& /*text*/) {}
};

/// A display that shows nothing.
class SilentDisplay : public RunDisplay {
 public:
  void ShowLayout(const massiv&, int) override {}
  void SetPopulationRows(int) override {}
  void ShowReliability(int, const std::string&) override {}
  void SetLabel(ResultLabel, const std::string&) override {}
};

}  // namespace termplace
