// Bottleneck cuts: the minimum vertex cuts of a flow network between two vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/sampling/cuts/cut_types.h"

namespace termplace {

/// Weight of a vertex that cannot be cut (a terminal, or a vertex never absent).
constexpr double kUnlimitedWeight = 1e12;

/// The likeliest vertex cuts between the first terminal and each other terminal, wherever they
/// lie: minimum cuts of a flow network in which each vertex is an arc of capacity -log q (q its
/// absence probability; terminals and certain vertices cannot be cut) and each joining an arc
/// without limit. Each maximum flow gives two minimum cuts, the one nearest the source and the
/// one nearest the sink; then, within a budget of flows, the search goes on with one more cut
/// vertex made uncuttable at a time (breadth first), which brings up the next likeliest cuts.
/// These catch bottlenecks between large sets, which the set search does not reach. Returns the
/// cuts between `source` and `sink` in the order found; `adjacent(v)` lists v's neighbours and
/// weight[v] is -log q, or kUnlimitedWeight for a vertex that cannot be cut.
/// Cost: flowsPerPair push-relabel maximum flows, O(V^3) each.
std::vector<std::vector<std::uint32_t>> FindBottlenecks(const AdjacencyLists& lists,
                                                        const std::vector<double>& weight,
                                                        std::uint32_t source, std::uint32_t sink,
                                                        std::uint32_t flowsPerPair);

}  // namespace termplace
