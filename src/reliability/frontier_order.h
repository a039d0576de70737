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

namespace termplace {

/// An undirected graph as plain lists: vertices 0..n-1 (vertex v + 1 of the compressed
/// adjacency form), each neighbour list sorted, without loops and without repeated entries.
struct PlainGraph {
  std::vector<std::uint32_t> start;  ///< neighbours of u: adj[start[u] .. start[u + 1])
  std::vector<std::uint32_t> adj;    ///< all neighbour lists one after another

  /// Number of vertices.
  std::size_t size() const { return start.empty() ? 0 : start.size() - 1; }
  /// Neighbours of u.
  std::span<const std::uint32_t> neighbours(std::uint32_t u) const {
    return {adj.data() + start[u], adj.data() + start[u + 1]};
  }
};

/// Reads the lists FO[KAO[v-1] .. KAO[v]) of every vertex v. Loops and repeated entries are
/// dropped: they change no connection. False with a reason when the arrays break the contract
/// (no vertex, KAO decreasing or past the end of FO, an entry outside 1..n) or when some edge is
/// listed one way only. O(n + m log m) for m list entries.
bool PlainGraphFromLists(const massiv& KAO, const massiv& FO, PlainGraph* out, std::string* err);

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
