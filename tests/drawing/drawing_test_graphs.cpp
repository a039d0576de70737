/*
 * Builds small graphs in compressed adjacency form for the drawing tests. Grid and UnitDisk only
 * gather 1-based vertex pairs and hand them to FromEdges, which alone fills KAO and FO. LayoutOf
 * is separate and marks terminals by the same vertex numbers. The functions share no state, so
 * equal arguments give equal results.
 */
#include "drawing_test_graphs.h"

#include <cmath>
#include <random>

namespace termplace::testing {

TestGraph FromEdges(int n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n) + 1);
  for (auto [a, b] : edges) {
    adjacent[static_cast<std::size_t>(a)].push_back(b);
    adjacent[static_cast<std::size_t>(b)].push_back(a);
  }
  TestGraph g;
  g.n = static_cast<std::size_t>(n);
  // The neighbours of v are FO[KAO[v-1]] up to but excluding FO[KAO[v]]. Edges 1-2 and 2-3 give
  // KAO 0 1 3 4 and FO 2 1 3 2. Offsets are 16 bits wide, so FO may hold at most 65535 entries.
  g.KAO.push_back(0);
  for (int v = 1; v <= n; ++v) {
    for (int u : adjacent[static_cast<std::size_t>(v)])
      g.FO.push_back(static_cast<std::uint16_t>(u));
    g.KAO.push_back(static_cast<std::uint16_t>(g.FO.size()));
  }
  return g;
}

TestGraph Grid(int rows, int cols) {
  std::vector<std::pair<int, int>> edges;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int v = r * cols + c + 1;
      // Looking only right and down adds each edge once; in a 2 x 3 grid vertex 1 adds 1-2 and
      // 1-4.
      if (c + 1 < cols) edges.push_back({v, v + 1});
      if (r + 1 < rows) edges.push_back({v, v + cols});
    }
  }
  return FromEdges(rows * cols, edges);
}

TestGraph UnitDisk(int n, double radius, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < n; ++i) {
    // The generator yields 32 bits, so dividing by 2^32 gives a value in [0, 1).
    const double x = static_cast<double>(random()) / 4294967296.0;
    const double y = static_cast<double>(random()) / 4294967296.0;
    points.push_back({x, y});
  }
  std::vector<std::pair<int, int>> edges;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const double d = std::hypot(
          points[static_cast<std::size_t>(a)].first - points[static_cast<std::size_t>(b)].first,
          points[static_cast<std::size_t>(a)].second - points[static_cast<std::size_t>(b)].second);
      if (d <= radius) edges.push_back({a + 1, b + 1});
    }
  }
  return FromEdges(n, edges);
}

massiv LayoutOf(std::size_t n, const std::vector<int>& terminals) {
  // Entry 0 stays unused so that vertex numbers index directly.
  massiv layout(n + 1, 0);
  for (int t : terminals) layout[static_cast<std::size_t>(t)] = 1;
  return layout;
}

}  // namespace termplace::testing
