// An undirected graph as plain sorted lists, read once from the compressed adjacency arrays.
#pragma once

#include <cstddef>
#include <cstdint>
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

/// The symmetric, de-duplicated adjacency of the lists FO[KAO[v-1] .. KAO[v]) restricted to the
/// vertices v (1..n) with number[v] != 0, vertex v becoming list number[v] - 1 of `size` lists:
/// every listed edge between two kept vertices is entered both ways, loops and repeats are
/// dropped, every list is sorted. Offsets past FO and entries outside 1..n are skipped (a graph
/// not yet checked gives lists, not faults). `number` has n + 1 entries. The one home of this
/// rule: PlainGraphFromLists, the sampling problem and the cut search all read their lists from
/// it. O(n + m log m) for m list entries.
std::vector<std::vector<std::uint32_t>> SymmetricLists(const massiv& KAO, const massiv& FO,
                                                       std::span<const std::uint32_t> number,
                                                       std::size_t size);

/// Reads the lists FO[KAO[v-1] .. KAO[v]) of every vertex v. Loops and repeated entries are
/// dropped: they change no connection. False with a reason when the arrays break the contract
/// (no vertex, KAO decreasing or past the end of FO, an entry outside 1..n) or when some edge is
/// listed one way only. O(n + m log m) for m list entries.
[[nodiscard]] bool PlainGraphFromLists(const massiv& KAO, const massiv& FO, PlainGraph* out,
                                       std::string* err);

}  // namespace termplace
