// Small vertex cuts whose failure alone breaks the event: the likely ways a reliable layout fails.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "model/graph_types.h"
#include "reliability/stop_flag.h"

namespace termplace {

class SamplingProblem;

/// A way of failing for sure: a set of drawn vertices all absent, and, for a sealed region, few
/// of the region's drawn vertices present.
///
/// With `region` empty (a cut), the absence of `vertices` alone breaks the event. Otherwise
/// `vertices` is the boundary of a connected region around the first terminal that holds every
/// terminal, and `region` lists the region's drawn vertices: with the boundary absent the
/// terminals' piece lies inside the region, so fewer than `below` of them present leave it short
/// of Numb non-terminals. Such shortfalls (a small separator and a few absences behind it) are
/// how a piece with a large Numb usually fails, in many ways no list of cuts holds.
struct FailureCut {
  std::vector<std::uint32_t> vertices;  ///< piece vertices, increasing
  std::vector<std::uint32_t> region;    ///< drawn vertices of the sealed region, increasing
  std::uint32_t below = 0;              ///< with a region: fewer present than this fail
  double probability = 0;               ///< probability of this way of failing
  double absence = 0;                   ///< probability that `vertices` are all absent
};

/// The probabilities that exactly j of the drawn piece vertices region[i], region[i + 1], ...
/// are present, for j < below, at table[i * below + j] (i up to region.size(), the last row for
/// none of them). Their sum over j at i = 0 is the probability that fewer than `below` of the
/// region are present. Cost O(|region| * below).
void ShortfallTable(const SamplingProblem& problem, const std::vector<std::uint32_t>& region,
                    std::uint32_t below, std::vector<double>* table);

/// Limits of the cut search.
struct CutSearchLimits {
  std::uint32_t maxSetSize = 8;     ///< largest vertex set grown around a terminal
  std::uint32_t maxSets = 20000;    ///< sets examined in all
  std::uint32_t maxCuts = 8000;     ///< ways of failing kept, the most likely first
  double minRelative = 1e-7;        ///< cuts less likely than this times the likeliest are dropped
  std::uint32_t flowsPerPair = 2;   ///< maximum flows per pair of terminals (bottleneck cuts)
  std::uint32_t separatorsPerPair = 10000;  ///< minimal separators expanded per pair of vertices
  /// Neighbour-list entries the separator searches of one pair may read: many separators on a
  /// small piece, where they are cheap and a grid has thousands of like probability, few on a
  /// large one.
  std::uint64_t separatorWork = 2'000'000;
  std::uint32_t regionWidth = 32;    ///< regions kept at each size by the beam search
  std::uint32_t regionSize = 14;     ///< largest region grown by the beam search
  std::uint32_t probeSamples = 512;  ///< failure-biased samples drawn at each bias level
  std::uint32_t probeFailures = 256;  ///< failing probes after which no stronger bias is tried
};

/// The parts of the cut search that depend on the graph and not on the layout, found once per
/// graph and shared by every layout of a search: the sets and regions grown around a terminal
/// vertex, the bottleneck cuts and the separators between two vertices, and the probe states of
/// each seed and bias level. They are found on the graph of possible vertices (PArray above 0,
/// lists read either way) with every vertex at its PArray probability, whichever vertices the
/// layout makes terminals, so an entry is the same whichever layout asked first and results do
/// not depend on the order or the threads of the evaluations; each layout keeps only the cuts
/// whose vertices it draws and whose absence breaks its event. Thread-safe; at most about
/// kMaxStoredVertices vertex numbers (counting each list's own cost) are held (past that the store starts afresh, entries in use
/// stay alive), so the memory is bounded on any graph and any run length.
class CutSearchCache {
 public:
  /// A connected region around a root vertex and its boundary, in graph vertex numbers.
  struct Region {
    std::vector<std::uint32_t> members;   ///< increasing
    std::vector<std::uint32_t> boundary;  ///< increasing
  };
  /// Vertex numbers stored at most before the store starts afresh: about 64 MB.
  static constexpr std::size_t kMaxStoredVertices = 16'000'000;

  /// Keeps the graph's possible vertices and their joins; `limits` fix the searches' sizes.
  /// Cost O(n + |FO| log d).
  CutSearchCache(const kGraph& graph, const CutSearchLimits& limits);

  /// The limits the entries were found with.
  const CutSearchLimits& Limits() const { return limits_; }
  /// Vertices of the graph (KAO.size() - 1).
  std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(adjacent_.size()) - 1; }
  /// True when vertex v (1-based) has a presence probability above 0.
  bool Possible(std::uint32_t v) const { return v < possible_.size() && possible_[v] != 0; }

  /// Connected sets grown from `root` by the set search, `share` of them examined, whose
  /// boundaries hold no certain vertex, with those boundaries. Cost on a miss O(share * d) plus
  /// O(s * d) for each boundary kept from a set of s vertices.
  std::shared_ptr<const std::vector<Region>> Sets(std::uint32_t root, std::uint32_t share) const;
  /// Presence probability of vertex v (1-based).
  double Presence(std::uint32_t v) const { return presence_[v]; }
  /// Regions of up to `depth` vertices grown from `root` by the beam search of the cut search. Cost on a miss: that of
  /// the beam search, O(regionSize * regionWidth * b * (d + regionSize + b)).
  std::shared_ptr<const std::vector<Region>> Regions(std::uint32_t root,
                                                     std::uint32_t depth) const;
  /// The failure-biased probe states of bias level `level` (absence probability q made
  /// min(max(q, 1/2), 2^(level+1) q)) under `seed`, as the cut search draws them, each as the
  /// pieces of its present vertices with every terminal left to its own draw; null when they
  /// would take more than a quarter of the store. Cost on a miss O(probeSamples * (n + |FO|)).
  struct ProbeLevel {
    std::uint32_t vertices = 0;          ///< n + 1: entries of one probe in `piece`
    std::vector<std::uint16_t> piece;    ///< per probe and vertex: piece number + 1, 0 absent
    std::vector<std::uint32_t> start;    ///< per probe: its first entry in `sizes`
    std::vector<std::uint32_t> sizes;    ///< vertices of each piece
  };
  std::shared_ptr<const ProbeLevel> Probes(std::uint64_t seed, std::uint32_t level) const;
  /// Neighbours of vertex v (1-based) among the possible vertices, either way, increasing.
  const std::vector<std::uint32_t>& Adjacent(std::uint32_t v) const { return adjacent_[v]; }

  /// Minimum cuts of the flows between a and b, in the order the bottleneck search finds them.
  /// Cost on a miss: flowsPerPair push-relabel maximum flows, O(V^3) each.
  std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> Bottlenecks(
      std::uint32_t a, std::uint32_t b) const;
  /// Minimal separators between a and b, likeliest first. Cost on a miss: that of the
  /// separator search, at most min(separatorsPerPair * c * (V + E), separatorWork).
  std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> Separators(std::uint32_t a,
                                                                            std::uint32_t b) const;

 private:
  void Store(std::size_t vertices) const;  // under mutex_: counts, starts afresh when full
  /// The entry of `map` under `key`; on a miss `find()` makes it outside the lock (two threads
  /// may both make one entry, and make the same) and it is stored at the size `size` gives it.
  template <class T, class Find, class Size>
  std::shared_ptr<const T> Cached(std::unordered_map<std::uint64_t, std::shared_ptr<const T>>& map,
                                  std::uint64_t key, Find find, Size size) const;

  CutSearchLimits limits_;
  std::vector<std::vector<std::uint32_t>> adjacent_;  // by vertex number, 0 unused
  std::vector<double> regionLog_;       // log(1 - p); -inf for certain vertices: never a boundary
  std::vector<double> separatorLog_;    // log(1 - p); 0 for certain vertices: free in a separator
  std::vector<std::uint8_t> possible_;  // p > 0
  std::vector<double> presence_;        // p
  mutable std::mutex mutex_;
  mutable std::size_t stored_ = 0;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const std::vector<Region>>> regions_;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const std::vector<Region>>> sets_;
  mutable std::unordered_map<std::uint64_t,
                             std::shared_ptr<const std::vector<std::vector<std::uint32_t>>>>
      separators_;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const ProbeLevel>> probes_;
  mutable std::unordered_map<std::uint64_t,
                             std::shared_ptr<const std::vector<std::vector<std::uint32_t>>>>
      bottlenecks_;
};

/// Ways of failing (see FailureCut), found five ways. A set of vertices found by a search is kept
/// as a cut when the event fails with it absent and every other vertex present; otherwise, when
/// it seals the first terminal's region with every terminal inside, as that region's shortfall,
/// if the region can be short of Numb.
///  - Around small connected sets S holding a terminal: every vertex joined with S by a list
///    entry either way, when all are drawn vertices and an isolated S breaks the event. Each set
///    is met once per size searched, all sets of one size before any larger one, its boundary
///    kept up to date step by step.
///  - Around larger connected regions grown from each terminal by a beam search that keeps the
///    regionWidth likeliest boundaries of each size up to regionSize, or past Numb as far as a
///    region may still fall short (at most 8 regionSize): a terminal's pocket of ten or more
///    vertices sealed by a few, and the regions a large Numb leaves short.
///  - Minimum cuts of a flow network between the first terminal and each other terminal, with
///    the next likeliest: bottlenecks between large sets.
///  - Minimal separators between the first terminal and each other terminal (and, when Numb is
///    asked for, vertices far from it), likeliest first: the many cuts of like probability
///    between large sets.
///  - From failing samples drawn with every vertex likelier absent (probes, keyed by `seed` as
///    the estimate's own samples are, so every layout of a run sees the same probes): the
///    boundary of the first terminal's piece, and of each terminal's piece it misses, made
///    minimal. These catch whatever way of failing the searches above do not describe, such as
///    a region around the terminals sealed off with too few non-terminals. A probe whose piece
///    holds every terminal but falls short gives also the separator that stays of its border
///    once every vertex is given back whose return leaves the sealed region short. The bias
///    grows level by level until probeFailures failing probes are seen or every vertex is
///    absent with probability 1/2.
/// Returned distinct, likeliest first. Cost O(maxSets * d) for degree d, plus O(s * d) for each
/// cut kept from a set of s vertices, plus (T - 1) * flowsPerPair push-relabel maximum flows,
/// O(V^3) each, for T terminals, plus (T + 3) * min(separatorsPerPair * c * (V + E),
/// separatorWork) for separators of c vertices, plus O(T * regionSize * regionWidth * b * (d +
/// regionSize + b)) for boundaries of b vertices, plus O(probeSamples * L * (V + E)) for L bias
/// levels and O(c * (V + E)) to make each probe's cut of c vertices minimal, plus O(V + E) to
/// find each shortfall's region and O(|region| * Numb) to sum its probability.
/// With `cache` (made for the graph whose layout `problem` reduces, with the same limits, and
/// every terminal possible), the sets, regions, bottlenecks, separators and probe states come
/// from it, each cut kept only when all its vertices are drawn; the cost per layout is then
/// mostly the far separators' checks, the probes' minimal cuts and the entries not yet found.
/// The stop flag (may be null) is read between the searches of each terminal or pair; when it
/// is raised the search gives up and returns no cut.
std::vector<FailureCut> FindFailureCuts(const SamplingProblem& problem,
                                        const CutSearchLimits& limits, std::uint64_t seed = 0,
                                        const CutSearchCache* cache = nullptr,
                                        StopFlag stop = nullptr);

}  // namespace termplace
