// Evaluating every terminal layout of a small graph, to certify what the search finds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "model/graph_types.h"
#include "model/layout_score.h"
#include "reliability/engine.h"

namespace termplace {

/// Layout counts above this are refused: at even a microsecond per layout the run would last
/// longer than anyone waits for a certificate.
inline constexpr std::uint64_t kMaxExhaustiveLayouts = 100'000'000;

/// The binomial coefficient C(n, k), or cap + 1 when it is larger than cap (no overflow).
/// Cost: O(min(k, n - k)).
std::uint64_t LayoutCountCapped(std::uint64_t n, std::uint64_t k, std::uint64_t cap);

/// The best layout found by an exhaustive run.
struct ExhaustiveResult {
  double best = 0;            ///< reliability of the most reliable layout
  double bestUnrel = 1;       ///< its unreliability 1 - R, computed apart
  massiv bestLayout;          ///< first layout of that score (n + 1 entries)
  std::uint64_t layouts = 0;  ///< layouts evaluated
  bool stopped = false;       ///< stopped before every layout was evaluated (or ruled out)
  /// Pruned run: layouts ruled out by their bound without an evaluation.
  std::uint64_t pruned = 0;
  /// Pruned run: every layout was evaluated or ruled out, and every value the ruling out was
  /// measured against was exact, so the best layout is proven (false when stopped, or when an
  /// engine gave estimates).
  bool certified = false;
};

/// Called now and then with the number of layouts evaluated so far and the total, always on
/// the thread that called ExhaustiveSearch, and once more at the end with done == total.
using ExhaustiveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class ExhaustiveSpread;

/// Evaluates through `evaluator` every layout of `terms` terminals of its graph, spread over
/// `threads` worker threads (0: every core). Layouts are compared with MoreReliable (by 1 - R,
/// which tells apart layouts whose R rounds to the same double); among equal scores the layout
/// with the lexicographically smallest sorted terminal list is kept, whatever the number of
/// threads. Needs 1 <= terms <= n; `total` is C(n, terms) as the caller counted it (at most
/// kMaxExhaustiveLayouts). False with the engine's reason in *err when it refused a layout.
/// `cancel`, set by another thread (may be null), ends the run after the evaluations in
/// progress: the result is then the best of the layouts evaluated, marked stopped, with an
/// empty bestLayout when there were none.
/// Cost: `total` evaluations, plus O(n) per block of layouts to find the block's first one.
/// With `spread`, the layouts are dealt out over its processes (in ranges of GuidedRangeSize)
/// and the result is one process's, on every process.
[[nodiscard]] bool ExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms,
                                    std::uint64_t total, int threads,
                                    const ExhaustiveProgress& progress, ExhaustiveResult* result,
                                    std::string* err, const std::atomic<bool>* cancel = nullptr,
                                    ExhaustiveSpread* spread = nullptr);

// The parts an exhaustive run is built from, for running it over several processes: a dealer
// hands out ranges of layout ranks, each process evaluates what it is dealt, and the bests of
// the processes are combined.

/// The best layout of the layouts one thread or process has evaluated.
struct RankedBest {
  bool found = false;         ///< false: no layout evaluated
  LayoutScore score;          ///< its reliability and unreliability
  std::uint64_t rank = 0;     ///< its rank among the sorted terminal lists (LayoutOfRank)
  std::uint64_t layouts = 0;  ///< layouts evaluated
  std::uint64_t pruned = 0;   ///< layouts ruled out by their bound
  bool estimated = false;     ///< some evaluation was an estimate
};

/// Folds `other` into *into: the better of the two bests by MoreReliable, the smaller rank among
/// equal scores, layouts and pruned added, estimated or-ed. The order is total, so bests may be
/// folded in any order and grouping. Cost O(1).
void FoldBest(RankedBest* into, const RankedBest& other);

/// Hands out ranges of layout ranks to evaluate; Next may be called from several threads at
/// once, and every rank of the run is handed out exactly once over all callers.
class LayoutDealer {
 public:
  virtual ~LayoutDealer() = default;
  /// The next range [*first, *first + *count), *count >= 1; false when none is left.
  virtual bool Next(std::uint64_t* first, std::uint64_t* count) = 0;
  /// Offers the caller's best exact 1 - R (1 for none) and returns the smallest the run knows
  /// so far, over every thread and process the dealer serves: how a pruned run shares its
  /// incumbent. The default shares nothing.
  virtual double ShareIncumbent(double q) { return q; }
};

/// Whether ranges from rank `first` on are still worth dealing, given the run's best exact
/// 1 - R `incumbent`; false ends the dealing (the ranks are in an order where, once one is not
/// worth it, none after it is).
using DealRule = std::function<bool(std::uint64_t first, double incumbent)>;

/// Deals [0, count) in ranges of GuidedRangeSize over `workers` threads in all, while `rule`
/// (may be empty: always) allows, and keeps the smallest incumbent offered. Thread-safe. The
/// dealer of a team's process 0 serves its own threads and the other processes' asks with it.
class GuidedDealer : public LayoutDealer {
 public:
  GuidedDealer(std::uint64_t count, std::uint64_t workers, DealRule rule = {});
  bool Next(std::uint64_t* first, std::uint64_t* count) override;
  double ShareIncumbent(double q) override;
  /// Stops the dealing: Next returns false from now on.
  void Stop();
  /// Ranks dealt so far.
  std::uint64_t dealt();
  /// Ranges dealt so far.
  std::uint64_t ranges();

 private:
  std::mutex mutex_;
  const std::uint64_t count_;
  const std::uint64_t workers_;
  const DealRule rule_;
  std::uint64_t next_ = 0;
  std::uint64_t ranges_ = 0;
  double incumbent_ = 1;
  bool stopped_ = false;
};

/// The processes an exhaustive run is spread over (a process alone has none): the seam through
/// which the command line's MPI team serves the core's run.
class ExhaustiveSpread {
 public:
  virtual ~ExhaustiveSpread() = default;
  /// Collective: runs `work` on this process with a dealer of [0, count) shared by every
  /// process, `threadsPerProcess` threads each, under `rule`; process 0 deals (and calls
  /// `progress` with the ranks dealt now and then), the others ask it for ranges.
  virtual void Deal(std::uint64_t count, std::uint64_t threadsPerProcess, const DealRule& rule,
                    const ExhaustiveProgress& progress,
                    const std::function<void(LayoutDealer&)>& work) = 0;
  /// Collective: every process's *best folded by FoldBest, on every process; false on every
  /// process when `ok` is false on one, with the reason of the lowest such process in *reason.
  virtual bool Fold(RankedBest* best, bool ok, std::string* reason) = 0;
};

/// Size of the next range to deal out of `left` layouts to `workers` threads in all: about
/// 1/(4 workers) of what is left, so that the ranges shrink as the run ends and the last slow
/// layouts are shared, at least 1 and at most `left`. Cost O(1).
std::uint64_t GuidedRangeSize(std::uint64_t left, std::uint64_t workers);

/// Evaluates, on `threads` threads (0: every core), the ranges `dealer` hands out until it has
/// none left, into *best; `evaluated`, when set, is told each range's size as it is done (from
/// any of the threads). False with the engine's reason in *err when it refused a layout: the
/// threads then stop taking ranges. Once `cancel` is raised no layout starts (best->layouts
/// counts those evaluated). Cost: the layouts dealt, plus O(n) per range.
bool EvaluateDealtLayouts(const LayoutEvaluator& evaluator, std::uint16_t terms, int threads,
                          LayoutDealer& dealer, const std::function<void(std::uint64_t)>& evaluated,
                          RankedBest* best, std::string* err, StopFlag cancel = nullptr);

/// Relative margin by which a bound must pass the incumbent's 1 - R before a layout is ruled
/// out: far above the engines' rounding (about 1e-15) and the tie tolerance
/// (kUnreliabilityTolerance), so a layout ruled out is worse than the incumbent by more than a
/// tie, and the best layout is the one the plain enumeration returns.
inline constexpr double kPruneMargin = 1e-9;

/// Layouts with the lowest bounds among the compact and spread layouts of every anchor that a
/// pruned run evaluates first, for its first incumbent.
inline constexpr std::size_t kIncumbentStarts = 4;

/// The pruned exhaustive run: the same best layout, with the same bits, as ExhaustiveSearch,
/// with far fewer evaluations. In steps:
///  1. the first incumbent: the best evaluated of `start` (a layout from a search; may be
///     empty) and the kIncumbentStarts grown layouts (CompactLayout, SpreadLayout of every
///     anchor) with the lowest bounds;
///  2. the groups: for every set P of the first T - 1 terminals, the bound of P (one failure
///     set) rules out at once every layout P + {c} with c outside that set, when it passes the
///     incumbent by kPruneMargin; every other layout gets its own bound (FailureBounds::Bound)
///     and is ruled out likewise or kept;
///  3. the kept layouts, sorted by bound (then rank), are evaluated in that order, dealt out to
///     `threads` threads (and to the processes of `spread`, when set); a layout whose bound
///     passes the best exact 1 - R met so far is ruled out, and with it every later one. A
///     better layout lowers the incumbent for every thread and process at once (through
///     LayoutDealer::ShareIncumbent).
/// A layout ruled out is worse than an evaluated one by more than a tie, so the best of the
/// evaluated ones is the plain run's. Estimates never lower the incumbent, and a run that met
/// one is not certified. Counts of evaluations may vary with threads when the incumbent
/// improves during step 3; the best layout never does. Same arguments and stop rule as
/// ExhaustiveSearch (`cancel` also ends steps 1 and 2), result->layouts counts exact
/// evaluations. Steps 1 and 2 run on every process alike.
/// Cost: C(n, T - 1) group bounds and a bound for every layout not ruled out with its group
/// (FailureBounds::Bound each), a sort of the kept ones, and one evaluation per layout whose
/// bound is at most the optimum's 1 - R (plus those met before the optimum).
[[nodiscard]] bool PrunedExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms,
                                          std::uint64_t total, int threads, const massiv& start,
                                          const ExhaustiveProgress& progress,
                                          ExhaustiveResult* result, std::string* err,
                                          StopFlag cancel = nullptr,
                                          ExhaustiveSpread* spread = nullptr);

/// What a certificate of a search's answer says.
struct LayoutCertificate {
  ExhaustiveResult optimum;  ///< the pruned run's result (its best layout and counts)
  /// True when the search's layout is as good as the optimum (the optimum itself, or a tie
  /// such as its mirror image); meaningful when optimum.certified.
  bool optimal = false;
};

/// Certifies `layout` (n + 1 entries, `terms` terminals) as the best layout, or finds a better
/// one: PrunedExhaustiveSearch started from it. False with the reason on a refusal. Cost: that
/// of PrunedExhaustiveSearch, low when `layout` is the optimum or close to it.
[[nodiscard]] bool CertifyLayout(const LayoutEvaluator& evaluator, const massiv& layout,
                                 std::uint16_t terms, int threads, LayoutCertificate* certificate,
                                 std::string* err, StopFlag cancel = nullptr,
                                 ExhaustiveSpread* spread = nullptr);

/// Rank of the sorted terminal list of `layout` (n + 1 entries) among the `terms`-subsets of
/// 1..n in lexicographic order: the inverse of LayoutOfRank. Cost O(n * terms).
std::uint64_t RankOfLayout(const massiv& layout, std::uint16_t terms);

/// The layout (n + 1 entries) of rank `rank` among the sorted `terms`-subsets of 1..n in
/// lexicographic order. Cost O(n).
massiv LayoutOfRank(std::uint64_t rank, std::size_t n, std::uint16_t terms);

}  // namespace termplace
