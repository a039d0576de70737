// Generalized splitting over the vertices' arrival times: the estimator of rare failure whose
// validity rests on no list of ways of failing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reliability/network/sampling_problem.h"
#include "reliability/network/stop_flag.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/present_components.h"
#include "reliability/sampling/sample_statistics.h"

namespace termplace {

/// Generalized splitting (Z. I. Botev and D. P. Kroese, "Efficient Monte Carlo simulation via
/// the generalized splitting method", Statistics and Computing 22, 2012), in the form Botev,
/// L'Ecuyer, Rubino, Simard and Tuffin gave it for static network reliability (INFORMS Journal
/// on Computing 25, 2013).
///
/// Every drawn vertex v gets an arrival time Y_v, exponential of rate -ln(1 - p_v), so that it
/// has arrived by time 1 with its own probability p_v; the vertices present at time t are those
/// arrived by then. The event is monotone, so it holds from a time S(Y) on, and the failure
/// probability given present terminals is q = P(S > 1). Levels 0 < g_1 < ... < g_T = 1 are
/// placed by a pilot run so that each P(S > g_{k+1} | S > g_k) is about 1/2. A replicate draws
/// Y plainly; from every state beyond level k (S > g_k) it runs a Markov chain of two Gibbs
/// sweeps that leave the distribution of Y given S > g_k unchanged, and keeps each state of the
/// chain that lies beyond level k + 1. Its estimate, the states beyond g_T over 2^(T - 1), is an
/// unbiased estimate of q whatever the levels; the spread of independent replicates gives the
/// interval. A Gibbs step redraws one arrival time from its law given the others and S > g: a
/// vertex whose arrival by g would make the event hold gets g plus a fresh exponential time
/// (memoryless), any other a fresh time.
///
/// Const once the levels are set, so threads share it, each with its own Scratch; replicate i
/// under a seed is the same whoever draws it.
class SplittingSampler {
 public:
  /// One drawing thread's buffers (see NewScratch).
  struct Scratch {
    std::vector<double> times;          ///< the arrival times of the state being moved
    std::vector<double> population;     ///< the times of the states beyond the current level
    std::vector<double> next;           ///< the times of the states beyond the next one
    std::vector<std::uint8_t> present;  ///< presence of every piece vertex at a time
    std::vector<std::uint32_t> queue;   ///< the event test's queue
    std::vector<std::uint32_t> seen;    ///< the event test's marks
    std::uint32_t stamp = 0;            ///< the current mark
    PresentComponents components;       ///< the pieces a sweep keeps (symmetric lists only)
  };

  /// Levels are placed by SetLevels or PlaceLevels before any replicate is drawn.
  SplittingSampler(const SamplingProblem& problem, std::uint64_t seed);

  /// Places the levels by a pilot run of `pilot` states from draws of their own: the median of
  /// S among the states beyond the last level gives the next, each state beyond it then copied
  /// twice and moved by one sweep, on up to `threads` threads (the levels do not depend on
  /// them). False when the stop flag was raised. Cost O(pilot * T * D * (size + edges) log D)
  /// at most, far less in practice (only absent vertices next to the first terminal's piece are
  /// tested).
  bool PlaceLevels(std::uint32_t pilot, int threads, StopFlag stop);
  /// Most states a replicate carries from one level to the next (kPopulationCap until set, at
  /// least 1). A state that has reached a way of failing early stays beyond every later level
  /// and doubles at each, so a replicate's states can grow as 2^T; past the cap a uniform choice
  /// of that many is kept, each weighted by the states it stands for. The estimate stays
  /// unbiased; time and memory per replicate stay within O(cap * T * D * (size + edges)) and
  /// O(cap * D).
  void SetPopulationCap(std::size_t cap) { populationCap_ = std::max<std::size_t>(1, cap); }
  /// The default population cap: far above the few dozen states a replicate carries when the
  /// levels pass about half their states, 2 MB of arrival times on an 800-vertex network.
  static constexpr std::size_t kPopulationCap = 256;
  /// Sets the levels (increasing, the last one 1).
  void SetLevels(std::vector<double> levels) { levels_ = std::move(levels); }
  /// The levels, increasing, the last one 1.
  const std::vector<double>& Levels() const { return levels_; }
  /// Whether the chain keeps the pieces of the present vertices (where the lists name every
  /// edge both ways, the default) or searches from the first terminal for each vertex; both
  /// draw the same bits, the first at a fraction of the cost.
  void KeepPieces(bool on) { symmetric_ = on && PresentComponents::Symmetric(problem_); }

  /// The ways of failing the pilot's last states show (see PlaceLevels): for each state that
  /// fails at time 1, the border of the first terminal's piece, as a cut when the piece misses a
  /// terminal, else as that region's shortfall. Distinct, each failing for sure with its exact
  /// probability. Cost O(states * (size + edges + size * Numb)).
  std::vector<FailureCut> PilotWays() const;

  /// Fresh buffers for one drawing thread. Cost O(size).
  Scratch NewScratch() const;

  /// The estimate of q by replicate `index`: 0, or the weight of its states beyond the last
  /// level times 2^(1 - T) (their count while the population cap has not thinned them).
  /// Cost O(T * D * (size + edges)) per state it carries, at most the cap's.
  double Replicate(std::uint64_t index, Scratch& s) const;

  /// The sums of replicates [begin, end). Cost O((end - begin) * Replicate).
  SampleBlockSums Block(std::uint64_t begin, std::uint64_t end, Scratch& s) const;

  /// The time from which the event holds for arrival times `times` (one per drawn vertex):
  /// S(times), or +infinity when it never holds. Cost O((size + edges) log D).
  double EventTime(const double* times, Scratch& s) const;

 private:
  // EventTime right after a sweep at `level` (whose pieces s.components keeps, and extends).
  double EventTimeAfterSweep(const double* times, double level, Scratch& s) const;
  // The arrivals of drawn vertices `order` (indices, in order of time) come into the pieces of
  // s.components until the event holds: the time of the one that completes it, or +infinity.
  double ArrivalsUntilHeld(const double* times, const std::vector<std::uint32_t>& order,
                           Scratch& s) const;
  // Whether the event fails with the vertices arrived by `level` present.
  bool FailsAt(const double* times, double level, Scratch& s) const;
  // FailsAt(times, to) right after a sweep at `from` < `to` (whose pieces s.components keeps,
  // left as they are).
  bool FailsAfterSweep(const double* times, double from, double to, Scratch& s) const;
  // One Gibbs sweep at `level` over every drawn vertex of a state beyond it, with draws from
  // the random sequence `rng`: SweepPieces where the lists name each edge both ways, else
  // SweepSearching. Both draw the same times. `again` when the last sweep of s was of this
  // state at this level, with no more than FailsAfterSweep since: its pieces are the state's.
  void Sweep(double* times, double level, std::uint64_t& rng, Scratch& s, bool again = false) const;
  // The sweep that keeps the pieces of the present vertices: O(degree) a vertex, and what its
  // leaving splits off.
  void SweepPieces(double* times, double level, std::uint64_t& rng, Scratch& s, bool again) const;
  // The sweep that searches from the first terminal for each absent vertex next to its piece.
  void SweepSearching(double* times, double level, std::uint64_t& rng, Scratch& s) const;
  // An exponential time of drawn vertex i's rate.
  double ArrivalTime(std::size_t i, std::uint64_t& rng) const;
  // The next mark of s.seen, clearing the marks when they wrap.
  static std::uint32_t NextStamp(Scratch& s);

  const SamplingProblem& problem_;
  std::uint64_t seed_;
  std::vector<double> rate_;  // -ln(1 - p) of every drawn vertex
  std::vector<double> levels_;
  std::size_t populationCap_ = kPopulationCap;
  std::vector<double> pilotStates_;  // the pilot's last states, D times each
  bool symmetric_ = false;           // the lists name every edge both ways
};

}  // namespace termplace
