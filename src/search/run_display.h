// What the commands show: the interface a front end implements for the core.
#pragma once

#include <cstdint>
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
  int generation = 0;             ///< 1-based number of the generation just finished
  int total = 0;                  ///< generations asked for
  double best = 0;                ///< best reliability of the population
  double mean = 0;                ///< mean reliability of the population
  double bestUnrel = 1;           ///< unreliability 1 - R of the best member, computed apart
  double meanUnrel = 1;           ///< mean unreliability of the population
  std::uint64_t evaluations = 0;  ///< evaluations done so far in the run
  std::uint64_t fromMemory = 0;   ///< layouts answered from the run's memory so far
  double seconds = 0;             ///< wall-clock seconds since the run started
};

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
