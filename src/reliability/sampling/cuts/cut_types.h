// What the cut search finds and the limits it works within.
#pragma once

#include <cstdint>
#include <vector>

namespace termplace {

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

/// Limits of the cut search.
struct CutSearchLimits {
  std::uint32_t maxSetSize = 8;    ///< largest vertex set grown around a terminal
  std::uint32_t maxSets = 20000;   ///< sets examined in all
  std::uint32_t maxCuts = 8000;    ///< ways of failing kept, the most likely first
  double minRelative = 1e-7;       ///< cuts less likely than this times the likeliest are dropped
  std::uint32_t flowsPerPair = 2;  ///< maximum flows per pair of terminals (bottleneck cuts)
  std::uint32_t separatorsPerPair = 10000;  ///< minimal separators expanded per pair of vertices
  /// Neighbour-list entries the separator searches of one pair may read: many separators on a
  /// small piece, where they are cheap and a grid has thousands of like probability, few on a
  /// large one.
  std::uint64_t separatorWork = 2'000'000;
  std::uint32_t regionWidth = 32;     ///< regions kept at each size by the beam search
  std::uint32_t regionSize = 14;      ///< largest region grown by the beam search
  std::uint32_t probeSamples = 512;   ///< failure-biased samples drawn at each bias level
  std::uint32_t probeFailures = 256;  ///< failing probes after which no stronger bias is tried
};

/// Neighbour lists by vertex (piece vertices, or graph vertex numbers with entry 0 unused).
using AdjacencyLists = std::vector<std::vector<std::uint32_t>>;

}  // namespace termplace
