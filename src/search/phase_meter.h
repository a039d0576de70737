// The progress of one long phase of a search, counted as its tasks finish and reported through
// the display.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "search/run_display.h"

namespace termplace {

/// Counts what a phase has done, from any of its threads, and reports where it stands to the
/// display: at most every `interval` while it runs, and whenever Report is called (at the end
/// of a step). A forecast total that is reached grows by a quarter, so that "about N" stays
/// ahead of what is done.
class PhaseMeter {
 public:
  /// The steady clock the meter reads.
  using Clock = std::chrono::steady_clock;

  /// A meter of `phase` with `total` units (a forecast when `forecast`), started now, reporting
  /// to `display` under `displayMutex` (the lock the command's threads show under).
  PhaseMeter(RunDisplay& display, std::mutex& displayMutex, RunPhase phase, std::uint64_t total,
             bool forecast, Clock::duration interval = std::chrono::milliseconds(100));

  /// `units` more done, having looked at `layouts` layouts, the best of which has 1 - R
  /// `unrel` when given; reports when the last report is `interval` old. Thread-safe. O(1).
  void Add(std::uint64_t units, std::uint64_t layouts, std::optional<double> unrel);
  /// Raises the counts to at least `done` units and `layouts` layouts: a step whose tasks ran
  /// partly on other processes, which this meter does not see, counts them at its end.
  /// Thread-safe. O(1).
  void AtLeast(std::uint64_t done, std::uint64_t layouts);
  /// Takes `unrel` as the best so far when it is lower. Thread-safe. O(1).
  void OfferBest(double unrel);
  /// Reports now; `last` marks the phase's end. Thread-safe. O(1).
  void Report(bool last);
  /// What a report made now would say. Thread-safe. O(1).
  PhaseProgress Now();

 private:
  /// The report of the counts as they stand; mutex_ held.
  PhaseProgress Snapshot(bool last) const;
  /// Hands `progress` to the display under its lock.
  void Show(const PhaseProgress& progress);

  RunDisplay& display_;
  std::mutex& displayMutex_;
  std::mutex mutex_;
  PhaseProgress counts_;
  Clock::time_point start_;
  Clock::time_point lastReport_;
  Clock::duration interval_;
};

}  // namespace termplace
