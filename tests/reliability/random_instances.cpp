/*
 * Builds graphs with terminals, vertex states and a Numb value from a seed, for tests to run on.
 * Each generator makes count instances in the same order: family by index, size, edges, terminals,
 * graph, then states, where terminals keep what StatesOf gave them. A single random engine is
 * shared by all draws of a call, so adding, removing or moving a draw changes the instances that
 * follow for the same seed. Two further functions take a finished graph and rewrite its neighbour
 * lists in place, to repeat entries or to make lists one-way.
 */
#include "random_instances.h"

#include <algorithm>
#include <numeric>

#include "test_graphs.h"

namespace termplace::testing {
namespace {

// Probabilities whose complements are not exact in double, besides plain random ones, so that the
// precision of the fails-branch combination shows in the last bit.
double DrawP(std::mt19937_64& rng) {
  static const double kFixed[] = {0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 0.999, 0.001, 1.0 / 3.0};
  std::uniform_int_distribution<int> pick(0, 11);
  const int k = pick(rng);
  // Nine of the twelve outcomes take a fixed value; the other three, a quarter of the draws, go on
  // to a plain random one.
  if (k < 9) return kFixed[k];
  std::uniform_real_distribution<double> any(1e-6, 1.0);
  double p = any(rng);
  // Rounding can make a real distribution return its upper bound, so 1.0 is replaced to keep the
  // result strictly below 1.
  return p >= 1.0 ? 0.5 : p;
}

}  // namespace

// maxVertices must be at least 2, the lower bound of the size draw. Families rotate with the
// index, so a count of 5 or more covers them all.
std::vector<Instance> RandomInstances(std::size_t count, std::uint16_t maxVertices, StateMix mix,
                                      std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Instance> out;
  static const char* kFamilies[] = {"path", "cycle", "grid", "unitdisk", "random"};
  for (std::size_t i = 0; i < count; ++i) {
    Instance inst;
    const int family = static_cast<int>(i % 5);
    inst.family = kFamilies[family];
    std::uniform_int_distribution<int> sizeDist(2, maxVertices);
    std::uint16_t n = static_cast<std::uint16_t>(sizeDist(rng));
    std::vector<Edge> edges;
    switch (family) {
      case 0:
        edges = PathEdges(n);
        break;
      case 1:
        edges = CycleEdges(n);
        break;
      case 2: {
        std::uniform_int_distribution<int> rowsDist(1, 4);
        const auto rows = static_cast<std::uint16_t>(rowsDist(rng));
        const auto cols = static_cast<std::uint16_t>(std::max(1, n / rows));
        // The grid rarely holds exactly the drawn number of vertices, so n is reset to what it
        // does hold: 10 drawn with 4 rows gives 2 columns and n = 8. The terminals and states
        // below rely on this n.
        n = static_cast<std::uint16_t>(rows * cols);
        if (n < 2) n = 2;
        edges = rows * cols < 2 ? PathEdges(2) : GridEdges(rows, cols);
        break;
      }
      case 3:
        edges = UnitDiskEdges(n, 0.45, rng);
        break;
      default: {
        std::uniform_real_distribution<double> dens(0.15, 0.5);
        edges = RandomEdges(n, dens(rng), rng);
        break;
      }
    }
    // Shuffling all vertex numbers and keeping the first one to four gives distinct terminals,
    // with no check for duplicates.
    std::vector<std::uint16_t> order(n);
    std::iota(order.begin(), order.end(), std::uint16_t{1});
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_int_distribution<int> termDist(1, std::min<int>(4, n));
    order.resize(static_cast<std::size_t>(termDist(rng)));
    const double p = DrawP(rng);
    inst.graph = MakeGraphT(n, edges, order, p);

    const std::size_t nonTerm = n - order.size();
    // The + 1 keeps the range valid when every vertex is a terminal: Numb is then 1. With 6
    // vertices and 2 terminals it is 1 to 5.
    std::uniform_int_distribution<int> numbDist(1, static_cast<int>(nonTerm) + 1);
    inst.numb = static_cast<std::uint16_t>(numbDist(rng));

    inst.states = StatesOf(inst.graph);
    std::uniform_int_distribution<int> certain(0, 3);
    for (std::size_t v = 1; v <= n; ++v) {
      if (inst.graph.Targets[v] == 1) continue;
      switch (mix) {
        // Nothing to do: non-terminals keep the common probability p the graph was built with.
        case StateMix::Uniform:
          break;
        case StateMix::PerVertex:
          inst.states[v] = DrawP(rng);
          break;
        case StateMix::WithCertain: {
          const int c = certain(rng);
          // About a quarter of the non-terminals get 0, a quarter get 1, and the rest a drawn
          // probability.
          inst.states[v] = c == 0 ? 0.0 : c == 1 ? 1.0 : DrawP(rng);
          break;
        }
        case StateMix::AllCertain:
          inst.states[v] = 1.0;
          break;
      }
    }
    out.push_back(std::move(inst));
  }
  return out;
}

// minVertices should be at least 16: the cycle family places terminals up to vertex 16, and the
// scattered family takes up to 13 distinct vertex numbers out of n.
std::vector<Instance> SparseInstances(std::size_t count, std::uint16_t minVertices,
                                      std::uint16_t maxVertices, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Instance> out;
  static const char* kFamilies[] = {"long path", "long cycle", "scattered"};
  for (std::size_t i = 0; i < count; ++i) {
    Instance inst;
    const int family = static_cast<int>(i % 3);
    inst.family = kFamilies[family];
    std::uniform_int_distribution<int> sizeDist(minVertices, maxVertices);
    const auto n = static_cast<std::uint16_t>(sizeDist(rng));
    std::uniform_int_distribution<int> vertex(2, n);
    std::vector<Edge> edges;
    std::vector<std::uint16_t> terminals{1};
    if (family < 2) {
      // Terminal 1 plus one or two more: the factoring walks along the line from vertex 1.
      edges = family == 0 ? PathEdges(n) : CycleEdges(n);
      // On a cycle the other terminals stay near vertex 1, which keeps the two-way search small.
      std::uniform_int_distribution<int> near(2, 16);
      std::uniform_int_distribution<int> more(1, 2);
      for (int k = more(rng); k > 0; --k) {
        const auto t = static_cast<std::uint16_t>(family == 0 ? vertex(rng) : near(rng));
        // A repeated draw is dropped rather than drawn again, so asking for two more terminals may
        // add just one.
        if (std::find(terminals.begin(), terminals.end(), t) == terminals.end())
          terminals.push_back(t);
      }
    } else {
      // A small random graph on scattered vertex numbers; every other vertex stands alone.
      std::vector<std::uint16_t> ids(n);
      std::iota(ids.begin(), ids.end(), std::uint16_t{1});
      std::shuffle(ids.begin(), ids.end(), rng);
      std::uniform_int_distribution<int> kDist(4, 13);
      ids.resize(static_cast<std::size_t>(kDist(rng)));
      const auto local = RandomEdges(static_cast<std::uint16_t>(ids.size()), 0.35, rng);
      // The small graph numbers its vertices from 1, so its vertex a becomes ids[a - 1]: edge 1 -
      // 3 joins ids[0] and ids[2].
      for (const auto& [a, b] : local) edges.emplace_back(ids[a - 1u], ids[b - 1u]);
      terminals.assign(ids.begin(), ids.begin() + 2);
    }
    inst.graph = MakeGraphT(n, edges, terminals, 0.5);
    std::uniform_int_distribution<int> numbDist(1, 5);
    inst.numb = static_cast<std::uint16_t>(numbDist(rng));
    inst.states = StatesOf(inst.graph);
    for (std::size_t v = 1; v <= n; ++v) {
      if (inst.graph.Targets[v] != 1) inst.states[v] = DrawP(rng);
    }
    out.push_back(std::move(inst));
  }
  return out;
}

// As in SparseInstances, cycle terminals reach up to vertex 16, so minVertices should not be below
// that.
std::vector<Instance> LargePieceInstances(std::size_t count, std::uint16_t minVertices,
                                          std::uint16_t maxVertices, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Instance> out;
  static const char* kFamilies[] = {"long path", "long cycle", "grid, adjacent terminals"};
  std::uniform_int_distribution<int> sizeDist(minVertices, maxVertices);
  for (std::size_t i = 0; i < count; ++i) {
    Instance inst;
    const int family = static_cast<int>(i % 3);
    inst.family = kFamilies[family];
    auto n = static_cast<std::uint16_t>(sizeDist(rng));
    std::vector<Edge> edges;
    std::vector<std::uint16_t> terminals{1};
    int maxNumb = 5;
    if (family == 0) {
      edges = PathEdges(n);
      terminals.push_back(
          static_cast<std::uint16_t>(std::uniform_int_distribution<int>(2, n)(rng)));
    } else if (family == 1) {
      edges = CycleEdges(n);
      terminals.push_back(
          static_cast<std::uint16_t>(std::uniform_int_distribution<int>(2, 16)(rng)));
    } else {
      const auto rows = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(3, 12)(rng));
      const auto cols = static_cast<std::uint16_t>(std::max(2, n / rows));
      n = static_cast<std::uint16_t>(rows * cols);
      edges = GridEdges(rows, cols);
      // Two neighbours in one row: the factoring stops as soon as Numb pivots work.
      const int r = std::uniform_int_distribution<int>(0, rows - 1)(rng);
      // Stopping at cols - 2 leaves room for the right-hand neighbour. With 5 columns, r = 1 and c
      // = 3 give terminals 9 and 10, the last two of the second row.
      const int c = std::uniform_int_distribution<int>(0, cols - 2)(rng);
      const auto t = static_cast<std::uint16_t>(r * cols + c + 1);
      terminals = {t, static_cast<std::uint16_t>(t + 1)};
      maxNumb = 3;
    }
    inst.graph = MakeGraphT(n, edges, terminals, 0.5);
    inst.numb = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, maxNumb)(rng));
    inst.states = StatesOf(inst.graph);
    for (std::size_t v = 1; v <= n; ++v) {
      if (inst.graph.Targets[v] != 1) inst.states[v] = DrawP(rng);
    }
    out.push_back(std::move(inst));
  }
  return out;
}

// KAO must not be empty and fraction must lie in 0 to 1. The lists are unpacked per vertex,
// extended, then packed again, since growing one list inside FO would shift all later offsets.
void AddRepeatedEntries(kGraph& graph, double fraction, std::mt19937_64& rng) {
  std::bernoulli_distribution pick(fraction);
  const std::size_t n = graph.KAO.size() - 1;
  std::vector<massiv> lists(n + 1);
  for (std::size_t v = 1; v <= n; ++v) {
    lists[v].assign(graph.FO.begin() + graph.KAO[v - 1], graph.FO.begin() + graph.KAO[v]);
  }
  for (std::size_t v = 1; v <= n; ++v) {
    // The loop appends to lists[v], so it walks a copy. Repeats already added by smaller vertices
    // are in that copy, but u > v skips them.
    const massiv original = lists[v];
    for (std::uint16_t u : original) {
      // Taking an edge only from its smaller end gives it one draw, and both ends get the repeat,
      // so two-way lists stay two-way.
      if (u > v && pick(rng)) {
        lists[v].push_back(u);
        lists[u].push_back(static_cast<std::uint16_t>(v));
      }
    }
    // A vertex may also list itself. For a single edge 1 - 2 and fraction 1, the lists become 2,
    // 2, 1 and 1, 1, 2.
    if (pick(rng)) lists[v].push_back(static_cast<std::uint16_t>(v));
  }
  graph.KAO.assign(1, 0);
  graph.FO.clear();
  for (std::size_t v = 1; v <= n; ++v) {
    graph.FO.insert(graph.FO.end(), lists[v].begin(), lists[v].end());
    // Offsets are 16-bit, so the extended lists together must not exceed 65535 entries.
    graph.KAO.push_back(static_cast<std::uint16_t>(graph.FO.size()));
  }
}

void DropListEntries(kGraph& graph, double fraction, std::mt19937_64& rng) {
  std::bernoulli_distribution drop(fraction);
  massiv kao{0};
  massiv fo;
  for (std::size_t v = 1; v < graph.KAO.size(); ++v) {
    for (std::size_t i = graph.KAO[v - 1]; i < graph.KAO[v]; ++i) {
      // Each entry is drawn on its own, so an edge can vanish from one end's list and stay in the
      // other's.
      if (!drop(rng)) fo.push_back(graph.FO[i]);
    }
    // The offset is written even when the whole list was dropped; it then equals the previous one,
    // which marks an empty list.
    kao.push_back(static_cast<std::uint16_t>(fo.size()));
  }
  graph.KAO = kao;
  graph.FO = fo;
}

}  // namespace termplace::testing
