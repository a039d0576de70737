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

/// Work of sweeping the connected graph g in `order`, as the caller measures it; any value above
/// `cap` may be returned as soon as the work is known to pass it.
using OrderCost =
    std::function<double(const PlainGraph& g, std::span<const std::uint32_t> order, double cap)>;

/// A permutation of g's vertices with a small frontier, components one after another. The
/// candidates per component: the vertex numbering, Cuthill-McKee and reverse Cuthill-McKee, Sloan,
/// and a greedy sweep from several starts that always takes the vertex that grows the frontier
/// least. Without `cost` the narrowest wins (then the one with fewest wide steps); with it, the
/// candidates are measured by it in that order and the cheapest wins. The width of the result
/// goes to *width. About O(s * n * c * d) for s greedy starts, c candidates per step and degree d,
/// plus the measurements; the greedy sweep is left out past a few thousand vertices.
std::vector<std::uint32_t> SmallFrontierOrder(const PlainGraph& g, int* width,
                                              const OrderCost& cost = {});

}  // namespace termplace
