// The command line's side of the core's display: progress goes to standard error on one
// rewritten line.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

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

/// The display the command line runs the core with: grids and labels are not shown, only the
/// progress of a search (and its trace file, when one is open).
class CliDisplay : public RunDisplay {
 public:
  /// Progress of a search goes to `progress`.
  explicit CliDisplay(ProgressLine& progress) : progress_(progress) {}

  void ShowLayout(const massiv&, int) override {}
  void SetPopulationRows(int) override {}
  void ShowReliability(int, const std::string&) override {}
  void SetLabel(ResultLabel, const std::string&) override {}
  void GenerationDone(const GenerationStats& stats) override;
  void ShowPhase(const std::string& text) override { progress_.Update(text, false); }

  /// Also writes every finished generation to `trace` (null: no trace).
  void SetTrace(TraceFile* trace) { trace_ = trace; }

 private:
  ProgressLine& progress_;
  TraceFile* trace_ = nullptr;
};

}  // namespace termplace
