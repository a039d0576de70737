/*
 * Builds graph fixtures in two steps: a generator returns undirected edges over vertices numbered
 * from 1, and MakeGraphT packs them into offset and neighbour arrays with one probability per
 * vertex and the terminal marks. StatesOf then turns marks and probabilities into a state vector.
 * The random generators draw from the caller's engine, so their edges depend on its seed and on
 * earlier draws.
 */
#include "test_graphs.h"

#include <algorithm>
#include <cstdlib>

namespace termplace::testing {

kGraph MakeGraphT(std::uint16_t n, const std::vector<Edge>& edges,
                  const std::vector<std::uint16_t>& terminals, double p) {
  // Slot 0 stays empty so that a vertex number indexes its list directly; edge ends and terminals
  // must lie in 1..n.
  std::vector<std::vector<std::uint16_t>> lists(n + 1u);
  for (const auto& [a, b] : edges) {
    lists[a].push_back(b);
    lists[b].push_back(a);
  }
  std::size_t entries = 0;
  for (const auto& list : lists) entries += list.size();
  if (entries > 65535) std::abort();  // beyond what 16-bit offsets can describe
  kGraph g;
  g.KAO.push_back(0);
  // The neighbours of v occupy FO from KAO[v - 1] up to, but not including, KAO[v]. The path 1-2-3
  // gives KAO {0, 1, 3, 4} and FO {2, 1, 3, 2}.
  for (std::uint16_t v = 1; v <= n; ++v) {
    std::sort(lists[v].begin(), lists[v].end());
    g.FO.insert(g.FO.end(), lists[v].begin(), lists[v].end());
    g.KAO.push_back(static_cast<std::uint16_t>(g.FO.size()));
  }
  // PArray counts from 0 and Targets from 1: vertex v uses PArray[v - 1] and Targets[v].
  g.PArray.assign(n, p);
  g.Targets.assign(n + 1u, 0);
  for (std::uint16_t t : terminals) g.Targets[t] = 1;
  return g;
}

kGraph MakeGraph(std::uint16_t n, const std::vector<Edge>& edges,
                 std::initializer_list<std::uint16_t> terminals, double p) {
  return MakeGraphT(n, edges, std::vector<std::uint16_t>(terminals), p);
}

std::vector<Edge> PathEdges(std::uint16_t n) {
  std::vector<Edge> e;
  for (std::uint16_t v = 1; v < n; ++v) e.emplace_back(v, static_cast<std::uint16_t>(v + 1));
  return e;
}

std::vector<Edge> CycleEdges(std::uint16_t n) {
  std::vector<Edge> e = PathEdges(n);
  // For n = 2 the closing edge would repeat 1-2, and for n = 1 it would join the vertex to itself.
  if (n > 2) e.emplace_back(n, 1);
  return e;
}

std::vector<Edge> GridEdges(std::uint16_t rows, std::uint16_t cols) {
  std::vector<Edge> e;
  auto id = [cols](int r, int c) { return static_cast<std::uint16_t>(r * cols + c + 1); };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c + 1 < cols) e.emplace_back(id(r, c), id(r, c + 1));
      if (r + 1 < rows) e.emplace_back(id(r, c), id(r + 1, c));
    }
  }
  return e;
}

std::vector<Edge> UnitDiskEdges(std::uint16_t n, double radius, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> coord(0.0, 1.0);
  std::vector<std::pair<double, double>> pts(n);
  for (auto& pt : pts) pt = {coord(rng), coord(rng)};
  std::vector<Edge> e;
  for (std::uint16_t a = 0; a < n; ++a) {
    for (std::uint16_t b = static_cast<std::uint16_t>(a + 1); b < n; ++b) {
      const double dx = pts[a].first - pts[b].first;
      const double dy = pts[a].second - pts[b].second;
      if (dx * dx + dy * dy <= radius * radius) {
        e.emplace_back(static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(b + 1));
      }
    }
  }
  return e;
}

std::vector<Edge> RandomEdges(std::uint16_t n, double density, std::mt19937_64& rng) {
  std::bernoulli_distribution coin(density);
  std::vector<Edge> e;
  for (std::uint16_t a = 1; a <= n; ++a) {
    for (std::uint16_t b = static_cast<std::uint16_t>(a + 1); b <= n; ++b) {
      if (coin(rng)) e.emplace_back(a, b);
    }
  }
  return e;
}

massiv2 StatesOf(const kGraph& graph) {
  const std::size_t n = graph.KAO.size() - 1;
  // Slots 0 and n + 1 belong to no vertex and stay 0.
  massiv2 s(n + 2, 0.0);
  for (std::size_t v = 1; v <= n; ++v) s[v] = graph.Targets[v] == 1 ? 1.0 : graph.PArray[v - 1];
  return s;
}

}  // namespace termplace::testing
