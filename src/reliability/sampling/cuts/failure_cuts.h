// Small vertex cuts whose failure alone breaks the event: the likely ways a reliable layout fails.
#pragma once

#include <cstdint>
#include <vector>

#include "model/graph_types.h"
#include "reliability/network/stop_flag.h"
#include "reliability/sampling/cuts/cut_store.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/shortfalls.h"

namespace termplace {

class SamplingProblem;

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
