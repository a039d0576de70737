/*
 * Collects each usable neighbour entry as an ordered pair, then sorts and removes repeats, so
 * vertex 1 listing 2 and vertex 2 listing 1 leave the single edge {1, 2}.
 */
#include "drawing/network_edges.h"

#include <algorithm>

namespace termplace {

std::vector<Edge> UndirectedEdges(const massiv& KAO, const massiv& FO) {
  const std::size_t n = VertexCountOf(KAO);
  std::vector<Edge> edges;
  edges.reserve(FO.size() / 2);
  for (std::size_t v = 1; v <= n; ++v) {
    const std::size_t begin = std::min<std::size_t>(KAO[v - 1], FO.size());
    const std::size_t end = std::min<std::size_t>(KAO[v], FO.size());
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t w = FO[i];
      if (w < 1 || w > n || w == v) continue;
      const int a = static_cast<int>(std::min(v, w));
      const int b = static_cast<int>(std::max(v, w));
      edges.push_back({a, b});
    }
  }
  // std::unique drops only adjacent equals, so the sort must come first.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

}  // namespace termplace
