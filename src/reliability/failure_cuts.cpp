#include "reliability/failure_cuts.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_set>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>

#include "reliability/sample_stream.h"
#include "reliability/sampling_problem.h"

namespace termplace {
namespace {

// Hash word of a vertex; a set's hash is the sum over its members, so it follows additions and
// removals in O(1).
std::uint64_t VertexWord(std::uint32_t v) { return MixBits(v + 0x5bd1e995ULL); }

// Hash of a set of vertices: the sum of its members' words.
std::uint64_t SetHash(const std::vector<std::uint32_t>& vertices) {
  std::uint64_t hash = 0;
  for (std::uint32_t v : vertices) hash += VertexWord(v);
  return hash;
}

// The ways of failing listed so far, told apart by their vertex sets (increasing); the hash
// only finds the sets to compare with, so two sets whose hashes collide both stay listed.
class KnownCuts {
 public:
  bool Contains(const std::vector<std::uint32_t>& vertices) const {
    const auto [begin, end] = sets_.equal_range(SetHash(vertices));
    for (auto it = begin; it != end; ++it) {
      if (it->second == vertices) return true;
    }
    return false;
  }
  // Remembers `vertices`; false when they were known already.
  bool Insert(const std::vector<std::uint32_t>& vertices) {
    if (Contains(vertices)) return false;
    sets_.emplace(SetHash(vertices), vertices);
    return true;
  }

 private:
  std::unordered_multimap<std::uint64_t, std::vector<std::uint32_t>> sets_;
};

// Vertices far from the terminals that separators are sought against, for pieces cut off with
// too few non-terminals.
constexpr int kFarVertices = 4;

// Ways in which each cut read off a failing probe is made minimal.
constexpr std::uint64_t kProbeOrders = 4;
// Cuts of more vertices are made minimal one way only: each way costs a search per vertex.
constexpr std::size_t kProbeOrderedSize = 16;

// Enumerates connected vertex sets S around the terminals, each exactly once, keeping the
// boundary of S (vertices outside S joined with it) as counts updated on every step.
//
// A set is grown from its lowest-numbered terminal r, with the terminals below r forbidden. The
// classic scheme makes each set appear once: at each level, the candidates (boundary vertices
// not forbidden) are taken one by one; a taken candidate is added for the deeper levels and
// then forbidden for its later siblings.
//
// `Graph` is the piece (a SamplingProblem) or one terminal vertex's view of the whole graph
// (RootView), which asks for every set's boundary.
template <class Graph>
class CutEnumerator {
 public:
  CutEnumerator(const Graph& problem, const CutSearchLimits& limits)
      : problem_(problem),
        limits_(limits),
        touch_(problem.Size(), 0),
        inSet_(problem.Size(), 0),
        forbidden_(problem.Size(), 0) {
    for (std::uint32_t v = 0; v < problem.Size(); ++v) {
      const double p = problem.Probability(v);
      logAbsent_.push_back(p >= 1.0 ? 0.0 : std::log1p(-p));
    }
  }

  // Every set grown from terminal `root` of at most `depth` vertices, cuts taken from those of
  // exactly `depth`. Terminals below `root` are forbidden: sets holding them grow from them.
  void Run(std::uint32_t root, std::uint32_t depth) {
    depth_ = depth;
    reachedDepth_ = false;
    for (std::uint32_t v = 0; v < root; ++v) forbidden_[v] = problem_.IsTerminal(v) ? 1 : 0;
    Add(root);
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t y : problem_.Adjacent(root)) {
      if (!forbidden_[y]) candidates.push_back(y);
    }
    Grow(candidates);
    Remove(root);
    std::fill(forbidden_.begin(), forbidden_.end(), 0);
  }

  // Allows `sets` more sets to be examined from now on.
  void Allow(std::uint64_t sets) { limit_ = examined_ + sets; }
  bool Exhausted() const { return examined_ >= limit_; }
  bool GrewToDepth() const { return reachedDepth_; }

  // The cuts found, likeliest first; their vertex sets go into *known.
  std::vector<FailureCut> TakeCuts(KnownCuts* known) {
    std::vector<FailureCut> cuts = std::move(cuts_);
    std::stable_sort(cuts.begin(), cuts.end(), [](const FailureCut& a, const FailureCut& b) {
      return a.probability > b.probability;
    });
    *known = std::move(seenCuts_);
    return cuts;
  }

  // The sets whose boundaries were kept, with those boundaries, in the order found.
  std::vector<CutSearchCache::Region> TakeRegions() {
    std::vector<CutSearchCache::Region> regions(cuts_.size());
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
      regions[i].members = std::move(recorded_[i]);
      regions[i].boundary = std::move(cuts_[i].vertices);
    }
    return regions;
  }

 private:
  void Grow(std::vector<std::uint32_t>& candidates) {
    ++examined_;
    if (members_.size() == depth_) {
      reachedDepth_ = true;
      Record();
      return;
    }
    std::vector<std::uint32_t> taken;
    for (std::size_t i = 0; i < candidates.size() && examined_ < limit_; ++i) {
      const std::uint32_t x = candidates[i];
      Add(x);
      // Candidates of the deeper level: the later ones of this level, and the new neighbours of
      // x that are neither in the set, nor forbidden, nor candidates already.
      std::vector<std::uint32_t> next(candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      candidates.end());
      for (std::uint32_t y : problem_.Adjacent(x)) {
        if (inSet_[y] || forbidden_[y] || touch_[y] != 1) continue;  // touched before: known
        next.push_back(y);
      }
      Grow(next);
      Remove(x);
      forbidden_[x] = 1;
      taken.push_back(x);
    }
    for (std::uint32_t x : taken) forbidden_[x] = 0;
  }

  void Add(std::uint32_t x) {
    if (touch_[x] > 0) LeaveBoundary(x);
    inSet_[x] = 1;
    members_.push_back(x);
    if (problem_.IsTerminal(x)) {
      ++terminals_;
    } else {
      ++others_;
    }
    for (std::uint32_t y : problem_.Adjacent(x)) {
      if (touch_[y]++ == 0 && !inSet_[y]) EnterBoundary(y);
    }
  }

  void Remove(std::uint32_t x) {
    for (std::uint32_t y : problem_.Adjacent(x)) {
      if (--touch_[y] == 0 && !inSet_[y]) LeaveBoundary(y);
    }
    members_.pop_back();
    inSet_[x] = 0;
    if (problem_.IsTerminal(x)) {
      --terminals_;
    } else {
      --others_;
    }
    if (touch_[x] > 0) EnterBoundary(x);
  }

  void EnterBoundary(std::uint32_t y) {
    logProbability_ += logAbsent_[y];
    if (problem_.Probability(y) >= 1.0) ++neverAbsent_;
    ++boundarySize_;
  }

  void LeaveBoundary(std::uint32_t y) {
    logProbability_ -= logAbsent_[y];
    if (problem_.Probability(y) >= 1.0) --neverAbsent_;
    --boundarySize_;
  }

  // Keeps the boundary of the current set when its absence alone breaks the event: the set holds
  // a terminal, and it misses the first terminal, or a terminal, or Numb non-terminals.
  void Record() {
    if (neverAbsent_ > 0 || boundarySize_ == 0) return;
    // Far less likely than the likeliest cut so far: it would be dropped anyway.
    if (logProbability_ < bestLog_ + logMinRelative_) return;
    const bool hasFirst = inSet_[problem_.FirstTerminal()] != 0;
    if (hasFirst && terminals_ == problem_.TerminalCount() && others_ >= problem_.Numb()) return;
    FailureCut cut;
    for (std::uint32_t v : members_) {
      for (std::uint32_t y : problem_.Adjacent(v)) {
        if (!inSet_[y]) cut.vertices.push_back(y);
      }
    }
    std::sort(cut.vertices.begin(), cut.vertices.end());
    cut.vertices.erase(std::unique(cut.vertices.begin(), cut.vertices.end()), cut.vertices.end());
    if (!seenCuts_.Insert(cut.vertices)) return;
    cut.probability = 1.0;
    for (std::uint32_t y : cut.vertices) cut.probability *= 1.0 - problem_.Probability(y);
    cuts_.push_back(std::move(cut));
    recorded_.push_back(members_);
    std::sort(recorded_.back().begin(), recorded_.back().end());
    bestLog_ = std::max(bestLog_, logProbability_);
  }

  const Graph& problem_;
  const CutSearchLimits& limits_;
  std::vector<double> logAbsent_;
  std::vector<std::uint32_t> touch_;     // members of the set joined with each vertex
  std::vector<std::uint8_t> inSet_;
  std::vector<std::uint8_t> forbidden_;
  std::vector<std::uint32_t> members_;
  std::uint32_t depth_ = 0;
  std::uint32_t terminals_ = 0;
  std::uint32_t others_ = 0;
  std::uint32_t boundarySize_ = 0;
  std::uint32_t neverAbsent_ = 0;       // boundary vertices that are never absent
  double logProbability_ = 0;
  double bestLog_ = -HUGE_VAL;
  double logMinRelative_ = std::log(limits_.minRelative);
  std::uint64_t examined_ = 0;
  std::uint64_t limit_ = 0;
  bool reachedDepth_ = false;
  KnownCuts seenCuts_;
  std::vector<FailureCut> cuts_;
  std::vector<std::vector<std::uint32_t>> recorded_;  // the set of each cut, increasing
};

// One root vertex's view of the graph of possible vertices, in graph vertex numbers, for the set
// search shared by the layouts: the root is the only terminal, and no set holds the event (its
// Numb is out of reach), so every set's boundary is kept; each layout sorts them out.
struct RootView {
  const CutSearchCache& cache;
  std::uint32_t root;
  std::uint32_t Size() const { return cache.VertexCount() + 1; }
  const std::vector<std::uint32_t>& Adjacent(std::uint32_t v) const { return cache.Adjacent(v); }
  double Probability(std::uint32_t v) const { return v == root ? 1.0 : cache.Presence(v); }
  bool IsTerminal(std::uint32_t v) const { return v == root; }
  std::uint32_t FirstTerminal() const { return root; }
  std::uint32_t TerminalCount() const { return 1; }
  std::uint32_t Numb() const { return UINT32_MAX; }
};

// Probability below which a region's shortfall is not looked for.
constexpr double kShortfallFloor = 1e-9;

// How many drawn non-terminals beyond Numb a region may hold and still fall short of Numb with
// probability kShortfallFloor, every one absent with the largest absence probability q: the
// smallest x with P(Binomial(Numb + x, q) > x) below it, at most `cap`. Cost O(cap * Numb).
std::uint32_t ShortfallReach(const SamplingProblem& problem, std::uint32_t cap) {
  double q = 0;
  for (std::uint32_t v : problem.Drawn()) q = std::max(q, 1.0 - problem.Probability(v));
  if (problem.Numb() == 0 || !(q > 0)) return 0;
  if (q >= 1.0) return cap;
  const double logQ = std::log(q);
  const double logP = std::log1p(-q);
  for (std::uint32_t x = 0; x < cap; ++x) {
    const std::uint32_t n = problem.Numb() + x;
    double tail = 0;
    for (std::uint32_t k = x + 1; k <= n; ++k) {
      tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                       k * logQ + (n - k) * logP);
    }
    if (tail < kShortfallFloor) return x;
  }
  return cap;
}

// The way of failing of the region `members` (piece vertices holding every terminal, one
// connected piece of the piece without `boundary`, whose vertices are all drawn): the boundary
// absent and the region short of Numb non-terminals. A cut when the region is short whatever its
// states; false when it can never be short.
bool MakeShortfall(const SamplingProblem& problem, const std::vector<std::uint32_t>& members,
                   std::vector<std::uint32_t> boundary, FailureCut* out) {
  std::uint32_t certain = 0;
  std::vector<std::uint32_t> region;
  for (std::uint32_t v : members) {
    if (problem.IsTerminal(v)) continue;
    if (problem.Probability(v) >= 1.0) {
      ++certain;
    } else {
      region.push_back(v);
    }
  }
  if (certain >= problem.Numb()) return false;
  *out = FailureCut{};
  out->probability = 1.0;
  for (std::uint32_t y : boundary) out->probability *= 1.0 - problem.Probability(y);
  out->absence = out->probability;
  std::sort(boundary.begin(), boundary.end());
  out->vertices = std::move(boundary);
  const std::uint32_t below = problem.Numb() - certain;
  if (region.size() < below) return true;
  std::sort(region.begin(), region.end());
  std::vector<double> table;
  ShortfallTable(problem, region, below, &table);
  double shortfall = 0;
  for (std::uint32_t j = 0; j < below; ++j) shortfall += table[j];
  out->probability *= std::min(1.0, shortfall);
  out->region = std::move(region);
  out->below = below;
  return out->probability > 0;
}

// Adds `cut` when it is new and its absence alone breaks the event (checked unless `breaks` says
// it is known to). When the event holds with it absent, its absence seals the first terminal's
// region with every terminal inside, and that region's shortfall is added instead when the
// region holds at most `shortLimit` non-terminals (see ShortfallReach).
void AddIfCut(const SamplingProblem& problem, FailureCut cut, std::vector<FailureCut>* cuts,
              KnownCuts* known, bool breaks,
              std::uint32_t shortLimit = 0) {
  std::sort(cut.vertices.begin(), cut.vertices.end());
  if (cut.vertices.empty() || !known->Insert(cut.vertices)) return;
  if (breaks) {
    cuts->push_back(std::move(cut));
    return;
  }
  // Buffers kept between calls: a search checks thousands of separators of one piece.
  thread_local std::vector<std::uint8_t> present;
  thread_local std::vector<std::uint32_t> queue;
  thread_local std::vector<std::uint32_t> seen;
  thread_local std::uint32_t stamp = 0;
  present.assign(problem.Size(), 1);
  if (queue.size() < problem.Size()) queue.resize(problem.Size());
  if (seen.size() < problem.Size() || ++stamp == 0) {
    seen.assign(std::max<std::size_t>(seen.size(), problem.Size()), 0);
    stamp = 1;
  }
  for (std::uint32_t v : cut.vertices) present[v] = 0;
  if (!problem.Holds(present.data(), queue.data(), seen.data(), stamp)) {
    cuts->push_back(std::move(cut));
    return;
  }
  if (problem.Numb() == 0) return;
  // The first terminal's region: what it reaches either way without the cut. The event's search
  // reached every terminal inside it.
  std::vector<std::uint32_t> members{problem.FirstTerminal()};
  present[problem.FirstTerminal()] = 0;
  std::uint32_t others = 0;
  for (std::size_t head = 0; head < members.size(); ++head) {
    for (std::uint32_t y : problem.Adjacent(members[head])) {
      if (!present[y]) continue;
      present[y] = 0;
      members.push_back(y);
      if (!problem.IsTerminal(y) && ++others > shortLimit) return;
    }
  }
  FailureCut shortfall;
  if (MakeShortfall(problem, members, std::move(cut.vertices), &shortfall)) {
    cuts->push_back(std::move(shortfall));
  }
}

// The likeliest vertex cuts between the first terminal and each other terminal, wherever they
// lie: minimum cuts of a flow network in which each vertex is an arc of capacity -log q (q its
// absence probability; terminals and certain vertices cannot be cut) and each joining an arc
// without limit. Each maximum flow gives two minimum cuts, the one nearest the source and the
// one nearest the sink; then, within a budget of flows, the search goes on with one more cut
// vertex made uncuttable at a time (breadth first), which brings up the next likeliest cuts.
// These catch bottlenecks between large sets, which the set search does not reach. Returns the
// cuts between `source` and `sink` in the order found; `adjacent(v)` lists v's neighbours and
// weight[v] is -log q, or kUnlimitedWeight for a vertex that cannot be cut.
constexpr double kUnlimitedWeight = 1e12;

template <class Adjacent>
std::vector<std::vector<std::uint32_t>> FindBottlenecks(const Adjacent& adjacent,
                                                        const std::vector<double>& weight,
                                                        std::uint32_t source, std::uint32_t sink,
                                                        std::uint32_t flowsPerPair) {
  using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
  using FlowGraph = boost::adjacency_list<
      boost::vecS, boost::vecS, boost::directedS, boost::no_property,
      boost::property<boost::edge_capacity_t, double,
                      boost::property<boost::edge_residual_capacity_t, double,
                                      boost::property<boost::edge_reverse_t,
                                                      Traits::edge_descriptor>>>>;
  const auto size = static_cast<std::uint32_t>(weight.size());
  constexpr double kUnlimited = kUnlimitedWeight;
  // The cut between the side marked in `side` and the rest: vertex v (entering the network at
  // 2v, leaving at 2v + 1) is cut when its arc crosses.
  auto cutOf = [&](const std::vector<std::uint8_t>& side, bool sourceSide) {
    std::vector<std::uint32_t> cut;
    for (std::uint32_t v = 0; v < size; ++v) {
      const bool crosses = sourceSide ? side[2 * v] && !side[2 * v + 1]
                                      : !side[2 * v] && side[2 * v + 1];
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
      for (std::uint32_t y : adjacent(v)) arc(2 * v + 1, 2 * y, kUnlimited);
    }
    const double flow = boost::push_relabel_max_flow(g, 2 * source + 1, 2 * sink);
    if (!(flow < kUnlimited / 2)) return false;
    // Forward from the source and backward from the sink through arcs with residual capacity.
    std::vector<std::vector<std::uint32_t>> into(2 * size);
    for (auto [it, end] = boost::edges(g); it != end; ++it) {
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
  std::unordered_set<std::uint64_t> tried{0};
  for (std::size_t k = 0; k < pending.size() && k < flowsPerPair; ++k) {
    std::vector<double> w = weight;
    for (std::uint32_t v : pending[k]) w[v] = kUnlimited;
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    if (!solve(w, &a, &b)) continue;
    for (const std::vector<std::uint32_t>* cut : {&a, &b}) {
      for (std::uint32_t v : *cut) {
        std::vector<std::uint32_t> next = pending[k];
        next.push_back(v);
        std::uint64_t hash = 0;
        for (std::uint32_t x : next) hash += VertexWord(x);
        if (tried.insert(hash).second) pending.push_back(std::move(next));
      }
    }
    found.push_back(std::move(a));
    found.push_back(std::move(b));
  }
  return found;
}

// Minimal vertex separators between vertices a and b, likeliest first, by the classic generation
// of all minimal separators: from a separator S and a vertex x of S, the next one is the set of
// vertices next to b's piece once S and x's neighbours are removed. Each separator costs one
// search per vertex; `budget` separators are expanded at most, and none far less likely than the
// likeliest. Returns the separators expanded, in order. `adjacent(v)` lists v's neighbours and
// logAbsent[v] is the log of v's absence probability (0 for a vertex that is never absent, which
// a separator then holds for free). These cover the many cuts of similar probability between
// large sets that one minimum cut per flow leaves out.
template <class Adjacent>
std::vector<std::vector<std::uint32_t>> FindSeparators(const Adjacent& adjacent,
                                                       const std::vector<double>& logAbsent,
                                                       std::uint32_t a, std::uint32_t b,
                                                       std::uint32_t budget, std::uint64_t work,
                                                       double minRelative) {
  std::vector<std::vector<std::uint32_t>> expandedList;
  const auto size = static_cast<std::uint32_t>(logAbsent.size());
  std::uint64_t visits = 0;  // neighbour-list entries read by the searches
  std::vector<std::uint32_t> blocked(size, 0);  // stamp: removed in the current search
  std::vector<std::uint32_t> reached(size, 0);  // stamp: in b's piece
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> stack;
  // The vertices next to the piece of `from` once the vertices stamped in `blocked` are removed.
  auto neighbourhoodOfPiece = [&](std::uint32_t from) {
    std::vector<std::uint32_t> border;
    reached[from] = stamp;
    stack.assign(1, from);
    while (!stack.empty()) {
      const std::uint32_t u = stack.back();
      stack.pop_back();
      visits += adjacent(u).size();
      for (std::uint32_t y : adjacent(u)) {
        if (reached[y] == stamp) continue;
        reached[y] = stamp;
        if (blocked[y] == stamp) {
          border.push_back(y);
        } else {
          stack.push_back(y);
        }
      }
    }
    std::sort(border.begin(), border.end());
    return border;
  };
  auto logProbability = [&](const std::vector<std::uint32_t>& set) {
    double sum = 0;
    for (std::uint32_t v : set) sum += logAbsent[v];
    return sum;
  };
  using Entry = std::pair<double, std::uint32_t>;
  std::priority_queue<Entry> open;
  std::vector<std::vector<std::uint32_t>> separators;
  std::unordered_set<std::uint64_t> seen;
  double best = -HUGE_VAL;
  auto offer = [&](std::vector<std::uint32_t> separator) {
    if (separator.empty()) return;
    if (std::binary_search(separator.begin(), separator.end(), a) ||
        std::binary_search(separator.begin(), separator.end(), b)) {
      return;
    }
    std::uint64_t hash = 0;
    for (std::uint32_t v : separator) hash += VertexWord(v);
    if (!seen.insert(hash).second) return;
    const double logP = logProbability(separator);
    if (logP < best + std::log(minRelative)) return;
    best = std::max(best, logP);
    open.emplace(logP, static_cast<std::uint32_t>(separators.size()));
    separators.push_back(std::move(separator));
  };
  // The two separators next to a and next to b.
  for (const auto& [near, far] : {std::pair{a, b}, std::pair{b, a}}) {
    ++stamp;
    blocked[near] = stamp;
    for (std::uint32_t y : adjacent(near)) {
      if (y == far) return expandedList;  // a and b are joined directly: nothing separates them
      blocked[y] = stamp;
    }
    std::vector<std::uint32_t> border = neighbourhoodOfPiece(far);
    border.erase(std::remove(border.begin(), border.end(), near), border.end());
    offer(std::move(border));
  }
  for (std::uint32_t expanded = 0; expanded < budget && visits < work && !open.empty();
       ++expanded) {
    const std::uint32_t index = open.top().second;
    open.pop();
    const std::vector<std::uint32_t> separator = separators[index];
    expandedList.push_back(separator);
    for (std::uint32_t x : separator) {
      ++stamp;
      bool touchesB = false;
      for (std::uint32_t v : separator) blocked[v] = stamp;
      for (std::uint32_t y : adjacent(x)) {
        touchesB = touchesB || y == b;
        blocked[y] = stamp;
      }
      if (touchesB) continue;
      std::vector<std::uint32_t> next = neighbourhoodOfPiece(b);
      offer(std::move(next));
    }
  }
  return expandedList;
}

// Adds the separators between a and b whose vertices are all drawn, those between two terminals
// without a check (their absence cuts b off from a), the others when their absence alone breaks
// the event.
void AddSeparatorCuts(const SamplingProblem& problem,
                      const std::vector<std::vector<std::uint32_t>>& separators, bool terminals,
                      std::uint32_t shortLimit, std::vector<FailureCut>* cuts,
                      KnownCuts* known) {
  for (const std::vector<std::uint32_t>& separator : separators) {
    FailureCut cut;
    cut.vertices = separator;
    cut.probability = 1.0;
    bool cuttable = true;
    for (std::uint32_t v : separator) {
      const double p = problem.Probability(v);
      cuttable = cuttable && p < 1.0;
      cut.probability *= 1.0 - p;
    }
    if (cuttable) AddIfCut(problem, std::move(cut), cuts, known, terminals, shortLimit);
  }
}

// Connected regions grown from `root` by a beam search, likeliest boundary first: at each size
// the `width` regions with the likeliest boundaries are kept and grown by each of their boundary
// vertices in turn. This reaches a terminal's pocket of ten or more vertices sealed by a few,
// far past the sizes the exhaustive set search affords on a dense piece. Returns the regions
// kept at each size whose boundary can be absent (logAbsent above -inf on all of it).
// `adjacent(v)` lists v's neighbours, increasing; `seen` holds the hashes of regions already
// grown (shared by the roots of one search).
template <class Adjacent>
std::vector<CutSearchCache::Region> GrowRegions(const Adjacent& adjacent,
                                                const std::vector<double>& logAbsent,
                                                std::uint32_t root, std::uint32_t width,
                                                std::uint32_t depth,
                                                std::unordered_set<std::uint64_t>* seen) {
  const auto size = static_cast<std::uint32_t>(logAbsent.size());
  struct Grown {
    std::vector<std::uint32_t> members;   // increasing
    std::vector<std::uint32_t> boundary;  // increasing
    double logProbability = 0;            // of the boundary all absent
    std::uint64_t hash = 0;               // sum of the members' words
  };
  std::vector<CutSearchCache::Region> found;
  std::vector<std::uint32_t> mark(size, 0);
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> added;
  std::vector<Grown> beam(1);
  Grown& start = beam[0];
  start.members = {root};
  start.boundary = adjacent(root);
  for (std::uint32_t y : start.boundary) start.logProbability += logAbsent[y];
  start.hash = VertexWord(root);
  // A way to grow a region of the beam by one boundary vertex; only the kept ones are built.
  struct Candidate {
    std::uint32_t parent = 0;  // in the beam
    std::uint32_t added = 0;   // the vertex taken in
    double logProbability = 0;
  };
  std::vector<Candidate> candidates;
  for (std::uint32_t step = 1; step < depth && !beam.empty(); ++step) {
    candidates.clear();
    for (std::uint32_t b = 0; b < beam.size(); ++b) {
      const Grown& r = beam[b];
      // Members and boundary marked: a vertex y joins the boundary when it is neither.
      ++stamp;
      for (std::uint32_t v : r.members) mark[v] = stamp;
      for (std::uint32_t v : r.boundary) mark[v] = stamp;
      for (std::uint32_t y : r.boundary) {
        if (!seen->insert(r.hash + VertexWord(y)).second) continue;
        double logProbability = r.logProbability - logAbsent[y];
        std::size_t joining = 0;
        for (std::uint32_t x : adjacent(y)) {
          if (mark[x] == stamp) continue;
          logProbability += logAbsent[x];
          ++joining;
        }
        if (r.boundary.size() == 1 && joining == 0) continue;  // nothing left around it
        candidates.push_back({b, y, logProbability});
      }
    }
    const std::size_t kept = std::min<std::size_t>(width, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                      candidates.end(), [](const Candidate& x, const Candidate& y) {
                        return x.logProbability > y.logProbability;
                      });
    std::vector<Grown> grown(kept);
    for (std::size_t k = 0; k < kept; ++k) {
      const Candidate& c = candidates[k];
      const Grown& r = beam[c.parent];
      Grown& next = grown[k];
      ++stamp;
      for (std::uint32_t v : r.members) mark[v] = stamp;
      for (std::uint32_t v : r.boundary) mark[v] = stamp;
      next.members = r.members;
      next.members.insert(std::upper_bound(next.members.begin(), next.members.end(), c.added),
                          c.added);
      next.hash = r.hash + VertexWord(c.added);
      added.clear();
      for (std::uint32_t x : adjacent(c.added)) {
        if (mark[x] != stamp) added.push_back(x);
      }
      next.logProbability = c.logProbability;
      next.boundary.reserve(r.boundary.size() + added.size());
      std::merge(r.boundary.begin(), r.boundary.end(), added.begin(), added.end(),
                 std::back_inserter(next.boundary));
      next.boundary.erase(std::find(next.boundary.begin(), next.boundary.end(), c.added));
      if (next.logProbability > -HUGE_VAL) found.push_back({next.members, next.boundary});
    }
    beam = std::move(grown);
  }
  return found;
}

// Adds the boundary of each region (piece vertices) whose absence alone breaks the event: all of
// it drawn, and the region misses the first terminal, or holds it without every terminal or
// without Numb non-terminals. With the boundary absent the first terminal's piece lies inside
// the region when the region holds it, and outside otherwise, away from the region's terminals.
void AddRegionBoundaries(const SamplingProblem& problem,
                         const std::vector<CutSearchCache::Region>& regions,
                         std::vector<FailureCut>* cuts, KnownCuts* known) {
  for (const CutSearchCache::Region& r : regions) {
    std::uint32_t terminals = 0;
    bool hasFirst = false;
    for (std::uint32_t v : r.members) {
      terminals += problem.IsTerminal(v) ? 1 : 0;
      hasFirst = hasFirst || v == problem.FirstTerminal();
    }
    const std::uint32_t others = static_cast<std::uint32_t>(r.members.size()) - terminals;
    if (terminals == 0) continue;  // grown around a vertex that is no terminal here
    bool drawn = true;
    for (std::uint32_t y : r.boundary) drawn = drawn && problem.Probability(y) < 1.0;
    if (!drawn) continue;
    if (hasFirst && terminals == problem.TerminalCount() && others >= problem.Numb()) {
      // The whole event inside: it fails when the region falls short.
      FailureCut shortfall;
      if (!known->Contains(r.boundary) &&
          MakeShortfall(problem, r.members, r.boundary, &shortfall)) {
        known->Insert(r.boundary);
        cuts->push_back(std::move(shortfall));
      }
      continue;
    }
    FailureCut cut;
    cut.vertices = r.boundary;
    cut.probability = 1.0;
    for (std::uint32_t y : r.boundary) cut.probability *= 1.0 - problem.Probability(y);
    AddIfCut(problem, std::move(cut), cuts, known, true);
  }
}

// Cuts read off failing samples drawn with every vertex likelier absent. A failing probe leaves
// the first terminal's piece (through present vertices, along the lists as the event's search
// follows them) missing a terminal or short of Numb non-terminals; the absent vertices it reaches
// form a cut, and so do the absent vertices around each terminal it misses. Each new cut is made
// minimal by giving back its vertices one by one, the likeliest present first, wherever the
// event still fails without them. The absence probability q of each drawn vertex becomes
// min(max(q, 1/2), m q) for m = 2, 4, 8, ...: the mildest bias that fails shows the ways of
// failing closest to the real ones.
// Probe keys apart from the estimate's own samples.
std::uint64_t ProbeSeed(std::uint64_t seed) { return MixBits(seed ^ 0x3c6ef372fe94f82bULL); }

// The presence threshold of a vertex of presence probability p at probe bias m.
std::uint64_t ProbeThreshold(double p, double m) {
  const double q = 1.0 - p;
  return PresenceThreshold(1.0 - std::min(std::max(q, 0.5), m * q));
}

// With `cache`, whether probes fail is read off the graph's shared probe states: the pieces of
// each probe's present vertices, which the terminals (present whatever their draw) join.
void AddProbedCuts(const SamplingProblem& problem, const CutSearchLimits& limits,
                   std::uint64_t seed, std::vector<FailureCut>* cuts,
                   KnownCuts* known, const CutSearchCache* cache) {
  const std::uint32_t size = problem.Size();
  const std::vector<std::uint32_t>& drawn = problem.Drawn();
  if (drawn.empty() || limits.probeSamples == 0) return;
  const std::uint64_t probeSeed = ProbeSeed(seed);
  std::vector<std::uint8_t> present = problem.FixedPresence();
  std::vector<std::uint32_t> queue(size);
  std::vector<std::uint32_t> seen(size, 0);
  std::uint32_t stamp = 0;
  auto nextStamp = [&]() {
    if (++stamp == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      stamp = 1;
    }
    return stamp;
  };
  std::unordered_set<std::uint64_t> tried;
  std::vector<std::uint8_t> trial(size, 1);
  // The vertices reached from the first terminal through vertices present in `trial`, along the
  // lists as the event's search follows them, and what they count.
  struct Reach {
    std::uint32_t terminals = 0;
    std::uint32_t others = 0;
  };
  Reach reach;
  std::vector<std::uint8_t> reached(size, 0);
  std::vector<std::uint32_t> grown;  // vertices the last Extend reached
  std::vector<std::uint32_t> pending;
  // Adds `from` (present and listed by the reach, or the first terminal) and what it reaches to
  // the reach; true as soon as the event holds.
  auto Extend = [&](std::uint32_t from) {
    auto add = [&](std::uint32_t x) {
      reached[x] = 1;
      grown.push_back(x);
      pending.push_back(x);
      if (problem.IsTerminal(x)) {
        ++reach.terminals;
      } else {
        ++reach.others;
      }
      return reach.terminals >= problem.TerminalCount() && reach.others >= problem.Numb();
    };
    pending.clear();
    if (add(from)) return true;
    while (!pending.empty()) {
      const std::uint32_t u = pending.back();
      pending.pop_back();
      for (const std::uint32_t* it = problem.OutBegin(u); it != problem.OutEnd(u); ++it) {
        if (reached[*it] || !trial[*it]) continue;
        if (add(*it)) return true;
      }
    }
    return false;
  };
  // Makes `cut` minimal in kProbeOrders ways and adds each result when new. Its vertices are
  // given back the likeliest present first; among equally likely ones in orders that differ from
  // one way to the next: one greedy order alone keeps only the cuts of vertices it tries last.
  auto offer = [&](std::vector<std::uint32_t> cut) {
    if (cut.empty()) return;
    std::uint64_t hash = 0;
    for (std::uint32_t v : cut) hash += VertexWord(v);
    if (!tried.insert(hash).second) return;
    const std::uint64_t ways = cut.size() <= kProbeOrderedSize ? kProbeOrders : 1;
    for (std::uint64_t way = 0; way < ways; ++way) {
      std::sort(cut.begin(), cut.end(), [&](std::uint32_t a, std::uint32_t b) {
        const double pa = problem.Probability(a);
        const double pb = problem.Probability(b);
        if (pa != pb) return pa > pb;
        return MixBits(VertexWord(a) + way) < MixBits(VertexWord(b) + way);
      });
      std::fill(trial.begin(), trial.end(), 1);
      for (std::uint32_t v : cut) trial[v] = 0;
      // The first terminal's reach is found once and grown as vertices are given back, rather
      // than searched afresh for each: a vertex given back changes it only when the reach lists
      // it, and a growth that makes the event hold is undone.
      std::fill(reached.begin(), reached.end(), 0);
      reach = Reach{};
      grown.clear();
      if (Extend(problem.FirstTerminal())) return;
      FailureCut minimal;
      minimal.probability = 1.0;
      for (std::uint32_t v : cut) {
        trial[v] = 1;
        bool joined = false;
        for (std::uint32_t u : problem.Adjacent(v)) {
          if (!reached[u]) continue;
          joined = joined || std::find(problem.OutBegin(u), problem.OutEnd(u), v) !=
                                 problem.OutEnd(u);
          if (joined) break;
        }
        if (!joined) continue;  // the reach and the event stay as they were: still failing
        const Reach before = reach;
        grown.clear();
        if (!Extend(v)) continue;
        for (std::uint32_t x : grown) reached[x] = 0;
        reach = before;
        trial[v] = 0;
        minimal.vertices.push_back(v);
        minimal.probability *= 1.0 - problem.Probability(v);
      }
      // The event fails with exactly these vertices absent: each step above kept it failing.
      AddIfCut(problem, std::move(minimal), cuts, known, true);
    }
  };
  // The present vertices reached from `from` (along the lists, or either way when `lists` is
  // false) and the absent ones next to them.
  std::vector<std::uint32_t> piece;
  std::vector<std::uint32_t> border;
  auto explore = [&](std::uint32_t from, bool lists) {
    piece.assign(1, from);
    border.clear();
    const std::uint32_t mark = nextStamp();
    seen[from] = mark;
    for (std::size_t head = 0; head < piece.size(); ++head) {
      const std::uint32_t u = piece[head];
      auto visit = [&](std::uint32_t x) {
        if (seen[x] == mark) return;
        seen[x] = mark;
        if (present[x]) {
          piece.push_back(x);
        } else {
          border.push_back(x);
        }
      };
      if (lists) {
        for (const std::uint32_t* it = problem.OutBegin(u); it != problem.OutEnd(u); ++it) visit(*it);
      } else {
        for (std::uint32_t x : problem.Adjacent(u)) visit(x);
      }
    }
  };
  // A probe whose piece holds every terminal but falls short of Numb: its border is given back
  // vertex by vertex, the likeliest present first, wherever the region the rest of it seals
  // still holds fewer than Numb non-terminals present in the probe. What stays is a small
  // separator; the failure is the shortfall of the region behind it, which takes it and a few
  // absences more, in any of many ways.
  // The region grows as border vertices are given back, each growth undone when it reaches Numb,
  // so a probe costs about one search of its region and not one per border vertex.
  std::vector<std::uint8_t> sealed(size, 0);
  std::vector<std::uint8_t> inRegion(size, 0);
  std::vector<std::uint32_t> region;
  auto offerShortfall = [&]() {
    explore(problem.FirstTerminal(), false);
    std::uint32_t terminals = 0;
    for (std::uint32_t v : piece) terminals += problem.IsTerminal(v) ? 1 : 0;
    if (terminals < problem.TerminalCount() || piece.size() - terminals >= problem.Numb() ||
        border.empty() || !tried.insert(~SetHash(border)).second) {
      return;
    }
    std::vector<std::uint32_t> order = border;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const double pa = problem.Probability(a);
      const double pb = problem.Probability(b);
      if (pa != pb) return pa > pb;
      return VertexWord(a) < VertexWord(b);
    });
    for (std::uint32_t v : order) sealed[v] = 1;
    // With the border sealed, the region is the piece.
    region = piece;
    for (std::uint32_t v : region) inRegion[v] = 1;
    std::uint32_t others = static_cast<std::uint32_t>(piece.size()) - terminals;
    for (std::uint32_t v : order) {
      sealed[v] = 0;
      bool joined = false;
      for (std::uint32_t u : problem.Adjacent(v)) joined = joined || inRegion[u] != 0;
      if (!joined) continue;  // apart for now: it joins with a neighbour given back later
      const std::size_t before = region.size();
      std::uint32_t count = others;
      bool full = false;
      inRegion[v] = 1;
      region.push_back(v);
      count += present[v] && !problem.IsTerminal(v) ? 1 : 0;
      for (std::size_t head = before; head < region.size() && !full; ++head) {
        full = count >= problem.Numb();
        for (std::uint32_t y : problem.Adjacent(region[head])) {
          if (full || inRegion[y] || sealed[y]) continue;
          inRegion[y] = 1;
          region.push_back(y);
          count += present[y] && !problem.IsTerminal(y) ? 1 : 0;
          full = count >= problem.Numb();
        }
      }
      if (full || count >= problem.Numb()) {
        for (std::size_t i = before; i < region.size(); ++i) inRegion[region[i]] = 0;
        region.resize(before);
        sealed[v] = 1;
      } else {
        others = count;
      }
    }
    std::vector<std::uint32_t> kept;
    for (std::uint32_t v : order) {
      if (sealed[v]) kept.push_back(v);
      sealed[v] = 0;
    }
    for (std::uint32_t v : region) inRegion[v] = 0;
    if (kept.empty()) return;
    std::sort(kept.begin(), kept.end());
    FailureCut way;
    if (!known->Contains(kept) && MakeShortfall(problem, region, kept, &way)) {
      known->Insert(kept);
      cuts->push_back(std::move(way));
    }
  };
  std::vector<std::uint64_t> threshold(drawn.size());
  std::vector<std::uint8_t> inPiece(size, 0);
  std::vector<std::vector<std::uint32_t>> borders;
  std::uint32_t failures = 0;
  std::uint64_t index = 0;
  // For the shared probe states: the terminals in graph numbers, the pieces each probe's
  // terminals join (union-find over the terminals) and the owner of each piece.
  std::vector<std::uint32_t> terminals;
  std::vector<std::uint8_t> isTerminal;
  if (cache != nullptr) {
    isTerminal.assign(cache->VertexCount() + 1, 0);
    terminals.push_back(problem.Original(problem.FirstTerminal()));
    for (std::uint32_t v = 0; v < size; ++v) {
      if (problem.IsTerminal(v) && v != problem.FirstTerminal()) {
        terminals.push_back(problem.Original(v));
      }
    }
    for (std::uint32_t t : terminals) isTerminal[t] = 1;
  }
  std::vector<std::uint32_t> parent(terminals.size());
  std::vector<std::int32_t> owner;
  std::vector<std::uint32_t> touched;
  std::vector<std::uint8_t> counted;
  auto find = [&](std::uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // Whether the event holds in probe k of `level`: every terminal joined with the first one,
  // and their pieces holding Numb non-terminals. The same as the event's search wherever every
  // join is listed both ways; elsewhere it only chooses which probes are read.
  auto holdsShared = [&](const CutSearchCache::ProbeLevel& level, std::uint32_t k) {
    const std::uint16_t* pieceOf = level.piece.data() + std::size_t{k} * level.vertices;
    const std::uint32_t* sizes = level.sizes.data() + level.start[k];
    if (owner.size() < level.vertices + 1) {
      owner.assign(level.vertices + 1, -1);
      counted.assign(level.vertices + 1, 0);
    }
    for (std::uint32_t i = 0; i < terminals.size(); ++i) parent[i] = i;
    touched.clear();
    for (std::uint32_t i = 0; i < terminals.size(); ++i) {
      const std::uint32_t t = terminals[i];
      auto join = [&](std::uint16_t p) {
        if (p == 0) return;
        if (owner[p] < 0) {
          owner[p] = static_cast<std::int32_t>(i);
          touched.push_back(p);
        } else {
          parent[find(static_cast<std::uint32_t>(owner[p]))] = find(i);
        }
      };
      join(pieceOf[t]);
      for (std::uint32_t y : cache->Adjacent(t)) {
        if (isTerminal[y]) {
          for (std::uint32_t j = 0; j < terminals.size(); ++j) {
            if (terminals[j] == y) parent[find(j)] = find(i);
          }
        } else {
          join(pieceOf[y]);
        }
      }
    }
    bool all = true;
    for (std::uint32_t i = 1; i < terminals.size(); ++i) all = all && find(i) == find(0);
    std::uint64_t others = 0;
    if (all) {
      for (std::uint32_t p : touched) others += sizes[p - 1];
      for (std::uint32_t t : terminals) others -= pieceOf[t] != 0 ? 1 : 0;
    }
    for (std::uint32_t p : touched) owner[p] = -1;
    return all && others >= problem.Numb();
  };
  for (std::uint32_t levelIndex = 0;; ++levelIndex) {
    const double m = std::ldexp(1.0, static_cast<int>(levelIndex) + 1);
    bool saturated = true;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const double q = 1.0 - problem.Probability(drawn[i]);
      const double biased = std::min(std::max(q, 0.5), m * q);
      saturated = saturated && biased >= std::max(q, 0.5);
      threshold[i] = ProbeThreshold(problem.Probability(drawn[i]), m);
    }
    const std::shared_ptr<const CutSearchCache::ProbeLevel> shared =
        cache != nullptr ? cache->Probes(seed, levelIndex) : nullptr;
    for (std::uint32_t k = 0; k < limits.probeSamples; ++k, ++index) {
      if (shared && holdsShared(*shared, k)) continue;
      const std::uint64_t key = SampleKey(probeSeed, index);
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        present[drawn[i]] = SampleDraw(key, problem.Original(drawn[i])) < threshold[i] ? 1 : 0;
      }
      if (!shared && problem.Holds(present.data(), queue.data(), seen.data(), nextStamp())) {
        continue;
      }
      ++failures;
      // The borders of the first terminal's piece and of the pieces of the terminals it misses;
      // only the smallest are offered (within twice the smallest size): a large border is mostly
      // vertices that do not matter, and costly to make minimal.
      explore(problem.FirstTerminal(), true);
      std::fill(inPiece.begin(), inPiece.end(), 0);
      for (std::uint32_t v : piece) inPiece[v] = 1;
      borders.assign(1, border);
      for (std::uint32_t t = 0; t < size; ++t) {
        if (!problem.IsTerminal(t) || inPiece[t]) continue;
        explore(t, false);
        for (std::uint32_t v : piece) inPiece[v] = 1;
        borders.push_back(border);
      }
      std::size_t smallest = SIZE_MAX;
      for (const auto& b : borders) smallest = std::min(smallest, b.size());
      for (auto& b : borders) {
        if (b.size() <= 2 * smallest) offer(std::move(b));
      }
      if (problem.Numb() > 0) offerShortfall();
    }
    if (failures >= limits.probeFailures || saturated) break;
  }
}

// What one stored list costs beyond its vertex numbers (its header and its allocation), in
// vertex numbers: the store's bound counts it, so that many short lists cannot pass it unseen.
constexpr std::size_t kListOverhead = 12;

// True when two limits give the same region and separator searches.
bool SameSearch(const CutSearchLimits& a, const CutSearchLimits& b) {
  return a.maxSetSize == b.maxSetSize && a.minRelative == b.minRelative &&
         a.regionWidth == b.regionWidth && a.regionSize == b.regionSize &&
         a.flowsPerPair == b.flowsPerPair &&
         a.separatorsPerPair == b.separatorsPerPair && a.separatorWork == b.separatorWork &&
         a.minRelative == b.minRelative && a.probeSamples == b.probeSamples;
}

}  // namespace

CutSearchCache::CutSearchCache(const kGraph& graph, const CutSearchLimits& limits)
    : limits_(limits) {
  const std::size_t n = graph.KAO.empty() ? 0 : graph.KAO.size() - 1;
  adjacent_.assign(n + 1, {});
  regionLog_.assign(n + 1, -HUGE_VAL);
  separatorLog_.assign(n + 1, 0.0);
  possible_.assign(n + 1, 0);
  presence_.assign(n + 1, 0.0);
  for (std::size_t v = 1; v <= n && v <= graph.PArray.size(); ++v) {
    const double p = graph.PArray[v - 1];
    presence_[v] = p;
    possible_[v] = p > 0.0 ? 1 : 0;
    if (p > 0.0 && p < 1.0) regionLog_[v] = separatorLog_[v] = std::log1p(-p);
  }
  for (std::size_t v = 1; v <= n; ++v) {
    if (!possible_[v]) continue;
    for (std::size_t i = graph.KAO[v - 1]; i < graph.KAO[v] && i < graph.FO.size(); ++i) {
      const std::uint32_t x = graph.FO[i];
      if (x == 0 || x > n || x == v || !possible_[x]) continue;
      adjacent_[v].push_back(x);
      adjacent_[x].push_back(static_cast<std::uint32_t>(v));
    }
  }
  for (auto& list : adjacent_) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

void CutSearchCache::Store(std::size_t vertices) const {
  if (stored_ + vertices > kMaxStoredVertices) {
    sets_.clear();
    regions_.clear();
    separators_.clear();
    bottlenecks_.clear();
    probes_.clear();
    stored_ = 0;
  }
  stored_ += vertices;
}

template <class T, class Find, class Size>
std::shared_ptr<const T> CutSearchCache::Cached(
    std::unordered_map<std::uint64_t, std::shared_ptr<const T>>& map, std::uint64_t key,
    Find find, Size size) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map.find(key);
    if (it != map.end()) return it->second;
  }
  auto found = std::make_shared<const T>(find());
  const std::size_t vertices = size(*found);
  std::lock_guard<std::mutex> lock(mutex_);
  Store(vertices);
  return map.emplace(key, std::move(found)).first->second;
}

namespace {

std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

std::size_t StoredSize(const std::vector<CutSearchCache::Region>& regions) {
  std::size_t vertices = 0;
  for (const CutSearchCache::Region& r : regions) {
    vertices += r.members.size() + r.boundary.size() + 2 * kListOverhead;
  }
  return vertices;
}

std::size_t StoredSize(const std::vector<std::vector<std::uint32_t>>& lists) {
  std::size_t vertices = 0;
  for (const auto& s : lists) vertices += s.size() + kListOverhead;
  return vertices;
}

}  // namespace

std::shared_ptr<const std::vector<CutSearchCache::Region>> CutSearchCache::Regions(
    std::uint32_t root, std::uint32_t depth) const {
  auto find = [&] {
    auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& {
      return adjacent_[v];
    };
    std::unordered_set<std::uint64_t> seen;
    return GrowRegions(adjacent, regionLog_, root, limits_.regionWidth, depth, &seen);
  };
  return Cached(regions_, PairKey(root, depth), find,
                [](const std::vector<Region>& found) { return StoredSize(found); });
}

std::shared_ptr<const std::vector<CutSearchCache::Region>> CutSearchCache::Sets(
    std::uint32_t root, std::uint32_t share) const {
  auto find = [&] {
    const RootView view{*this, root};
    CutEnumerator<RootView> enumerator(view, limits_);
    enumerator.Allow(share);
    for (std::uint32_t depth = 1; depth <= limits_.maxSetSize && !enumerator.Exhausted();
         ++depth) {
      enumerator.Run(root, depth);
      if (!enumerator.GrewToDepth()) break;
    }
    return enumerator.TakeRegions();
  };
  return Cached(sets_, PairKey(root, share), find,
                [](const std::vector<Region>& found) { return StoredSize(found); });
}

std::shared_ptr<const CutSearchCache::ProbeLevel> CutSearchCache::Probes(
    std::uint64_t seed, std::uint32_t level) const {
  const std::uint32_t count = limits_.probeSamples;
  const auto vertices = static_cast<std::uint32_t>(adjacent_.size());
  const std::size_t entries = std::size_t{count} * vertices;
  if (entries > kMaxStoredVertices / 4 || level > 62) return nullptr;
  const std::uint64_t key = MixBits(seed) + level;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = probes_.find(key);
    if (it != probes_.end()) return it->second;
  }
  auto found = std::make_shared<ProbeLevel>();
  found->vertices = vertices;
  found->piece.assign(entries, 0);
  const double m = std::ldexp(1.0, static_cast<int>(level) + 1);
  std::vector<std::uint64_t> threshold(vertices, 0);
  for (std::uint32_t v = 1; v < vertices; ++v) {
    if (possible_[v] && presence_[v] < 1.0) threshold[v] = ProbeThreshold(presence_[v], m);
  }
  const std::uint64_t probeSeed = ProbeSeed(seed);
  std::vector<std::uint8_t> present(vertices, 0);
  std::vector<std::uint32_t> queue;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint64_t sampleKey = SampleKey(probeSeed, std::uint64_t{level} * count + k);
    for (std::uint32_t v = 1; v < vertices; ++v) {
      present[v] = possible_[v] && (presence_[v] >= 1.0 || SampleDraw(sampleKey, v) < threshold[v]);
    }
    std::uint16_t* piece = found->piece.data() + std::size_t{k} * vertices;
    found->start.push_back(static_cast<std::uint32_t>(found->sizes.size()));
    for (std::uint32_t v = 1; v < vertices; ++v) {
      if (!present[v] || piece[v] != 0) continue;
      const auto number = static_cast<std::uint16_t>(found->sizes.size() - found->start[k] + 1);
      piece[v] = number;
      queue.assign(1, v);
      for (std::size_t head = 0; head < queue.size(); ++head) {
        for (std::uint32_t y : adjacent_[queue[head]]) {
          if (!present[y] || piece[y] != 0) continue;
          piece[y] = number;
          queue.push_back(y);
        }
      }
      found->sizes.push_back(static_cast<std::uint32_t>(queue.size()));
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Store(entries / 2 + found->sizes.size());
  return probes_.emplace(key, std::move(found)).first->second;
}

std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> CutSearchCache::Bottlenecks(
    std::uint32_t a, std::uint32_t b) const {
  auto find = [&] {
    auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& {
      return adjacent_[v];
    };
    std::vector<double> weight(adjacent_.size(), kUnlimitedWeight);
    for (std::size_t v = 1; v < adjacent_.size(); ++v) {
      if (possible_[v] && presence_[v] < 1.0) weight[v] = -std::log1p(-presence_[v]);
    }
    return FindBottlenecks(adjacent, weight, a, b, limits_.flowsPerPair);
  };
  return Cached(bottlenecks_, PairKey(a, b), find,
                [](const std::vector<std::vector<std::uint32_t>>& found) {
                  return StoredSize(found);
                });
}

std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> CutSearchCache::Separators(
    std::uint32_t a, std::uint32_t b) const {
  auto find = [&] {
    auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& {
      return adjacent_[v];
    };
    return FindSeparators(adjacent, separatorLog_, a, b, limits_.separatorsPerPair,
                          limits_.separatorWork, limits_.minRelative);
  };
  return Cached(separators_, PairKey(a, b), find,
                [](const std::vector<std::vector<std::uint32_t>>& found) {
                  return StoredSize(found);
                });
}

void ShortfallTable(const SamplingProblem& problem, const std::vector<std::uint32_t>& region,
                    std::uint32_t below, std::vector<double>* table) {
  const std::size_t m = region.size();
  table->assign((m + 1) * below, 0.0);
  if (below == 0) return;
  double* t = table->data();
  t[m * below] = 1.0;
  for (std::size_t i = m; i-- > 0;) {
    const double p = problem.Probability(region[i]);
    const double* next = t + (i + 1) * below;
    double* row = t + i * below;
    row[0] = (1.0 - p) * next[0];
    for (std::uint32_t j = 1; j < below; ++j) row[j] = (1.0 - p) * next[j] + p * next[j - 1];
  }
}

std::vector<FailureCut> FindFailureCuts(const SamplingProblem& problem,
                                        const CutSearchLimits& limits, std::uint64_t seed,
                                        const CutSearchCache* cache, StopFlag stop) {
  if (problem.IsExact()) return {};
  // The cache's entries hold for this layout when it was made with these limits and every
  // terminal is a possible vertex of its graph (a terminal of probability 0 would join vertices
  // the cache's graph keeps apart).
  bool cached = cache != nullptr && SameSearch(cache->Limits(), limits);
  for (std::uint32_t v = 0; cached && v < problem.Size(); ++v) {
    cached = problem.Original(v) <= cache->VertexCount() &&
             (!problem.IsTerminal(v) || cache->Possible(problem.Original(v)));
  }
  // Piece vertex of each graph vertex, kNone outside the piece; a shared entry touching a
  // vertex outside the piece is left out.
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> local;
  if (cached) {
    local.assign(cache->VertexCount() + 1, kNone);
    for (std::uint32_t v = 0; v < problem.Size(); ++v) local[problem.Original(v)] = v;
  }
  auto toPiece = [&](const std::vector<std::uint32_t>& vertices, std::vector<std::uint32_t>* out) {
    out->clear();
    for (std::uint32_t v : vertices) {
      if (local[v] == kNone) return false;
      out->push_back(local[v]);
    }
    std::sort(out->begin(), out->end());
    return true;
  };
  // The shared regions or sets of each terminal, as piece vertices.
  auto addShared = [&](const std::vector<CutSearchCache::Region>& shared,
                       std::vector<FailureCut>* cuts, KnownCuts* known) {
    std::vector<CutSearchCache::Region> regions;
    for (const CutSearchCache::Region& r : shared) {
      CutSearchCache::Region piece;
      if (toPiece(r.members, &piece.members) && toPiece(r.boundary, &piece.boundary)) {
        regions.push_back(std::move(piece));
      }
    }
    AddRegionBoundaries(problem, regions, cuts, known);
  };
  // Regions grow past the size that holds every terminal and Numb non-terminals, as far as a
  // region may still fall short of Numb by absences inside it: a piece sealed by a few vertices
  // and then short by a few more is how a large Numb usually fails. Up to 8 times regionSize.
  const std::uint32_t largestRegion = 8 * limits.regionSize;
  const std::uint32_t shortLimit =
      problem.Numb() == 0 ? 0 : problem.Numb() + ShortfallReach(problem, largestRegion);
  const std::uint32_t regionDepth = std::max(
      limits.regionSize, std::min(shortLimit + problem.TerminalCount() + 1, largestRegion));
  // Each terminal has its share of the budget (a dense neighbourhood must not starve a sparse
  // one, whose cuts are the likelier), spent by iterative deepening: all sets of one size before
  // any larger one, so a share that runs out leaves the smallest sets covered.
  const std::uint32_t share = limits.maxSets / std::max(1u, problem.TerminalCount());
  KnownCuts known;
  std::vector<FailureCut> cuts;
  if (cached) {
    for (std::uint32_t root = 0; root < problem.Size(); ++root) {
      if (StopRaised(stop)) return {};
      if (problem.IsTerminal(root)) addShared(*cache->Sets(problem.Original(root), share), &cuts, &known);
    }
  } else {
    CutEnumerator<SamplingProblem> enumerator(problem, limits);
    for (std::uint32_t root = 0; root < problem.Size(); ++root) {
      if (!problem.IsTerminal(root)) continue;
      if (StopRaised(stop)) return {};
      enumerator.Allow(share);
      for (std::uint32_t depth = 1; depth <= limits.maxSetSize && !enumerator.Exhausted();
           ++depth) {
        enumerator.Run(root, depth);
        if (!enumerator.GrewToDepth()) break;  // no set of this size: none larger either
      }
    }
    cuts = enumerator.TakeCuts(&known);
  }
  // Separators between the first terminal and every other terminal, and, when Numb is asked for,
  // a vertex far from it (its piece may be cut off too small).
  const std::uint32_t first = problem.FirstTerminal();
  std::vector<std::uint32_t> targets;
  for (std::uint32_t v = 0; v < problem.Size(); ++v) {
    if (problem.IsTerminal(v) && v != first) targets.push_back(v);
  }
  if (problem.Numb() > 0) {
    // Spread out: each next vertex is the farthest (in steps) from the first terminal and the
    // vertices already taken.
    std::vector<std::uint32_t> distance(problem.Size(), UINT32_MAX);
    std::vector<std::uint32_t> sources{first};
    for (int k = 0; k < kFarVertices; ++k) {
      std::vector<std::uint32_t> order;
      for (std::uint32_t v : sources) {
        distance[v] = 0;
        order.push_back(v);
      }
      for (std::size_t head = 0; head < order.size(); ++head) {
        for (std::uint32_t y : problem.Adjacent(order[head])) {
          if (distance[y] <= distance[order[head]] + 1) continue;
          distance[y] = distance[order[head]] + 1;
          order.push_back(y);
        }
      }
      const std::uint32_t far = order.back();
      if (distance[far] < 2) break;
      if (!problem.IsTerminal(far)) targets.push_back(far);
      sources.push_back(far);
    }
  }
  if (cached) {
    std::vector<std::vector<std::uint32_t>> separators;
    std::vector<std::uint32_t> mapped;
    for (std::uint32_t t = 0; t < problem.Size(); ++t) {
      if (!problem.IsTerminal(t) || t == first) continue;
      if (StopRaised(stop)) return {};
      separators.clear();
      for (const auto& cut :
           *cache->Bottlenecks(problem.Original(first), problem.Original(t))) {
        if (toPiece(cut, &mapped)) separators.push_back(mapped);
      }
      AddSeparatorCuts(problem, separators, true, shortLimit, &cuts, &known);
    }
    for (std::uint32_t t : targets) {
      if (StopRaised(stop)) return {};
      separators.clear();
      for (const auto& separator :
           *cache->Separators(problem.Original(first), problem.Original(t))) {
        if (toPiece(separator, &mapped)) separators.push_back(mapped);
      }
      AddSeparatorCuts(problem, separators, problem.IsTerminal(t), shortLimit, &cuts, &known);
    }
    for (std::uint32_t root = 0; root < problem.Size(); ++root) {
      if (StopRaised(stop)) return {};
      if (problem.IsTerminal(root)) {
        addShared(*cache->Regions(problem.Original(root), regionDepth), &cuts, &known);
      }
    }
  } else {
    std::vector<double> separatorLog(problem.Size(), 0.0);
    std::vector<double> regionLog(problem.Size(), -HUGE_VAL);
    for (std::uint32_t v = 0; v < problem.Size(); ++v) {
      const double p = problem.Probability(v);
      if (p < 1.0) separatorLog[v] = regionLog[v] = std::log1p(-p);
    }
    auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& {
      return problem.Adjacent(v);
    };
    std::vector<double> weight(problem.Size(), kUnlimitedWeight);
    for (std::uint32_t v = 0; v < problem.Size(); ++v) {
      const double p = problem.Probability(v);
      if (p < 1.0) weight[v] = -std::log1p(-p);
    }
    for (std::uint32_t t = 0; t < problem.Size(); ++t) {
      if (!problem.IsTerminal(t) || t == first) continue;
      if (StopRaised(stop)) return {};
      AddSeparatorCuts(problem, FindBottlenecks(adjacent, weight, first, t, limits.flowsPerPair),
                       true, shortLimit, &cuts, &known);
    }
    for (std::uint32_t t : targets) {
      if (StopRaised(stop)) return {};
      AddSeparatorCuts(problem,
                       FindSeparators(adjacent, separatorLog, first, t, limits.separatorsPerPair,
                                      limits.separatorWork, limits.minRelative),
                       problem.IsTerminal(t), shortLimit, &cuts, &known);
    }
    std::unordered_set<std::uint64_t> seen;
    for (std::uint32_t root = 0; root < problem.Size(); ++root) {
      if (!problem.IsTerminal(root)) continue;
      if (StopRaised(stop)) return {};
      AddRegionBoundaries(
          problem,
          GrowRegions(adjacent, regionLog, root, limits.regionWidth, regionDepth, &seen),
          &cuts, &known);
    }
  }
  if (StopRaised(stop)) return {};
  AddProbedCuts(problem, limits, seed, &cuts, &known, cached ? cache : nullptr);
  if (StopRaised(stop)) return {};
  std::stable_sort(cuts.begin(), cuts.end(), [](const FailureCut& a, const FailureCut& b) {
    return a.probability > b.probability;
  });
  if (cuts.size() > limits.maxCuts) cuts.resize(limits.maxCuts);
  if (!cuts.empty()) {
    const double floor = cuts.front().probability * limits.minRelative;
    while (cuts.back().probability < floor) cuts.pop_back();
  }
  for (FailureCut& cut : cuts) {
    if (cut.region.empty()) cut.absence = cut.probability;  // a shortfall has its own
  }
  return cuts;
}

}  // namespace termplace
