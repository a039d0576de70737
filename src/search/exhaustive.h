// Evaluating every terminal layout of a small graph, to certify what the search finds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
  bool stopped = false;       ///< stopped before every layout was evaluated
};

/// Called now and then with the number of layouts evaluated so far and the total, always on
/// the thread that called ExhaustiveSearch, and once more at the end with done == total.
using ExhaustiveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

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
[[nodiscard]] bool ExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms,
                                    std::uint64_t total, int threads,
                                    const ExhaustiveProgress& progress, ExhaustiveResult* result,
                                    std::string* err, const std::atomic<bool>* cancel = nullptr);

// The parts an exhaustive run is built from, for running it over several processes: a dealer
// hands out ranges of layout ranks, each process evaluates what it is dealt, and the bests of
// the processes are combined.

/// The best layout of the layouts one thread or process has evaluated.
struct RankedBest {
  bool found = false;         ///< false: no layout evaluated
  LayoutScore score;          ///< its reliability and unreliability
  std::uint64_t rank = 0;     ///< its rank among the sorted terminal lists (LayoutOfRank)
  std::uint64_t layouts = 0;  ///< layouts evaluated
};

/// Folds `other` into *into: the better of the two bests by MoreReliable, the smaller rank among
/// equal scores, layouts added. The order is total, so bests may be folded in any order and
/// grouping. Cost O(1).
void FoldBest(RankedBest* into, const RankedBest& other);

/// Hands out ranges of layout ranks to evaluate; Next may be called from several threads at
/// once, and every rank of the run is handed out exactly once over all callers.
class LayoutDealer {
 public:
  virtual ~LayoutDealer() = default;
  /// The next range [*first, *first + *count), *count >= 1; false when none is left.
  virtual bool Next(std::uint64_t* first, std::uint64_t* count) = 0;
};

/// Size of the next range to deal out of `left` layouts to `workers` threads in all: about
/// 1/(4 workers) of what is left, so that the ranges shrink as the run ends and the last slow
/// layouts are shared, at least 1 and at most `left`. Cost O(1).
std::uint64_t GuidedRangeSize(std::uint64_t left, std::uint64_t workers);

/// Evaluates, on `threads` threads (0: every core), the ranges `dealer` hands out until it has
/// none left, into *best; `evaluated`, when set, is told each layout as it is done (from any of
/// the threads). False with the engine's reason in *err when it refused a layout: the
/// threads then stop taking ranges. Once `cancel` is raised no layout starts (best->layouts
/// counts those evaluated). Cost: the layouts dealt, plus O(n) per range.
bool EvaluateDealtLayouts(const LayoutEvaluator& evaluator, std::uint16_t terms, int threads,
                          LayoutDealer& dealer, const std::function<void(std::uint64_t)>& evaluated,
                          RankedBest* best, std::string* err, StopFlag cancel = nullptr);

/// The layout (n + 1 entries) of rank `rank` among the sorted `terms`-subsets of 1..n in
/// lexicographic order. Cost O(n).
massiv LayoutOfRank(std::uint64_t rank, std::size_t n, std::uint16_t terms);

}  // namespace termplace
