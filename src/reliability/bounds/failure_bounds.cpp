#include "reliability/bounds/failure_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

// GCC 12 reports may-be-uninitialized optionals inside Boost.Graph's edge iterators at -O2;
// they are set before use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#pragma GCC diagnostic pop

namespace termplace {
namespace {

using FlowTraits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using FlowEdge = FlowTraits::edge_descriptor;
/// The split graph: vertex v becomes v_in = 2(v - 1) and v_out = 2(v - 1) + 1 joined by an arc of
/// capacity 1 (a non-terminal may be cut) or kUncut (a terminal may not); each edge u - w gives
/// the arcs u_out -> w_in and w_out -> u_in of capacity kUncut. A minimum s-t cut of it is a
/// smallest set of non-terminals that separates s from t.
using FlowGraph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS,
    boost::property<boost::vertex_color_t, boost::default_color_type,
                    boost::property<boost::vertex_distance_t, long,
                                    boost::property<boost::vertex_predecessor_t, FlowEdge>>>,
    boost::property<boost::edge_capacity_t, long,
                    boost::property<boost::edge_residual_capacity_t, long,
                                    boost::property<boost::edge_reverse_t, FlowEdge>>>>;

/// Capacity no cut may pay: more than any count of vertices.
constexpr long kUncut = 1L << 40;

/// Relative amount every bound is lowered by, well above the rounding of its products and sums.
constexpr double kRoundingMargin = 1e-12;

std::size_t In(std::size_t v) { return 2 * (v - 1); }
std::size_t Out(std::size_t v) { return 2 * (v - 1) + 1; }

}  // namespace

class BoundScratch {
 public:
  explicit BoundScratch(const FailureBounds& bounds) : flow(2 * bounds.n_) {
    auto capacity = boost::get(boost::edge_capacity, flow);
    auto reverse = boost::get(boost::edge_reverse, flow);
    auto add = [&](std::size_t from, std::size_t to, long cap) {
      const FlowEdge e = boost::add_edge(from, to, flow).first;
      const FlowEdge r = boost::add_edge(to, from, flow).first;
      capacity[e] = cap;
      capacity[r] = 0;
      reverse[e] = r;
      reverse[r] = e;
      return e;
    };
    split.resize(bounds.n_ + 1);
    for (std::size_t v = 1; v <= bounds.n_; ++v) split[v] = add(In(v), Out(v), 1);
    for (std::size_t v = 1; v <= bounds.n_; ++v) {
      for (std::uint16_t w : bounds.adjacent_[v]) add(Out(v), In(w), kUncut);
    }
    terminal.assign(bounds.n_ + 1, 0);
    mark.assign(bounds.n_ + 1, 0);
    boundary.assign(bounds.n_ + 1, 0);
    reached.assign(2 * bounds.n_, 0);
    walk.assign(bounds.n_ + 1, 0);
    owner.assign(bounds.n_ + 1, -1);
  }

  FlowGraph flow;
  std::vector<FlowEdge> split;          ///< [v]: the arc v_in -> v_out
  std::vector<char> terminal;           ///< [v]: v is a terminal of the current question
  std::vector<std::uint32_t> mark;      ///< [v]: stamp of the current walk
  std::vector<std::uint32_t> boundary;  ///< [v]: stamp: v is on the region's boundary
  std::vector<std::uint32_t> reached;   ///< [node]: stamp of the current residual walk
  std::vector<std::uint32_t> walk;      ///< [v]: stamps of IsFailureSet's walk, apart from
                                        ///< the growth's, which may ask it midway
  std::vector<std::size_t> walkQueue;   ///< IsFailureSet's queue
  std::vector<double> counts;           ///< Shortfall's distribution of present counts
  std::vector<int> owner;               ///< [v]: index of the set being intersected
  std::vector<std::size_t> queue;       ///< walk queue
  std::uint32_t stamp = 0;

  std::uint32_t NextStamp() {
    if (++stamp == 0) {  // wrapped: clear the old stamps once
      std::fill(mark.begin(), mark.end(), 0);
      std::fill(boundary.begin(), boundary.end(), 0);
      std::fill(reached.begin(), reached.end(), 0);
      std::fill(walk.begin(), walk.end(), 0);
      stamp = 1;
    }
    return stamp;
  }
};

FailureBounds::FailureBounds(const kGraph& graph, std::uint16_t numb) : numb_(numb) {
  n_ = graph.KAO.empty() ? 0 : graph.KAO.size() - 1;
  adjacent_.assign(n_ + 1, {});
  absent_.assign(n_ + 1, 0.0);
  for (std::size_t v = 1; v <= n_; ++v) {
    absent_[v] = v - 1 < graph.PArray.size() ? 1.0 - graph.PArray[v - 1] : 0.0;
    const std::size_t from = graph.KAO[v - 1];
    const std::size_t to = std::min<std::size_t>(graph.KAO[v], graph.FO.size());
    for (std::size_t i = from; i < to; ++i) {
      const std::uint16_t w = graph.FO[i];
      if (w >= 1 && w <= n_ && w != v) adjacent_[v].push_back(w);
    }
    std::sort(adjacent_[v].begin(), adjacent_[v].end());
    adjacent_[v].erase(std::unique(adjacent_[v].begin(), adjacent_[v].end()), adjacent_[v].end());
  }
  // Lists that name an edge one way only still join both ends.
  for (std::size_t v = 1; v <= n_; ++v) {
    for (std::uint16_t w : std::vector<std::uint16_t>(adjacent_[v])) {
      auto& back = adjacent_[w];
      if (!std::binary_search(back.begin(), back.end(), static_cast<std::uint16_t>(v))) {
        back.insert(std::upper_bound(back.begin(), back.end(), v), static_cast<std::uint16_t>(v));
      }
    }
  }
}

FailureBounds::~FailureBounds() = default;

void BoundScratchDeleter::operator()(BoundScratch* scratch) const { delete scratch; }

BoundScratchPtr FailureBounds::MakeScratch() const {
  return BoundScratchPtr(new BoundScratch(*this));
}

bool FailureBounds::IsFailureSet(std::span<const std::uint16_t> terms,
                                 std::span<const std::uint16_t> set, BoundScratch& s) const {
  if (terms.empty()) return false;
  const std::uint32_t absent = s.NextStamp();
  for (std::uint16_t v : set) s.walk[v] = absent;
  for (std::uint16_t t : terms) {
    if (s.walk[t] == absent) return false;  // a terminal always works
  }
  // The first terminal's piece without the set.
  const std::uint32_t seen = s.NextStamp();
  s.walkQueue.assign(1, terms[0]);
  s.walk[terms[0]] = seen;
  std::size_t piece = 0;
  for (std::size_t head = 0; head < s.walkQueue.size(); ++head) {
    ++piece;
    for (std::uint16_t w : adjacent_[s.walkQueue[head]]) {
      if (s.walk[w] == seen || s.walk[w] == absent) continue;
      s.walk[w] = seen;
      s.walkQueue.push_back(w);
    }
  }
  std::size_t joined = 0;
  for (std::uint16_t t : terms) joined += s.walk[t] == seen ? 1 : 0;
  if (joined < terms.size()) return true;  // a terminal is cut off
  return piece - terms.size() < numb_;     // sealed in short of Numb
}

FailureBound FailureBounds::Bound(std::span<const std::uint16_t> terms, BoundScratch& s,
                                  bool single, double enough) const {
  FailureBound result;
  if (terms.empty() || n_ == 0) return result;
  std::vector<std::vector<std::uint16_t>> sets;
  for (std::uint16_t t : terms) s.terminal[t] = 1;
  // A set likely enough ends the search at once, once it is checked.
  auto settles = [&](const std::vector<std::uint16_t>& set) {
    if (enough >= 1) return false;
    double q = 1;
    for (std::uint16_t v : set) q *= absent_[v];
    q *= 1.0 - kRoundingMargin;
    if (q <= enough) return false;
    if (!IsFailureSet(terms, set, s)) return false;
    result.q = q;
    result.rests = set;
    return true;
  };
  auto finish = [&] {
    for (std::uint16_t t : terms) s.terminal[t] = 0;
    return result;
  };

  // Regions grown from each terminal, short of Numb non-terminals.
  for (std::uint16_t t : terms) {
    const std::uint32_t inside = s.NextStamp();  // mark: in the region
    const std::uint32_t edge = inside;           // boundary: on its boundary
    std::vector<std::uint16_t> rim;              // the boundary's vertices
    std::size_t nonTerminals = 0;
    auto take = [&](std::uint16_t v) {
      // Adds v and every terminal joined to it through terminals.
      std::vector<std::uint16_t> stack{v};
      s.mark[v] = inside;
      while (!stack.empty()) {
        const std::uint16_t u = stack.back();
        stack.pop_back();
        for (std::uint16_t w : adjacent_[u]) {
          if (s.mark[w] == inside) continue;
          if (s.terminal[w]) {
            s.mark[w] = inside;
            stack.push_back(w);
          } else if (s.boundary[w] != edge) {
            s.boundary[w] = edge;
            rim.push_back(w);
          }
        }
      }
      std::erase_if(rim, [&](std::uint16_t w) { return s.mark[w] == inside; });
    };
    take(t);
    while (!rim.empty()) {
      std::vector<std::uint16_t> set(rim);
      std::sort(set.begin(), set.end());
      if (settles(set)) {
        for (std::uint16_t w : rim) s.boundary[w] = 0;
        return finish();
      }
      sets.push_back(std::move(set));
      if (nonTerminals + 1 >= numb_) break;  // one more and the region holds Numb
      // The boundary vertex that brings the fewest new ones, then the lowest.
      std::uint16_t pick = 0;
      std::size_t fewest = std::numeric_limits<std::size_t>::max();
      for (std::uint16_t v : rim) {
        std::size_t fresh = 0;
        for (std::uint16_t w : adjacent_[v]) {
          fresh += s.mark[w] != inside && s.boundary[w] != edge ? 1 : 0;
        }
        if (fresh < fewest || (fresh == fewest && v < pick)) {
          fewest = fresh;
          pick = v;
        }
      }
      s.boundary[pick] = 0;
      ++nonTerminals;
      take(pick);
    }
    for (std::uint16_t w : rim) s.boundary[w] = 0;
  }
  // Minimum cuts between every pair of terminals, next to either end.
  auto capacity = boost::get(boost::edge_capacity, s.flow);
  auto residual = boost::get(boost::edge_residual_capacity, s.flow);
  auto reverse = boost::get(boost::edge_reverse, s.flow);
  for (std::uint16_t t : terms) capacity[s.split[t]] = kUncut;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    for (std::size_t j = i + 1; j < terms.size(); ++j) {
      const std::size_t a = terms[i];
      const std::size_t b = terms[j];
      const auto& near = adjacent_[a];
      if (std::binary_search(near.begin(), near.end(), static_cast<std::uint16_t>(b))) continue;
      const long cut = boost::boykov_kolmogorov_max_flow(s.flow, Out(a), In(b));
      if (cut >= kUncut) continue;  // joined through terminals alone
      // Next to a: the nodes a_out reaches through arcs with room left.
      std::uint32_t stamp = s.NextStamp();
      s.queue.assign(1, Out(a));
      s.reached[Out(a)] = stamp;
      for (std::size_t head = 0; head < s.queue.size(); ++head) {
        for (auto [e, end] = boost::out_edges(s.queue[head], s.flow); e != end; ++e) {
          const std::size_t to = boost::target(*e, s.flow);
          if (residual[*e] > 0 && s.reached[to] != stamp) {
            s.reached[to] = stamp;
            s.queue.push_back(to);
          }
        }
      }
      std::vector<std::uint16_t> nearA;
      for (std::size_t v = 1; v <= n_; ++v) {
        if (s.reached[In(v)] == stamp && s.reached[Out(v)] != stamp) {
          nearA.push_back(static_cast<std::uint16_t>(v));
        }
      }
      // Next to b: the nodes that reach b_in through arcs with room left.
      stamp = s.NextStamp();
      s.queue.assign(1, In(b));
      s.reached[In(b)] = stamp;
      for (std::size_t head = 0; head < s.queue.size(); ++head) {
        for (auto [e, end] = boost::out_edges(s.queue[head], s.flow); e != end; ++e) {
          const std::size_t from = boost::target(*e, s.flow);
          if (residual[reverse[*e]] > 0 && s.reached[from] != stamp) {
            s.reached[from] = stamp;
            s.queue.push_back(from);
          }
        }
      }
      std::vector<std::uint16_t> nearB;
      for (std::size_t v = 1; v <= n_; ++v) {
        if (s.reached[Out(v)] == stamp && s.reached[In(v)] != stamp) {
          nearB.push_back(static_cast<std::uint16_t>(v));
        }
      }
      if (settles(nearA) || settles(nearB)) {
        for (std::uint16_t t : terms) capacity[s.split[t]] = 1;
        return finish();
      }
      sets.push_back(std::move(nearA));
      sets.push_back(std::move(nearB));
    }
  }
  for (std::uint16_t t : terms) capacity[s.split[t]] = 1;
  for (std::uint16_t t : terms) s.terminal[t] = 0;

  // The checked sets, most likely first.
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  struct Scored {
    double q;
    std::size_t index;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (sets[i].empty() || !IsFailureSet(terms, sets[i], s)) continue;
    double q = 1;
    for (std::uint16_t v : sets[i]) q *= absent_[v];
    if (q > 0) scored.push_back({q, i});
  }
  // The shortfall: fewer than Numb non-terminals present in the whole graph fails the event
  // whatever the layout's piece, and with it the union with the likeliest set.
  const double shortfall = Shortfall(terms, {}, s);
  if (scored.empty()) {
    result.q = shortfall * (1.0 - kRoundingMargin);
    return result;
  }
  std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    return a.q > b.q || (a.q == b.q && a.index < b.index);
  });
  // P(A or C) = P(A) (1 - P(C | A)) + P(C), a sum of positive terms.
  const double withShortfall =
      shortfall > 0 ? scored[0].q * (1.0 - Shortfall(terms, sets[scored[0].index], s)) + shortfall
                    : scored[0].q;
  if (single || scored.size() == 1) {
    result.q = std::max(scored[0].q, withShortfall) * (1.0 - kRoundingMargin);
    result.rests = sets[scored[0].index];
    return result;
  }
  if (scored.size() > kMaxCombinedSets) scored.resize(kMaxCombinedSets);

  // de Caen: sum_i q_i / sum_j (q_j / prod over S_i and S_j of (1 - p)).
  double deCaen = 0;
  for (std::size_t i = 0; i < scored.size(); ++i) {
    for (std::uint16_t v : sets[scored[i].index]) s.owner[v] = static_cast<int>(i);
    double sum = 0;
    for (const Scored& other : scored) {
      double shared = 1;
      for (std::uint16_t v : sets[other.index]) {
        if (s.owner[v] == static_cast<int>(i)) shared *= absent_[v];
      }
      sum += other.q / shared;
    }
    deCaen += scored[i].q / sum;
  }
  for (const Scored& one : scored) {
    for (std::uint16_t v : sets[one.index]) s.owner[v] = -1;
  }
  // Disjoint sets, taken greedily: their events are independent.
  double logAll = 0;
  std::vector<std::uint16_t> disjoint;
  const std::uint32_t used = s.NextStamp();
  for (const Scored& one : scored) {
    const auto& set = sets[one.index];
    if (std::any_of(set.begin(), set.end(), [&](std::uint16_t v) { return s.mark[v] == used; })) {
      continue;
    }
    for (std::uint16_t v : set) s.mark[v] = used;
    disjoint.insert(disjoint.end(), set.begin(), set.end());
    logAll += std::log1p(-one.q);
  }
  const double independent = -std::expm1(logAll);

  std::vector<std::uint16_t> rests;
  double q = scored[0].q;
  rests = sets[scored[0].index];
  if (independent > q && independent >= deCaen) {
    q = independent;
    rests = std::move(disjoint);
  } else if (deCaen > q) {
    q = deCaen;
    rests.clear();
    for (const Scored& one : scored) {
      rests.insert(rests.end(), sets[one.index].begin(), sets[one.index].end());
    }
  }
  if (withShortfall > q) {
    q = withShortfall;
    rests = sets[scored[0].index];
  }
  std::sort(rests.begin(), rests.end());
  rests.erase(std::unique(rests.begin(), rests.end()), rests.end());
  result.q = q * (1.0 - kRoundingMargin);
  result.rests = std::move(rests);
  return result;
}

double FailureBounds::Shortfall(std::span<const std::uint16_t> terms,
                                std::span<const std::uint16_t> absent, BoundScratch& s) const {
  if (numb_ == 0) return 0;
  const std::uint32_t skip = s.NextStamp();
  for (std::uint16_t t : terms) s.walk[t] = skip;
  for (std::uint16_t v : absent) s.walk[v] = skip;
  // count[k]: probability that exactly k of the non-terminals so far are present, k < Numb.
  std::vector<double>& count = s.counts;
  count.assign(numb_, 0.0);
  count[0] = 1;
  for (std::size_t v = 1; v <= n_; ++v) {
    if (s.walk[v] == skip) continue;
    const double present = 1.0 - absent_[v];
    for (std::size_t k = numb_ - 1; k > 0; --k) {
      count[k] = count[k] * absent_[v] + count[k - 1] * present;
    }
    count[0] *= absent_[v];
  }
  double sum = 0;
  for (double c : count) sum += c;
  return std::min(sum, 1.0);
}

}  // namespace termplace
