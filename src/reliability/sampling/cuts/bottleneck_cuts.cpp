// The only unit that includes Boost's push-relabel maximum flow.
#include "reliability/sampling/cuts/bottleneck_cuts.h"

#include <algorithm>
#include <cmath>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>

#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

// Solves one flow per set of uncuttable vertices, starting with the empty set, and appends both
// cuts of each solved flow, so the same cut can appear twice. On a path s, x, t with weight 2.3 at
// x, the first flow is 2.3 and gives {x} twice; with x then uncuttable no finite cut exists and
// the search ends.
std::vector<std::vector<std::uint32_t>> FindBottlenecks(const AdjacencyLists& lists,
                                                        const std::vector<double>& weight,
                                                        std::uint32_t source, std::uint32_t sink,
                                                        std::uint32_t flowsPerPair) {
  auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& { return lists[v]; };
  using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
  using FlowGraph = boost::adjacency_list<
      boost::vecS, boost::vecS, boost::directedS, boost::no_property,
      boost::property<
          boost::edge_capacity_t, double,
          boost::property<boost::edge_residual_capacity_t, double,
                          boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;
  const auto size = static_cast<std::uint32_t>(weight.size());
  constexpr double kUnlimited = kUnlimitedWeight;
  // The cut between the side marked in `side` and the rest: vertex v (entering the network at
  // 2v, leaving at 2v + 1) is cut when its arc crosses.
  auto cutOf = [&](const std::vector<std::uint8_t>& side, bool sourceSide) {
    std::vector<std::uint32_t> cut;
    for (std::uint32_t v = 0; v < size; ++v) {
      // The arc of v is cut when its two ends fall on different sides. Forward from the source,
      // the entry is reached but the exit is not; backward from the sink, the exit is marked but
      // the entry is not. Vertex 3, for instance, compares nodes 6 and 7.
      const bool crosses =
          sourceSide ? side[2 * v] && !side[2 * v + 1] : !side[2 * v] && side[2 * v + 1];
      if (crosses) cut.push_back(v);
    }
    return cut;
  };
  // Both minimum cuts of one maximum flow; false when no finite cut exists.
  auto solve = [&](const std::vector<double>& w, std::vector<std::uint32_t>* nearSource,
                   std::vector<std::uint32_t>* nearSink) {
    FlowGraph g(2 * size);
    auto capacity = boost::get(boost::edge_capacity, g);
    auto reverse = boost::get(boost::edge_reverse, g);
    auto residual = boost::get(boost::edge_residual_capacity, g);
    // Push-relabel needs every arc paired with a reverse arc, each naming the other. The reverse
    // starts at capacity 0 and only gains residual as flow is pushed forward.
    auto arc = [&](std::uint32_t a, std::uint32_t b, double c) {
      auto forward = boost::add_edge(a, b, g).first;
      auto back = boost::add_edge(b, a, g).first;
      capacity[forward] = c;
      capacity[back] = 0;
      reverse[forward] = back;
      reverse[back] = forward;
    };
    for (std::uint32_t v = 0; v < size; ++v) {
      arc(2 * v, 2 * v + 1, v == source || v == sink ? kUnlimited : w[v]);
      // Joinings have no limit, so a finite cut can consist of vertex arcs only and reads directly
      // as a set of vertices.
      for (std::uint32_t y : adjacent(v)) arc(2 * v + 1, 2 * y, kUnlimited);
    }
    const double flow = boost::push_relabel_max_flow(g, 2 * source + 1, 2 * sink);
    // A flow of this order means that some path has only uncuttable inner vertices, or that source
    // and sink are adjacent. The negated comparison also turns away a NaN.
    if (!(flow < kUnlimited / 2)) return false;
    // Forward from the source and backward from the sink through arcs with residual capacity.
    std::vector<std::vector<std::uint32_t>> into(2 * size);
    for (auto [it, end] = boost::edges(g); it != end; ++it) {
      // The tolerance treats an arc filled up to rounding as saturated; otherwise a tiny remainder
      // would let the searches leak across the cut.
      if (residual[*it] > 1e-9) {
        into[boost::target(*it, g)].push_back(static_cast<std::uint32_t>(boost::source(*it, g)));
      }
    }
    std::vector<std::uint8_t> fromSource(2 * size, 0);
    std::vector<std::uint32_t> stack{2 * source + 1};
    fromSource[2 * source + 1] = 1;
    while (!stack.empty()) {
      const std::uint32_t u = stack.back();
      stack.pop_back();
      for (auto [it, end] = boost::out_edges(u, g); it != end; ++it) {
        const auto x = static_cast<std::uint32_t>(boost::target(*it, g));
        if (!fromSource[x] && residual[*it] > 1e-9) {
          fromSource[x] = 1;
          stack.push_back(x);
        }
      }
    }
    // Marking what can still reach the sink gives the smallest sink side, hence the cut nearest
    // the sink.
    std::vector<std::uint8_t> toSink(2 * size, 0);
    stack.assign(1, 2 * sink);
    toSink[2 * sink] = 1;
    while (!stack.empty()) {
      const std::uint32_t u = stack.back();
      stack.pop_back();
      for (std::uint32_t x : into[u]) {
        if (!toSink[x]) {
          toSink[x] = 1;
          stack.push_back(x);
        }
      }
    }
    *nearSource = cutOf(fromSource, true);
    *nearSink = cutOf(toSink, false);
    return true;
  };
  std::vector<std::vector<std::uint32_t>> found;
  // Breadth first over the sets of vertices made uncuttable.
  std::vector<std::vector<std::uint32_t>> pending{{}};
  // Sets are compared in sorted form, so {2, 5} and {5, 2} cost one flow between them.
  KnownSets tried;
  tried.Insert({});
  // Flows without a finite cut use up the budget too, and a budget of 0 returns nothing.
  for (std::size_t k = 0; k < pending.size() && k < flowsPerPair; ++k) {
    std::vector<double> w = weight;
    for (std::uint32_t v : pending[k]) w[v] = kUnlimited;
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    if (!solve(w, &a, &b)) continue;
    for (const std::vector<std::uint32_t>* cut : {&a, &b}) {
      for (std::uint32_t v : *cut) {
        // A copy is needed because the push_back below may reallocate pending.
        std::vector<std::uint32_t> next = pending[k];
        next.push_back(v);
        std::vector<std::uint32_t> sorted = next;
        std::sort(sorted.begin(), sorted.end());
        if (tried.Insert(sorted)) pending.push_back(std::move(next));
      }
    }
    // The cuts are moved out only now, since the loop above reads them through pointers.
    found.push_back(std::move(a));
    found.push_back(std::move(b));
  }
  return found;
}

}  // namespace termplace
