// Set cuts: the boundaries of small connected vertex sets around the terminals, each set met once.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/network/stop_flag.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/known_sets.h"
#include "reliability/sampling/cuts/region_beam.h"

namespace termplace {

class CutSearchCache;
class SamplingProblem;

/// Cuts around the connected sets of the piece grown from each terminal (`share` sets examined
/// per terminal, all sets of one size before any larger one, up to maxSetSize), likeliest first,
/// into *cuts; their vertex sets go into *known. A set's boundary is kept when all of it is drawn
/// and an isolated set breaks the event. False, with no cut, when the stop flag is raised between
/// terminals. Cost O(maxSets * d) for degree d, plus O(s * d) for each cut kept from a set of s.
bool SearchSets(const SamplingProblem& problem, const CutSearchLimits& limits, std::uint32_t share,
                StopFlag stop, std::vector<FailureCut>* cuts, KnownSets* known);

/// The connected sets grown from graph vertex `root` over the cache's graph of possible vertices
/// (`share` of them examined), each with its boundary, whose boundaries hold no certain vertex,
/// in the order found. Cost as SearchSets for one terminal.
std::vector<CutRegion> SetsAround(const CutSearchCache& cache, std::uint32_t root,
                                  std::uint32_t share);

}  // namespace termplace
