// Small vertex cuts whose failure alone breaks the event: the likely ways a reliable layout fails.
#pragma once

#include <cstdint>
#include <vector>

namespace termplace {

class SamplingProblem;

/// A set of drawn vertices whose joint absence makes the event fail for sure.
struct FailureCut {
  std::vector<std::uint32_t> vertices;  ///< piece vertices, increasing
  double probability = 0;               ///< probability that all of them are absent
};

/// Limits of the cut search.
struct CutSearchLimits {
  std::uint32_t maxSetSize = 8;     ///< largest vertex set grown around a terminal
  std::uint32_t maxSets = 20000;    ///< sets examined in all
  std::uint32_t maxCuts = 4000;     ///< cuts kept, the most likely first
  double minRelative = 1e-7;        ///< cuts less likely than this times the likeliest are dropped
  std::uint32_t flowsPerPair = 12;  ///< maximum flows per pair of terminals (bottleneck cuts)
  std::uint32_t separatorsPerPair = 150;  ///< minimal separators expanded per pair of vertices
};

/// Cuts that isolate a small connected vertex set S around a terminal: every vertex joined
/// with S by a list entry either way and outside S, when all of them are drawn vertices and an
/// isolated S breaks the event (S holds a terminal but not the first one, or holds the first
/// terminal but misses a terminal or has fewer than Numb non-terminals). Every connected set is
/// met once per size searched, all sets of one size before any larger one, with its boundary
/// kept up to date step by step. Then the likeliest cuts between the first terminal and each
/// other terminal, with the next likeliest, come from minimum cuts of a flow network: they catch
/// bottlenecks between large sets. Returned distinct, likeliest first. Cost O(maxSets * d) for
/// degree d, plus O(s * d) for each cut kept from a set of s vertices, plus
/// (T - 1) * flowsPerPair push-relabel maximum flows, O(V^3) each, for T terminals.
std::vector<FailureCut> FindFailureCuts(const SamplingProblem& problem,
                                        const CutSearchLimits& limits);

}  // namespace termplace
