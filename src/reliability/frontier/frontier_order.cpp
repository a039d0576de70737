#include "reliability/frontier/frontier_order.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <utility>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/cuthill_mckee_ordering.hpp>
#include <boost/graph/sloan_ordering.hpp>

namespace termplace {
namespace {

using BoostGraph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::undirectedS,
    boost::property<boost::vertex_color_t, boost::default_color_type,
                    boost::property<boost::vertex_degree_t, int,
                                    boost::property<boost::vertex_priority_t, double>>>>;

// How good an order is: its width first, then a cost that grows like the engine's work, which
// doubles or more with each further frontier vertex.
struct OrderScore {
  int width = std::numeric_limits<int>::max();
  double cost = std::numeric_limits<double>::infinity();
  bool operator<(const OrderScore& o) const {
    return width != o.width ? width < o.width : cost < o.cost;
  }
};

// Frontier size after each step of `order`.
std::vector<int> FrontierSizes(const PlainGraph& g, std::span<const std::uint32_t> order) {
  const std::size_t n = g.size();
  std::vector<std::uint32_t> pos(n);
  for (std::size_t i = 0; i < order.size(); ++i) pos[order[i]] = static_cast<std::uint32_t>(i);
  std::vector<int> delta(n + 1, 0);
  for (std::uint32_t v = 0; v < n; ++v) {
    std::uint32_t last = pos[v];
    for (std::uint32_t u : g.neighbours(v)) last = std::max(last, pos[u]);
    if (last > pos[v]) {
      ++delta[pos[v]];
      --delta[last];
    }
  }
  std::vector<int> sizes(n);
  int running = 0;
  for (std::size_t i = 0; i < n; ++i) {
    running += delta[i];
    sizes[i] = running;
  }
  return sizes;
}

OrderScore ScoreOf(const PlainGraph& g, std::span<const std::uint32_t> order) {
  OrderScore score;
  score.width = 0;
  score.cost = 0;
  for (int s : FrontierSizes(g, order)) {
    score.width = std::max(score.width, s);
    score.cost += std::ldexp(1.0, std::min(s, 1000));
  }
  return score;
}

// Greedy sweep from `first`: each step takes, among the unswept neighbours of the swept set, the
// vertex whose sweep grows the frontier least; ties go to the vertex with more swept neighbours,
// then to the one nearer the start (or, byRemaining, with fewer unswept neighbours). g is
// connected.
std::vector<std::uint32_t> GreedyOrder(const PlainGraph& g, std::uint32_t first, bool byRemaining) {
  const std::uint32_t n = static_cast<std::uint32_t>(g.size());
  std::vector<std::uint32_t> dist(n, std::numeric_limits<std::uint32_t>::max());
  std::vector<std::uint32_t> queue{first};
  dist[first] = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t u = queue[head];
    for (std::uint32_t w : g.neighbours(u)) {
      if (dist[w] == std::numeric_limits<std::uint32_t>::max()) {
        dist[w] = dist[u] + 1;
        queue.push_back(w);
      }
    }
  }

  std::vector<std::uint32_t> remaining(n);  // unswept neighbours
  for (std::uint32_t v = 0; v < n; ++v) remaining[v] = g.start[v + 1] - g.start[v];
  std::vector<char> swept(n, 0), candidate(n, 0);
  std::vector<std::uint32_t> candidates;
  std::vector<std::uint32_t> order;
  order.reserve(n);
  auto sweep = [&](std::uint32_t v) {
    swept[v] = 1;
    order.push_back(v);
    for (std::uint32_t u : g.neighbours(v)) {
      --remaining[u];
      if (!swept[u] && !candidate[u]) {
        candidate[u] = 1;
        candidates.push_back(u);
      }
    }
  };
  sweep(first);
  while (!candidates.empty()) {
    std::size_t best = 0;
    long bestKey[3] = {std::numeric_limits<long>::max(), 0, 0};
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const std::uint32_t v = candidates[c];
      long growth = remaining[v] > 0 ? 1 : 0;
      long sweptNeighbours = 0;
      for (std::uint32_t u : g.neighbours(v)) {
        if (!swept[u]) continue;
        ++sweptNeighbours;
        if (remaining[u] == 1) --growth;  // v is u's last unswept neighbour: u leaves
      }
      const long third = byRemaining ? static_cast<long>(remaining[v]) : static_cast<long>(dist[v]);
      const long key[3] = {growth, -sweptNeighbours, third};
      if (std::lexicographical_compare(key, key + 3, bestKey, bestKey + 3)) {
        best = c;
        std::copy(key, key + 3, bestKey);
      }
    }
    const std::uint32_t v = candidates[best];
    candidates[best] = candidates.back();
    candidates.pop_back();
    sweep(v);
  }
  return order;
}

// Improves `order` by swapping neighbouring positions while that shrinks the frontier between
// them: a swap of positions i and i + 1 changes only the frontier after step i, so each trial
// costs the two vertices' degrees. Passes until nothing improves (at most a few dozen).
void ImproveBySwaps(const PlainGraph& g, std::vector<std::uint32_t>& order) {
  const std::size_t n = order.size();
  if (n < 3) return;
  std::vector<std::uint32_t> inPrefix(g.size());  // neighbours among the vertices before i
  std::vector<char> swept(g.size());
  auto degree = [&](std::uint32_t v) { return g.start[v + 1] - g.start[v]; };
  // Size change of the frontier when x joins the prefix: its swept neighbours with x as their
  // last unswept neighbour leave, and x stays when it has unswept neighbours itself.
  auto growth = [&](std::uint32_t x) {
    long change = degree(x) > inPrefix[x] ? 1 : 0;
    for (std::uint32_t p : g.neighbours(x)) {
      if (swept[p] && degree(p) - inPrefix[p] == 1) --change;
    }
    return change;
  };
  for (int pass = 0; pass < 40; ++pass) {
    bool improved = false;
    std::fill(inPrefix.begin(), inPrefix.end(), 0u);
    std::fill(swept.begin(), swept.end(), 0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const std::uint32_t a = order[i];
      const std::uint32_t b = order[i + 1];
      if (growth(b) < growth(a)) {
        std::swap(order[i], order[i + 1]);
        improved = true;
      }
      const std::uint32_t x = order[i];
      swept[x] = 1;
      for (std::uint32_t w : g.neighbours(x)) ++inPrefix[w];
    }
    if (!improved) break;
  }
}

// Annealing over the order: moves one vertex to another position at most `reach` away and keeps
// the move by the Metropolis rule on the order's work, modelled as the sum over the steps of
// kGrowth^(frontier size). Moving v from position i to j changes only the frontier sizes
// between i and j, and those follow from the neighbourhoods of v and of its neighbours:
//  - later (i < j): after old step k in (i, j] the swept set loses v; v leaves the frontier
//    when it had an unswept neighbour, and every neighbour of v whose neighbours were all swept
//    joins it;
//  - earlier (i > j): after old step k in [j - 1, i - 1) the swept set gains v; v joins the
//    frontier when it has an unswept neighbour, and every swept neighbour whose only unswept
//    neighbour was v leaves it.
// So one trial costs O(reach + d^2) for degree d. The random stream is fixed (same graph, same
// order), and the work is a count of trials, never a clock.
class Annealer {
 public:
  static constexpr double kGrowth = 2.5;

  Annealer(const PlainGraph& g, std::vector<std::uint32_t> order)
      : g_(g),
        order_(std::move(order)),
        pos_(g.size()),
        f_(FrontierSizes(g, order_)),
        next_(g.size() + 1) {
    for (std::size_t i = 0; i < order_.size(); ++i) pos_[order_[i]] = static_cast<int>(i);
    power_.resize(g.size() + 2);
    for (std::size_t s = 0; s < power_.size(); ++s)
      power_[s] = std::pow(kGrowth, std::min<double>(static_cast<double>(s), 500));
    cost_ = Counted();
  }

  // `trials` moves at temperatures falling from t0 to t1 (relative to the current work); the
  // best order met is kept.
  void Run(std::uint64_t trials, double t0, double t1, int reach, std::uint64_t seed) {
    const int n = static_cast<int>(order_.size());
    if (n < 3 || trials == 0) return;
    reach = std::clamp(reach, 1, n - 1);
    std::mt19937_64 rng(seed);
    std::vector<std::uint32_t> best = order_;
    double bestCost = cost_;
    const double cool = std::pow(t1 / t0, 1.0 / static_cast<double>(trials));
    double t = t0;
    for (std::uint64_t k = 0; k < trials; ++k, t *= cool) {
      if (k % 1024 == 0) cost_ = Counted();
      const int i = static_cast<int>(rng() % static_cast<std::uint64_t>(n));
      int d = static_cast<int>(rng() % static_cast<std::uint64_t>(2 * reach)) - reach;
      if (d >= 0) ++d;
      const int j = i + d;
      if (j < 0 || j >= n) continue;
      const double delta = Trial(i, j);
      const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
      if (delta <= 0 || u < std::exp(-delta / (t * cost_))) {
        Apply(i, j, delta);
        if (cost_ < bestCost * (1 - 1e-9)) {
          // Sums of terms far apart drift: count the work again before taking it as the best.
          cost_ = Counted();
        }
        if (cost_ < bestCost * (1 - 1e-9)) {
          bestCost = cost_;
          best = order_;
        }
      }
    }
    order_ = std::move(best);
    cost_ = bestCost;
  }

  std::vector<std::uint32_t>& order() { return order_; }
  // The modelled work of order() as the moves have counted it.
  double cost() const { return cost_; }

 private:
  // The modelled work of the current frontier sizes, summed afresh.
  double Counted() const {
    double work = 0;
    for (int s : f_) work += power_[s];
    return work;
  }

  // Largest position among u's neighbours other than `skip` and u itself.
  int Last(std::uint32_t u, std::uint32_t skip) const {
    int last = pos_[u];
    for (std::uint32_t w : g_.neighbours(u)) {
      if (w != skip) last = std::max(last, pos_[w]);
    }
    return last;
  }

  // Work change of moving the vertex at i to j; the new sizes of steps lo .. hi go to next_.
  double Trial(int i, int j) {
    const std::uint32_t v = order_[static_cast<std::size_t>(i)];
    int lastOfV = -1;
    for (std::uint32_t w : g_.neighbours(v)) lastOfV = std::max(lastOfV, pos_[w]);
    double delta = 0;
    if (i < j) {
      // New size after step k - 1, k in (i, j]: old size after k, less v when it had an unswept
      // neighbour, plus v's neighbours whose neighbours were all swept by k.
      lo_ = i;
      hi_ = j - 1;
      for (int k = i + 1; k <= j; ++k) next_[k - 1] = f_[k] - (lastOfV > k ? 1 : 0);
      for (std::uint32_t u : g_.neighbours(v)) {
        for (int k = std::max(Last(u, kNoVertex), i + 1); k <= j; ++k) ++next_[k - 1];
      }
    } else {
      // New size after step k + 1, k in [j - 1, i - 1): old size after k, plus v when it has an
      // unswept neighbour, less v's swept neighbours whose last unswept neighbour was v.
      lo_ = j;
      hi_ = i - 1;
      for (int k = j - 1; k < i - 1; ++k) {
        next_[k + 1] = (k >= 0 ? f_[k] : 0) + (lastOfV > k ? 1 : 0);
      }
      for (std::uint32_t u : g_.neighbours(v)) {
        if (pos_[u] > i - 2) continue;
        for (int k = std::max(Last(u, v), j - 1); k < i - 1; ++k) --next_[k + 1];
      }
    }
    for (int k = lo_; k <= hi_; ++k) delta += power_[next_[k]] - power_[f_[k]];
    return delta;
  }

  void Apply(int i, int j, double delta) {
    if (i < j) {
      std::rotate(order_.begin() + i, order_.begin() + i + 1, order_.begin() + j + 1);
    } else {
      std::rotate(order_.begin() + j, order_.begin() + i, order_.begin() + i + 1);
    }
    for (int k = std::min(i, j); k <= std::max(i, j); ++k) pos_[order_[k]] = k;
    for (int k = lo_; k <= hi_; ++k) f_[k] = next_[k];
    cost_ += delta;
  }

  static constexpr std::uint32_t kNoVertex = std::numeric_limits<std::uint32_t>::max();
  const PlainGraph& g_;
  std::vector<std::uint32_t> order_;
  std::vector<int> pos_;
  std::vector<int> f_;
  std::vector<int> next_;
  std::vector<double> power_;
  double cost_ = 0;
  int lo_ = 0, hi_ = -1;
};

// The annealing of the narrowest candidates: how many runs (twice as many from width
// kWideAnneal, where sweeps take seconds), trials per vertex (at most kMostTrials a run), the
// first temperatures in turn (a fraction of the work; the last is a hundredth of the first),
// and the graphs it runs on: kAnnealFrom vertices or more, width at most kAnnealWidth. One run
// ends in a width that varies by two or three with its start and stream, so runs are many
// and their temperatures differ.
constexpr std::size_t kAnnealed = 3;
constexpr int kWideAnneal = 16;
constexpr std::uint64_t kTrialsPerVertex = 2000;
constexpr std::uint64_t kMostTrials = 400'000;
constexpr double kStartTemperatures[] = {0.3, 1.0, 3.0};
constexpr std::uint32_t kAnnealFrom = 16;
constexpr int kAnnealWidth = 36;

// Candidate orders of one connected graph, narrowest first; *guess is the one to take when
// none is measured.
std::vector<std::vector<std::uint32_t>> CandidateOrders(const PlainGraph& g, std::size_t* guess) {
  const std::uint32_t n = static_cast<std::uint32_t>(g.size());
  std::vector<std::vector<std::uint32_t>> candidates;
  std::vector<std::uint32_t> numbering(n);
  for (std::uint32_t v = 0; v < n; ++v) numbering[v] = v;
  candidates.push_back(numbering);
  *guess = 0;
  if (n <= 2) return candidates;

  BoostGraph bg(n);
  for (std::uint32_t u = 0; u < n; ++u) {
    for (std::uint32_t w : g.neighbours(u)) {
      if (u < w) boost::add_edge(u, w, bg);
    }
  }
  auto degree = boost::make_degree_map(bg);
  auto color = boost::get(boost::vertex_color, bg);

  std::vector<std::size_t> cm(n);
  boost::cuthill_mckee_ordering(bg, cm.begin(), color, degree);
  candidates.emplace_back(cm.begin(), cm.end());
  candidates.emplace_back(cm.rbegin(), cm.rend());

  std::size_t sloanStart = 0;
  const std::size_t sloanEnd = boost::sloan_start_end_vertices(bg, sloanStart, color, degree);
  std::vector<std::size_t> sloan(n);
  boost::sloan_ordering(bg, sloanStart, sloanEnd, sloan.begin(), color, degree,
                        boost::get(boost::vertex_priority, bg));
  candidates.emplace_back(sloan.begin(), sloan.end());

  // The greedy sweep from the ends Sloan found, from both ends of Cuthill-McKee, and from a few
  // vertices spread over the numbering.
  if (n <= 4000) {
    std::vector<std::uint32_t> starts = {
        static_cast<std::uint32_t>(sloanStart), static_cast<std::uint32_t>(sloanEnd),
        static_cast<std::uint32_t>(cm.front()), static_cast<std::uint32_t>(cm.back())};
    // A greedy sweep costs little next to one evaluation: on small graphs start from everywhere.
    const std::uint32_t spread = n <= 300 ? n : n <= 1000 ? 24 : 4;
    for (std::uint32_t k = 0; k < spread; ++k) starts.push_back(k * (n - 1) / spread);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (std::uint32_t s : starts) {
      candidates.push_back(GreedyOrder(g, s, false));
      candidates.push_back(GreedyOrder(g, s, true));
    }
  }
  // Narrowest first, but the numbering (graphs drawn row by row or along a line often come
  // numbered in a good sweep already) ahead of the others of its width. The best few are then
  // improved by swaps and sorted again.
  auto sortByScore = [&](std::vector<std::vector<std::uint32_t>>& orders) {
    std::vector<std::pair<OrderScore, std::size_t>> scored;
    for (std::size_t i = 0; i < orders.size(); ++i) {
      OrderScore score = ScoreOf(g, orders[i]);
      if (std::is_sorted(orders[i].begin(), orders[i].end())) score.cost = 0;
      scored.push_back({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::uint32_t>> sorted;
    for (const auto& entry : scored) sorted.push_back(std::move(orders[entry.second]));
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    orders.swap(sorted);
  };
  sortByScore(candidates);
  constexpr std::size_t kImproved = 8;
  if (candidates.size() > kImproved) candidates.resize(kImproved);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::vector<std::uint32_t> improved = candidates[i];
    ImproveBySwaps(g, improved);
    if (improved != candidates[i]) candidates.push_back(std::move(improved));
  }
  sortByScore(candidates);
  // The narrowest few annealed (about 0.03 s a run on 100 vertices). Left out on graphs too
  // small to need it and on those whose width is far past any sweep. The model of the work is
  // rough: on dense graphs an annealed order of the same width can hold more states. So an
  // annealed order narrower than every other candidate leads; those of the same width come
  // first but are taken only when measured cheaper than the best guess; wider ones are dropped.
  const int width = ScoreOf(g, candidates.front()).width;
  if (n >= kAnnealFrom && width <= kAnnealWidth) {
    const std::size_t runs = width >= kWideAnneal ? 2 * kAnnealed : kAnnealed;
    const std::uint64_t trials = std::min<std::uint64_t>(kTrialsPerVertex * n, kMostTrials);
    std::vector<std::vector<std::uint32_t>> annealed;
    for (std::size_t i = 0; i < runs; ++i) {
      const double t0 = kStartTemperatures[i % std::size(kStartTemperatures)];
      annealed.push_back(AnnealedOrder(g, candidates[i % std::min(kAnnealed, candidates.size())],
                                       trials, t0, 2 * width + 4, 1 + i));
    }
    sortByScore(annealed);
    std::vector<std::vector<std::uint32_t>> narrower, same;
    for (auto& order : annealed) {
      const int w = FrontierWidthOf(g, order);
      if (w < width) {
        narrower.push_back(std::move(order));
      } else if (w == width) {
        same.push_back(std::move(order));
      }
    }
    if (narrower.empty()) {
      *guess = same.size();
      narrower.swap(same);
    }
    candidates.insert(candidates.begin(), std::make_move_iterator(narrower.begin()),
                      std::make_move_iterator(narrower.end()));
  }
  return candidates;
}

// Best order of one connected graph.
std::vector<std::uint32_t> ComponentOrder(const PlainGraph& g, const OrderCost& cost) {
  std::size_t guess = 0;
  std::vector<std::vector<std::uint32_t>> candidates = CandidateOrders(g, &guess);
  if (!cost || candidates.size() == 1) return std::move(candidates[guess]);
  // Orders of equal width can differ tenfold in work: measure the narrowest few in turn; once
  // the first measurement passes the caller's budget the rest are skipped and the best guess
  // is taken.
  constexpr std::size_t kMeasured = 6;
  const int narrowest = FrontierWidthOf(g, candidates.front());
  std::size_t best = guess;
  double bestCost = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < candidates.size() && i < std::max(kMeasured, guess + 1); ++i) {
    if (FrontierWidthOf(g, candidates[i]) > narrowest) break;
    const double c = cost(g, candidates[i], bestCost);
    if (c < bestCost) {
      bestCost = c;
      best = i;
    } else if (i == 0) {
      break;
    }
  }
  return std::move(candidates[best]);
}

}  // namespace

double ModelledWork(const PlainGraph& g, std::span<const std::uint32_t> order) {
  double work = 0;
  for (int s : FrontierSizes(g, order)) {
    work += std::pow(Annealer::kGrowth, std::min<double>(static_cast<double>(s), 500));
  }
  return work;
}

std::vector<std::uint32_t> AnnealedOrder(const PlainGraph& g, std::vector<std::uint32_t> start,
                                         std::uint64_t trials, double firstTemperature, int reach,
                                         std::uint64_t seed, double* work) {
  Annealer annealer(g, std::move(start));
  annealer.Run(trials, firstTemperature, firstTemperature / 100, reach, seed);
  if (work) *work = annealer.cost();
  return std::move(annealer.order());
}

int FrontierWidthOf(const PlainGraph& g, std::span<const std::uint32_t> order) {
  int width = 0;
  for (int s : FrontierSizes(g, order)) width = std::max(width, s);
  return width;
}

std::vector<std::uint32_t> SmallFrontierOrder(const PlainGraph& g, int* width,
                                              const OrderCost& cost) {
  const std::uint32_t n = static_cast<std::uint32_t>(g.size());
  std::vector<std::uint32_t> order;
  order.reserve(n);
  std::vector<std::uint32_t> component(n, std::numeric_limits<std::uint32_t>::max());
  std::vector<std::uint32_t> members;
  std::vector<std::uint32_t> local(n);
  PlainGraph sub;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (component[root] != std::numeric_limits<std::uint32_t>::max()) continue;
    members.assign(1, root);
    component[root] = root;
    for (std::size_t head = 0; head < members.size(); ++head) {
      for (std::uint32_t w : g.neighbours(members[head])) {
        if (component[w] == std::numeric_limits<std::uint32_t>::max()) {
          component[w] = root;
          members.push_back(w);
        }
      }
    }
    std::sort(members.begin(), members.end());
    for (std::uint32_t i = 0; i < members.size(); ++i) local[members[i]] = i;
    sub.start.assign(1, 0);
    sub.adj.clear();
    for (std::uint32_t v : members) {
      for (std::uint32_t w : g.neighbours(v)) sub.adj.push_back(local[w]);
      sub.start.push_back(static_cast<std::uint32_t>(sub.adj.size()));
    }
    for (std::uint32_t i : ComponentOrder(sub, cost)) order.push_back(members[i]);
  }
  if (width) *width = FrontierWidthOf(g, order);
  return order;
}

}  // namespace termplace
