/*
 * Keeps a phase's running counts under one lock and shows them under another. Threads add their
 * work to the shared counts, and a report is made from a copy taken under the counting lock and
 * shown after that lock is released. The two locks are never held together here, so a slow display
 * does not hold up threads that only count.
 */
#include "search/phase_meter.h"

#include <algorithm>

namespace termplace {

PhaseMeter::PhaseMeter(RunDisplay& display, std::mutex& displayMutex, RunPhase phase,
                       std::uint64_t total, bool forecast, Clock::duration interval)
    : display_(display),
      displayMutex_(displayMutex),
      start_(Clock::now()),
      lastReport_(start_),
      interval_(interval) {
  counts_.phase = phase;
  counts_.total = total;
  counts_.totalIsForecast = forecast;
}

void PhaseMeter::Add(std::uint64_t units, std::uint64_t layouts, std::optional<double> unrel) {
  PhaseProgress progress;
  {
    const std::lock_guard lock(mutex_);
    counts_.done += units;
    counts_.layouts += layouts;
    if (unrel && (!counts_.bestUnrel || *unrel < *counts_.bestUnrel)) counts_.bestUnrel = unrel;
    const Clock::time_point now = Clock::now();
    // Only the report is skipped; the units are already counted and appear in the next one. Since
    // lastReport_ moves under the same lock, one thread reports per interval.
    if (now - lastReport_ < interval_) return;
    lastReport_ = now;
    progress = Snapshot(false);
  }
  Show(progress);
}

void PhaseMeter::AtLeast(std::uint64_t done, std::uint64_t layouts) {
  const std::lock_guard lock(mutex_);
  // A maximum rather than a sum, because Add may already have counted part of these units.
  counts_.done = std::max(counts_.done, done);
  counts_.layouts = std::max(counts_.layouts, layouts);
}

void PhaseMeter::OfferBest(double unrel) {
  const std::lock_guard lock(mutex_);
  if (!counts_.bestUnrel || unrel < *counts_.bestUnrel) counts_.bestUnrel = unrel;
}

void PhaseMeter::Report(bool last) {
  PhaseProgress progress;
  {
    const std::lock_guard lock(mutex_);
    lastReport_ = Clock::now();
    progress = Snapshot(last);
  }
  Show(progress);
}

PhaseProgress PhaseMeter::Now() {
  const std::lock_guard lock(mutex_);
  return Snapshot(false);
}

PhaseProgress PhaseMeter::Snapshot(bool last) const {
  PhaseProgress progress = counts_;
  // A forecast that is reached before the end was too low: a quarter more is what is left.
  if (progress.totalIsForecast && !last && progress.done >= progress.total) {
    // Only the copy grows: 100 done of 100 shows 125, then 101 done shows 126. The floor of 1
    // keeps the total ahead when done is below 4.
    progress.total = progress.done + std::max<std::uint64_t>(1, progress.done / 4);
  }
  // At its end a forecast phase has done what it had to; a stopped count stays short.
  if (last && progress.totalIsForecast) {
    progress.total = progress.done;
    progress.totalIsForecast = false;
  }
  progress.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  progress.etaSeconds = TimeLeft(progress.done, progress.total, progress.seconds);
  if (last && progress.done < progress.total) progress.etaSeconds.reset();
  progress.last = last;
  return progress;
}

void PhaseMeter::Show(const PhaseProgress& progress) {
  const std::lock_guard lock(displayMutex_);
  display_.PhaseProgressed(progress);
}

}  // namespace termplace
