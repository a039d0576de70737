// Separator cuts: the minimal vertex separators between two vertices, likeliest first.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

class SamplingProblem;

/// Minimal vertex separators between vertices a and b, likeliest first, by the classic generation
/// of all minimal separators: from a separator S and a vertex x of S, the next one is the set of
/// vertices next to b's piece once S and x's neighbours are removed. Each separator costs one
/// search per vertex; `budget` separators are expanded at most, and none far less likely than the
/// likeliest. Returns the separators expanded, in order. `adjacent(v)` lists v's neighbours and
/// logAbsent[v] is the log of v's absence probability (0 for a vertex that is never absent, which
/// a separator then holds for free). These cover the many cuts of similar probability between
/// large sets that one minimum cut per flow leaves out.
/// Cost at most min(budget * c * (V + E), work) for separators of c vertices.
std::vector<std::vector<std::uint32_t>> FindSeparators(const AdjacencyLists& lists,
                                                       const std::vector<double>& logAbsent,
                                                       std::uint32_t a, std::uint32_t b,
                                                       std::uint32_t budget, std::uint64_t work,
                                                       double minRelative);

/// Adds the separators between a and b whose vertices are all drawn, those between two terminals
/// without a check (their absence cuts b off from a), the others when their absence alone breaks
/// the event.
/// `shortLimit` as for AddIfCut. Cost O(size + edges) per separator checked.
void AddSeparatorCuts(const SamplingProblem& problem,
                      const std::vector<std::vector<std::uint32_t>>& separators, bool terminals,
                      std::uint32_t shortLimit, std::vector<FailureCut>* cuts, KnownSets* known);

}  // namespace termplace
