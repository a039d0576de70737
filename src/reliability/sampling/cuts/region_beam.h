// Region cuts: the boundaries of connected regions grown around a terminal by a beam search.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

class SamplingProblem;

/// A connected region around a root vertex and its boundary.
struct CutRegion {
  std::vector<std::uint32_t> members;   ///< increasing
  std::vector<std::uint32_t> boundary;  ///< increasing
};

/// Connected regions grown from `root` by a beam search, likeliest boundary first: at each size
/// the `width` regions with the likeliest boundaries are kept and grown by each of their boundary
/// vertices in turn. This reaches a terminal's pocket of ten or more vertices sealed by a few,
/// far past the sizes the exhaustive set search affords on a dense piece. Returns the regions
/// kept at each size whose boundary can be absent (logAbsent above -inf on all of it).
/// `adjacent(v)` lists v's neighbours, increasing; `seen` holds the regions already
/// grown (shared by the roots of one search).
/// Cost O(depth * width * b * (d + depth + b)) for boundaries of b vertices and degree d.
std::vector<CutRegion> GrowRegions(const AdjacencyLists& lists,
                                   const std::vector<double>& logAbsent, std::uint32_t root,
                                   std::uint32_t width, std::uint32_t depth, KnownSets* seen);

/// Adds the boundary of each region (piece vertices) whose absence alone breaks the event: all of
/// it drawn, and the region misses the first terminal, or holds it without every terminal or
/// without Numb non-terminals. With the boundary absent the first terminal's piece lies inside
/// the region when the region holds it, and outside otherwise, away from the region's terminals.
/// Cost O(size + edges) per boundary checked.
void AddRegionBoundaries(const SamplingProblem& problem, const std::vector<CutRegion>& regions,
                         std::vector<FailureCut>* cuts, KnownSets* known);

}  // namespace termplace
