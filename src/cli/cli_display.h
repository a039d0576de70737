// The command line's side of the core's display: progress goes to standard error on one
// rewritten line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "reliability/network/evaluation.h"
#include "search/run_display.h"

namespace termplace {
class TraceFile;
}

namespace termplace {

/// One status line on a terminal, rewritten in place with "\r" at most every 100 ms.
class ProgressLine {
 public:
  /// Writes to `err` when `enabled` (standard error is a terminal); otherwise does nothing.
  ProgressLine(std::ostream& err, bool enabled);
  /// Shows `text`; when the last update was under 100 ms ago (and not `force`) it is only kept,
  /// to be shown by Finish if no later update comes.
  void Update(const std::string& text, bool force);
  /// True when an update would be shown now: lets callers skip building the text.
  bool Due() const;
  /// Shows the last kept update, if any, and ends the line with a newline.
  void Finish();

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::size_t width_ = 0;  ///< length of the text last shown, to blank out its rest
  std::string pending_;    ///< latest update not yet shown
  std::chrono::steady_clock::time_point last_{};
};

/// How the progress of long phases reaches standard error.
enum class ProgressMode {
  None,   ///< not at all
  Line,   ///< one line for a person, rewritten in place (standard error is a terminal)
  Jsonl,  ///< one JSON object a line for a script, at most every kJsonlInterval
};

/// Least time between two JSON progress lines of one phase; the first and last report of each
/// phase are always written.
inline constexpr std::chrono::milliseconds kJsonlInterval{500};

/// The progress line's text for `p`: the phase, what is done of what, the best 1 - R so far,
/// the rate and the time left where known, e.g. "local search: 120 of about 400 layouts, best
/// 1 − R 1.2e-05, 40 layouts/s, about 7 s left". Cost O(1).
std::string ProgressText(const PhaseProgress& p);
/// The JSON object of `p` on one line (without its line break): "phase", "done", "total" (null
/// when not known), "total-is-forecast", "best-unreliability" and "eta-seconds" (null when not
/// known), "seconds", "last". Cost O(1).
std::string ProgressJson(const PhaseProgress& p);

/// The display the command line runs the core with: grids and labels are not shown, only the
/// progress of the long phases (and the search's trace file, when one is open).
class CliDisplay : public RunDisplay {
 public:
  /// Progress goes to `progress` (Line) or as JSON lines to `err` (Jsonl).
  CliDisplay(ProgressLine& progress, ProgressMode mode, std::ostream& err)
      : progress_(progress), mode_(mode), err_(err) {}

  void ShowLayout(const massiv&, int) override {}
  void SetPopulationRows(int) override {}
  void ShowReliability(int, const std::string&) override {}
  void SetLabel(ResultLabel, const std::string&) override {}
  void GenerationDone(const GenerationStats& stats) override;
  void LocalSearchStep(const GenerationStats& stats) override;
  void PhaseProgressed(const PhaseProgress& progress) override;
  void ShowPhase(const std::string& text) override { progress_.Update(text, false); }

  /// True when a report that is not a phase's last would be shown now: lets callers skip
  /// building it.
  bool Due() const;

  /// Also writes every finished generation and local search step to `trace` (null: no trace).
  void SetTrace(TraceFile* trace) { trace_ = trace; }

 private:
  ProgressLine& progress_;
  ProgressMode mode_;
  std::ostream& err_;
  TraceFile* trace_ = nullptr;
  std::optional<RunPhase> jsonPhase_;  ///< phase of the last JSON line written
  std::chrono::steady_clock::time_point jsonLast_{};
};

/// The progress of one Monte Carlo estimate (eval, one) as the display's "estimate" phase:
/// samples drawn of about how many the stop rule will want. Reports go through the display's
/// rate limit; Finish gives the last.
class EstimateProgress final : public SampleProgress {
 public:
  /// Reports to `display`, the phase starting now.
  explicit EstimateProgress(CliDisplay& display)
      : display_(display), start_(std::chrono::steady_clock::now()) {}
  void Drawn(std::uint64_t samples, std::uint64_t forecast) override;
  /// The phase's last report, with the samples the estimate drew; nothing when no samples were
  /// drawn (the value was exact).
  void Finish(std::uint64_t samples);

 private:
  PhaseProgress Progress(std::uint64_t samples, std::uint64_t forecast, bool last) const;

  CliDisplay& display_;
  std::chrono::steady_clock::time_point start_;
  bool drawn_ = false;
};

}  // namespace termplace
