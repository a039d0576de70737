// The shared store of the cut search: what it finds on the graph, whichever layout asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "model/graph_types.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/region_beam.h"

namespace termplace {

/// The parts of the cut search that depend on the graph and not on the layout, found once per
/// graph and shared by every layout of a search: the sets and regions grown around a terminal
/// vertex, the bottleneck cuts and the separators between two vertices, and the probe states of
/// each seed and bias level. They are found on the graph of possible vertices (PArray above 0,
/// lists read either way) with every vertex at its PArray probability, whichever vertices the
/// layout makes terminals, so an entry is the same whichever layout asked first and results do
/// not depend on the order or the threads of the evaluations; each layout keeps only the cuts
/// whose vertices it draws and whose absence breaks its event. Thread-safe; at most about
/// kMaxStoredVertices vertex numbers (counting each list's own cost) are held (past that the store
/// starts afresh, entries in use stay alive), so the memory is bounded on any graph and any run
/// length.
class CutSearchCache {
 public:
  /// A connected region around a root vertex and its boundary, in graph vertex numbers.
  using Region = CutRegion;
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
  /// Regions of up to `depth` vertices grown from `root` by the beam search of the cut search. Cost
  /// on a miss: that of the beam search, O(regionSize * regionWidth * b * (d + regionSize + b)).
  std::shared_ptr<const std::vector<Region>> Regions(std::uint32_t root, std::uint32_t depth) const;
  /// The failure-biased probe states of bias level `level` (absence probability q made
  /// min(max(q, 1/2), 2^(level+1) q)) under `seed`, as the cut search draws them, each as the
  /// pieces of its present vertices with every terminal left to its own draw; null when they
  /// would take more than a quarter of the store. Cost on a miss O(probeSamples * (n + |FO|)).
  struct ProbeLevel {
    std::uint32_t vertices = 0;        ///< n + 1: entries of one probe in `piece`
    std::vector<std::uint16_t> piece;  ///< per probe and vertex: piece number + 1, 0 absent
    std::vector<std::uint32_t> start;  ///< per probe: its first entry in `sizes`
    std::vector<std::uint32_t> sizes;  ///< vertices of each piece
  };
  std::shared_ptr<const ProbeLevel> Probes(std::uint64_t seed, std::uint32_t level) const;
  /// Neighbours of vertex v (1-based) among the possible vertices, either way, increasing.
  const std::vector<std::uint32_t>& Adjacent(std::uint32_t v) const { return adjacent_[v]; }

  /// Minimum cuts of the flows between a and b, in the order the bottleneck search finds them.
  /// Cost on a miss: flowsPerPair push-relabel maximum flows, O(V^3) each.
  std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> Bottlenecks(std::uint32_t a,
                                                                             std::uint32_t b) const;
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

}  // namespace termplace
