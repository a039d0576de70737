#include "reliability/sampling/splitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "reliability/network/sample_stream.h"
#include "reliability/sampling/cuts/shortfalls.h"
#include "reliability/sampling/sample_blocks.h"

namespace termplace {
namespace {

// Most levels a pilot places: 2^-1000 is far below any probability a double of 1 - R holds.
constexpr std::size_t kMaxLevels = 1000;
// Chain steps from each state beyond a level: the splitting factor, the inverse of the share
// of states the pilot keeps at each level.
constexpr int kSplit = 2;
// Index of the pilot's first state, far from any replicate's.
constexpr std::uint64_t kPilotIndex = std::uint64_t{1} << 62;

}  // namespace

SplittingSampler::SplittingSampler(const SamplingProblem& problem, std::uint64_t seed)
    : problem_(problem), seed_(seed) {
  for (std::uint32_t v : problem_.Drawn()) rate_.push_back(-std::log1p(-problem_.Probability(v)));
  symmetric_ = PresentComponents::Symmetric(problem_);
}

SplittingSampler::Scratch SplittingSampler::NewScratch() const {
  Scratch s;
  s.times.assign(rate_.size(), 0.0);
  s.present = problem_.FixedPresence();
  s.queue.assign(problem_.Size(), 0);
  s.seen.assign(problem_.Size(), 0);
  if (symmetric_) s.components = PresentComponents(problem_);
  return s;
}

std::uint32_t SplittingSampler::NextStamp(Scratch& s) {
  if (++s.stamp == 0) {
    std::fill(s.seen.begin(), s.seen.end(), 0);
    s.stamp = 1;
  }
  return s.stamp;
}

double SplittingSampler::ArrivalTime(std::size_t i, std::uint64_t& rng) const {
  // 1 - U lies in (0, 1], so its logarithm is finite.
  const double u = 1.0 - UnitInterval(SplitMixNext(rng));
  return -std::log(u) / rate_[i];
}

bool SplittingSampler::FailsAt(const double* times, double level, Scratch& s) const {
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  for (std::size_t i = 0; i < drawn.size(); ++i) s.present[drawn[i]] = times[i] <= level ? 1 : 0;
  return !problem_.Holds(s.present.data(), s.queue.data(), s.seen.data(), NextStamp(s));
}

bool SplittingSampler::FailsAfterSweep(const double* times, double from, double to,
                                       Scratch& s) const {
  if (!symmetric_) return FailsAt(times, to, s);
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  std::vector<std::uint32_t>& arrivals = s.queue;
  arrivals.clear();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (times[i] > from && times[i] <= to) arrivals.push_back(drawn[i]);
  }
  return !s.components.HoldsWith(arrivals);
}

double SplittingSampler::ArrivalsUntilHeld(const double* times,
                                           const std::vector<std::uint32_t>& order,
                                           Scratch& s) const {
  for (std::uint32_t i : order) {
    s.components.Add(problem_.Drawn()[i]);
    if (s.components.Holds()) return times[i];
  }
  return std::numeric_limits<double>::infinity();
}

double SplittingSampler::EventTimeAfterSweep(const double* times, double level, Scratch& s) const {
  if (!symmetric_) return EventTime(times, s);
  // The pieces hold the state at `level`, where the event fails: only the later arrivals are
  // left to come.
  std::vector<std::uint32_t>& order = s.queue;
  order.clear();
  for (std::uint32_t i = 0; i < rate_.size(); ++i) {
    if (times[i] > level) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return times[a] != times[b] ? times[a] < times[b] : a < b;
  });
  return ArrivalsUntilHeld(times, order, s);
}

double SplittingSampler::EventTime(const double* times, Scratch& s) const {
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  if (symmetric_) {
    // The vertices come in order of arrival into the pieces of the certain ones; the event
    // first holds at the arrival that completes it.
    std::vector<std::uint32_t>& order = s.queue;
    order.resize(drawn.size());
    for (std::uint32_t i = 0; i < drawn.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return times[a] != times[b] ? times[a] < times[b] : a < b;
    });
    PresentComponents& pieces = s.components;
    for (std::uint32_t v : drawn) s.present[v] = 0;
    pieces.Reset(s.present.data());
    if (pieces.Holds()) return 0.0;
    return ArrivalsUntilHeld(times, order, s);
  }
  // The event is monotone in time: a bisection over the sorted arrival times finds the first
  // at which it holds.
  std::vector<double> sorted(times, times + rate_.size());
  std::sort(sorted.begin(), sorted.end());
  if (FailsAt(times, std::numeric_limits<double>::infinity(), s)) {
    return std::numeric_limits<double>::infinity();
  }
  std::size_t low = 0;  // the event fails with fewer than `low` arrivals... and holds at `high`
  std::size_t high = sorted.size();
  if (!FailsAt(times, -1.0, s)) return 0.0;
  // Invariant: fails after `low` arrivals (none when low is 0), holds after `high`.
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    if (FailsAt(times, sorted[mid - 1], s)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return sorted[high - 1];
}

void SplittingSampler::Sweep(double* times, double level, std::uint64_t& rng, Scratch& s,
                             bool again) const {
  if (symmetric_) {
    SweepPieces(times, level, rng, s, again);
  } else {
    SweepSearching(times, level, rng, s);
  }
}

void SplittingSampler::SweepPieces(double* times, double level, std::uint64_t& rng, Scratch& s,
                                   bool again) const {
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  PresentComponents& pieces = s.components;
  if (!again) {
    std::uint8_t* present = s.present.data();
    for (std::size_t i = 0; i < drawn.size(); ++i) present[drawn[i]] = times[i] <= level ? 1 : 0;
    pieces.Reset(present);
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::uint32_t v = drawn[i];
    if (pieces.Present(v)) {
      // Present and the event fails: it fails with v absent too, so v's time is free.
      times[i] = ArrivalTime(i, rng);
      if (times[i] > level) pieces.Remove(v);
    } else if (pieces.Completes(v)) {
      times[i] = level + ArrivalTime(i, rng);
    } else {
      times[i] = ArrivalTime(i, rng);
      if (times[i] <= level) pieces.Add(v);
    }
  }
}

void SplittingSampler::SweepSearching(double* times, double level, std::uint64_t& rng,
                                      Scratch& s) const {
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  std::uint8_t* present = s.present.data();
  for (std::size_t i = 0; i < drawn.size(); ++i) present[drawn[i]] = times[i] <= level ? 1 : 0;
  // The first terminal's piece at `level`, marked with `piece` in s.seen by a failing event
  // test (which walks the whole piece); remade when a change may have altered it.
  std::uint32_t piece = 0;
  bool stale = true;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::uint32_t v = drawn[i];
    if (present[v]) {
      // Present and the event fails: it fails with v absent too, so v's time is free.
      times[i] = ArrivalTime(i, rng);
      if (times[i] > level) {
        present[v] = 0;
        stale = stale || s.seen[v] == piece;
      }
      continue;
    }
    if (stale) {
      piece = NextStamp(s);
      problem_.Holds(present, s.queue.data(), s.seen.data(), piece);
      stale = false;
    }
    bool next = false;  // v touches the piece, so its arrival might make the event hold
    for (std::uint32_t x : problem_.Adjacent(v)) {
      if (s.seen[x] == piece) {
        next = true;
        break;
      }
    }
    bool completes = false;
    if (next) {
      present[v] = 1;
      completes = problem_.Holds(present, s.queue.data(), s.seen.data(), NextStamp(s));
      present[v] = 0;
      stale = true;  // the test's marks replaced the piece's
    }
    if (completes) {
      times[i] = level + ArrivalTime(i, rng);
    } else {
      times[i] = ArrivalTime(i, rng);
      if (times[i] <= level) {
        present[v] = 1;
        stale = stale || next;
      }
    }
  }
}

bool SplittingSampler::PlaceLevels(std::uint32_t pilot, int threads, StopFlag stop) {
  levels_.clear();
  const std::size_t d = rate_.size();
  const int slots = std::max(1, threads);
  std::vector<Scratch> scratch;
  for (int t = 0; t < slots; ++t) scratch.push_back(NewScratch());
  std::vector<double> states(static_cast<std::size_t>(pilot) * d);
  std::vector<double> score(pilot);
  // State k of round r draws from a sequence of its own, so that the rounds' work is spread over
  // the threads and the levels are the same on any number of them.
  const auto rngOf = [&](std::uint64_t round, std::uint32_t k) {
    return SampleKey(seed_, kPilotIndex + round * pilot + k);
  };
  // Work of one state at a time, spread over the threads in blocks of kPilotBlock states.
  constexpr std::uint32_t kPilotBlock = 8;
  const auto forEachState = [&](std::uint32_t count, const auto& work) {
    ForEachBlock((count + kPilotBlock - 1) / kPilotBlock, slots,
                 [&](std::uint64_t b, std::size_t slot) {
                   const auto first = static_cast<std::uint32_t>(b * kPilotBlock);
                   for (std::uint32_t k = first; k < std::min(count, first + kPilotBlock); ++k) {
                     work(k, scratch[slot]);
                   }
                 });
  };
  forEachState(pilot, [&](std::uint32_t k, Scratch& s) {
    double* y = states.data() + static_cast<std::size_t>(k) * d;
    std::uint64_t rng = rngOf(0, k);
    for (std::size_t i = 0; i < d; ++i) y[i] = ArrivalTime(i, rng);
    score[k] = EventTime(y, s);
  });
  const std::uint32_t keep = std::max<std::uint32_t>(1, pilot / kSplit);
  std::vector<std::uint32_t> rank(pilot);
  std::vector<std::uint32_t> from(pilot);
  std::vector<double> moved(states.size());
  while (levels_.size() + 1 < kMaxLevels) {
    if (StopRaised(stop)) return false;
    for (std::uint32_t k = 0; k < pilot; ++k) rank[k] = k;
    // The keep states of largest S lie beyond the level at the next largest one (ties broken
    // by index, so that the levels do not depend on the sort).
    const auto larger = [&](std::uint32_t a, std::uint32_t b) {
      return score[a] != score[b] ? score[a] > score[b] : a < b;
    };
    std::nth_element(rank.begin(), rank.begin() + keep, rank.end(), larger);
    std::sort(rank.begin(), rank.begin() + keep);
    const double level = score[rank[keep]];
    if (!(level < 1.0)) break;
    std::uint32_t out = 0;
    for (std::uint32_t j = 0; j < keep; ++j) {
      // Ties at the level (equal times) leave fewer beyond it.
      if (!(score[rank[j]] > level)) continue;
      for (int c = 0; c < kSplit && out < pilot; ++c) from[out++] = rank[j];
    }
    if (out == 0) break;
    levels_.push_back(level);
    // Each kept state beyond the level is copied kSplit times and moved by one sweep.
    const std::uint64_t round = levels_.size();
    forEachState(out, [&](std::uint32_t k, Scratch& s) {
      double* y = moved.data() + static_cast<std::size_t>(k) * d;
      std::copy_n(states.data() + static_cast<std::size_t>(from[k]) * d, d, y);
      std::uint64_t rng = rngOf(round, k);
      Sweep(y, level, rng, s);
      score[k] = EventTimeAfterSweep(y, level, s);
    });
    states.swap(moved);
    for (std::uint32_t k = out; k < pilot; ++k) score[k] = -1.0;  // never kept
  }
  levels_.push_back(1.0);
  pilotStates_.clear();
  for (std::uint32_t k = 0; k < pilot; ++k) {
    if (score[k] > 1.0) {
      pilotStates_.insert(pilotStates_.end(), states.begin() + static_cast<std::ptrdiff_t>(k * d),
                          states.begin() + static_cast<std::ptrdiff_t>((k + 1) * d));
    }
  }
  return true;
}

std::vector<FailureCut> SplittingSampler::PilotWays() const {
  std::vector<FailureCut> ways;
  const std::size_t d = rate_.size();
  if (d == 0) return ways;
  Scratch s = NewScratch();
  std::set<std::vector<std::uint32_t>> known;
  for (std::size_t k = 0; k * d < pilotStates_.size(); ++k) {
    if (!FailsAt(pilotStates_.data() + k * d, 1.0, s)) continue;
    // The failing test walked the whole piece: its marks are the piece.
    const std::uint32_t piece = s.stamp;
    std::vector<std::uint32_t> members;
    std::vector<std::uint32_t> border;
    std::uint32_t terminals = 0;
    for (std::uint32_t v = 0; v < problem_.Size(); ++v) {
      if (s.seen[v] == piece) {
        members.push_back(v);
        terminals += problem_.IsTerminal(v) ? 1 : 0;
        continue;
      }
      if (s.present[v]) continue;
      for (std::uint32_t x : problem_.Adjacent(v)) {
        if (s.seen[x] == piece) {
          border.push_back(v);
          break;
        }
      }
    }
    if (border.empty() || !known.insert(border).second) continue;
    FailureCut way;
    if (terminals < problem_.TerminalCount()) {
      way.vertices = border;
      way.probability = 1;
      for (std::uint32_t v : border) way.probability *= 1.0 - problem_.Probability(v);
      way.absence = way.probability;
    } else if (!MakeShortfall(problem_, members, border, &way)) {
      continue;
    }
    ways.push_back(std::move(way));
  }
  return ways;
}

double SplittingSampler::Replicate(std::uint64_t index, Scratch& s) const {
  const std::size_t d = rate_.size();
  std::uint64_t rng = SampleKey(seed_, index);
  s.population.resize(d);
  for (std::size_t i = 0; i < d; ++i) s.population[i] = ArrivalTime(i, rng);
  if (!FailsAt(s.population.data(), levels_.front(), s)) return 0.0;
  if (d == 0) return 0.0;
  std::size_t states = 1;
  double weight = 1.0;  // what each state carried stands for (above 1 once the cap thinned them)
  for (std::size_t k = 0; k + 1 < levels_.size(); ++k) {
    s.next.clear();
    for (std::size_t j = 0; j < states; ++j) {
      s.times.assign(s.population.begin() + static_cast<std::ptrdiff_t>(j * d),
                     s.population.begin() + static_cast<std::ptrdiff_t>((j + 1) * d));
      for (int step = 0; step < kSplit; ++step) {
        Sweep(s.times.data(), levels_[k], rng, s, step > 0);
        if (FailsAfterSweep(s.times.data(), levels_[k], levels_[k + 1], s)) {
          s.next.insert(s.next.end(), s.times.begin(), s.times.end());
        }
      }
    }
    states = s.next.size() / d;
    if (states == 0) return 0.0;
    if (states > populationCap_) {
      // A uniform choice of populationCap_ of the states (the first places of a shuffle), each
      // standing for states / populationCap_ of them: every state is kept with probability
      // cap / states and weighted by its inverse, so the replicate's mean is unchanged.
      for (std::size_t j = 0; j < populationCap_; ++j) {
        const double u = UnitInterval(SplitMixNext(rng));
        const std::size_t r =
            j +
            std::min(states - j - 1, static_cast<std::size_t>(u * static_cast<double>(states - j)));
        if (r != j) {
          std::swap_ranges(s.next.begin() + static_cast<std::ptrdiff_t>(j * d),
                           s.next.begin() + static_cast<std::ptrdiff_t>((j + 1) * d),
                           s.next.begin() + static_cast<std::ptrdiff_t>(r * d));
        }
      }
      s.next.resize(populationCap_ * d);
      weight *= static_cast<double>(states) / static_cast<double>(populationCap_);
      states = populationCap_;
    }
    s.population.swap(s.next);
  }
  return std::ldexp(weight * static_cast<double>(states), -static_cast<int>(levels_.size() - 1));
}

SampleBlockSums SplittingSampler::Block(std::uint64_t begin, std::uint64_t end, Scratch& s) const {
  SampleBlockSums sums;
  for (std::uint64_t i = begin; i < end; ++i) AddSample(sums, Replicate(i, s));
  return sums;
}

}  // namespace termplace
