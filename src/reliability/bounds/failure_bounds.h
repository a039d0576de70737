// Certified lower bounds on a layout's unreliability 1 - R, from its failure sets.
//
// Glossary:
// - failure set: a set S of non-terminals such that, whenever every vertex of S is absent, the
//   event fails: S separates two terminals, or it seals the piece of the first terminal in with
//   fewer than Numb non-terminals. Then 1 - R >= P(all of S absent) = prod over S of (1 - p_v).
// - the bound of several failure sets S_1..S_k, with events A_i = "all of S_i absent", is a lower
//   bound on P(A_1 or ... or A_k) <= 1 - R: the largest single P(A_i), de Caen's bound
//   sum_i P(A_i)^2 / sum_j P(A_i and A_j), and for disjoint sets 1 - prod(1 - P(A_i)).
// - shortfall C: fewer than Numb non-terminals present in the whole graph; the event then fails
//   whatever the layout, and P(A or C) for the likeliest set A is exact (P(C | A) by the count
//   distribution without A's vertices). Where Numb is large beside the non-terminals, most of
//   1 - R is this, and the sets alone bound it poorly.
// - group bound: the failure sets of a few terminals P stay failure sets of every layout that
//   holds P and has no terminal in the sets (a further terminal inside a sealed region only
//   lowers its count, one outside it is cut off), so one bound covers all those layouts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// Per-thread working memory of FailureBounds (the flow network's residual capacities and the
/// walks' marks); made by FailureBounds::MakeScratch, used by one thread at a time.
class BoundScratch;
/// Frees a BoundScratch (its type is complete in failure_bounds.cpp only).
struct BoundScratchDeleter {
  void operator()(BoundScratch* scratch) const;
};
/// A thread's BoundScratch.
using BoundScratchPtr = std::unique_ptr<BoundScratch, BoundScratchDeleter>;

/// A bound and the vertices it rests on.
struct FailureBound {
  double q = 0;  ///< certified lower bound on 1 - R (0: no failure set found)
  /// Union of the failure sets the bound uses, sorted: the bound holds for a layout that holds
  /// the terminals asked about and more, as long as none of the further ones is in here.
  std::vector<std::uint16_t> rests;
};

/// Lower bounds on 1 - R for the layouts of one graph and Numb. Built once (O(n + m)) and then
/// read by any number of threads, each with its own BoundScratch.
class FailureBounds {
 public:
  /// The graph's KAO, FO and PArray (vertex v works with probability PArray[v - 1]); its
  /// Targets are not read. Self-loops and repeated neighbours are allowed.
  FailureBounds(const kGraph& graph, std::uint16_t numb);
  ~FailureBounds();
  FailureBounds(const FailureBounds&) = delete;
  FailureBounds& operator=(const FailureBounds&) = delete;

  /// Working memory for one thread.
  BoundScratchPtr MakeScratch() const;

  /// Certified lower bound on 1 - R of the layout whose terminals are `terms` (distinct,
  /// 1-based, in any order). Candidate sets: for every pair of terminals the minimum vertex cut
  /// next to each of the two (Boost's Boykov-Kolmogorov max-flow on the split graph), and for
  /// every terminal the boundaries of a region grown from it one vertex at a time (the vertex
  /// that adds the fewest new boundary vertices) while it holds fewer than Numb non-terminals.
  /// Each candidate is checked by a walk before it counts, so a bound never rests on a set that
  /// is not a failure set. With `single`, only the most likely set is used (fewer vertices in
  /// `rests`, for a group bound). Rounded down by a relative 1e-12, so that the rounding of its
  /// products never lifts it above the true value. With `enough` below 1, the first checked set
  /// more likely than `enough` is returned at once (the regions are looked at before the cuts):
  /// for a caller that only asks whether the bound passes `enough`.
  /// The result is also at least the shortfall's P(A or C) with the likeliest set A.
  /// Cost: T(T - 1) max-flows of O(k m) for cuts of k vertices, T region growths of
  /// O(Numb (deg + log n)), O(c^2 s) for the c <= kMaxCombinedSets sets of s vertices
  /// combined, and two shortfalls of O(n Numb).
  FailureBound Bound(std::span<const std::uint16_t> terms, BoundScratch& scratch,
                     bool single = false, double enough = 1) const;

  /// True when the absence of every vertex of `set` makes the event fail for the terminals
  /// `terms`, and for every layout holding them and no further terminal in `set`. O(n + m).
  bool IsFailureSet(std::span<const std::uint16_t> terms, std::span<const std::uint16_t> set,
                    BoundScratch& scratch) const;

  /// Probability that fewer than Numb non-terminals are present when the vertices of `absent`
  /// are absent (and the terminals `terms` present): the event then fails, wherever the
  /// terminals lie. Holds for every layout holding `terms`. O(n Numb).
  double Shortfall(std::span<const std::uint16_t> terms, std::span<const std::uint16_t> absent,
                   BoundScratch& scratch) const;

  /// Vertices of the graph.
  std::size_t vertices() const { return n_; }

  /// Sets combined into one bound at most (the most likely ones).
  static constexpr std::size_t kMaxCombinedSets = 24;

 private:
  friend class BoundScratch;
  std::size_t n_ = 0;
  std::uint16_t numb_ = 0;
  std::vector<std::vector<std::uint16_t>> adjacent_;  ///< [v]: distinct neighbours, v 1-based
  std::vector<double> absent_;                        ///< [v]: 1 - p_v
};

}  // namespace termplace
