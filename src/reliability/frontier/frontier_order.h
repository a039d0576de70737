// Vertex orders with a small frontier, for the sweep of the frontier engine.
//
// Sweeping the vertices in order v1, v2, ..., the frontier after step i is the set of swept
// vertices that still have an unswept neighbour. The frontier engine's work grows exponentially
// in the largest frontier (the width of the order) and only linearly in the number of vertices.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/graph_types.h"
#include "reliability/network/plain_graph.h"

namespace termplace {

/// Largest frontier of `order` (a permutation of the vertices of g). O(n + m).
int FrontierWidthOf(const PlainGraph& g, std::span<const std::uint32_t> order);

/// The work of sweeping in `order` as the order search models it: the sum over the steps of
/// 2.5^(frontier size after the step). O(n + m).
double ModelledWork(const PlainGraph& g, std::span<const std::uint32_t> order);

/// Simulated annealing from `start` (a permutation of the vertices of the connected graph g):
/// `trials` moves of one vertex to a position at most `reach` away, each kept by the Metropolis
/// rule on ModelledWork at a temperature (a fraction of the work) falling from
/// firstTemperature to a hundredth of it. The order of least modelled work met is returned;
/// the same arguments give the same order on every run. Its modelled work as the moves counted
/// it goes to *work (may be null). O(trials * (reach + d^2)) for degree d.
std::vector<std::uint32_t> AnnealedOrder(const PlainGraph& g, std::vector<std::uint32_t> start,
                                         std::uint64_t trials, double firstTemperature, int reach,
                                         std::uint64_t seed, double* work = nullptr);

/// Work of sweeping the connected graph g in `order`, as the caller measures it; any value above
/// `cap` may be returned as soon as the work is known to pass it.
using OrderCost =
    std::function<double(const PlainGraph& g, std::span<const std::uint32_t> order, double cap)>;

/// A permutation of g's vertices with a small frontier, components one after another. The
/// candidates per component: the vertex numbering, Cuthill-McKee and reverse Cuthill-McKee, Sloan,
/// a greedy sweep from several starts that always takes the vertex that grows the frontier
/// least, and AnnealedOrder from the narrowest three (on 16 vertices or more, width at most 36).
/// An annealed order narrower than all others wins; else, without `cost`, the narrowest other
/// (then the one with fewest wide steps); with it, the narrowest candidates are measured by it
/// and the cheapest wins. The width of the result goes to *width. About O(s * n * c * d) for s
/// greedy starts, c candidates per step and degree d, plus 3 to 6 annealing runs of
/// min(2000 n, 400000) trials and the measurements; the greedy sweep is left out past a few
/// thousand vertices.
std::vector<std::uint32_t> SmallFrontierOrder(const PlainGraph& g, int* width,
                                              const OrderCost& cost = {});

}  // namespace termplace
