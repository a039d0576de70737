// The edges of a graph in compressed adjacency form, each drawn once.
#pragma once

#include <utility>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// One undirected edge between vertices `u` < `v` (1-based).
struct Edge {
  int u = 0;
  int v = 0;
  bool operator==(const Edge&) const = default;
  auto operator<=>(const Edge&) const = default;
};

/// Every pair of distinct vertices that one lists the other as a neighbour, once, sorted.
/// A pair listed from one side only, or several times, is one edge; loops are dropped, and so
/// are entries outside 1..n or beyond the end of FO (a drawing must not fail on them).
/// O(m log m) for m entries of FO.
std::vector<Edge> UndirectedEdges(const massiv& KAO, const massiv& FO);

}  // namespace termplace
