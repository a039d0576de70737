#include "reliability/sampling/cuts/set_search.h"

#include <algorithm>
#include <cmath>

#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/cut_store.h"

namespace termplace {
namespace {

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
  std::vector<FailureCut> TakeCuts(KnownSets* known) {
    std::vector<FailureCut> cuts = std::move(cuts_);
    std::stable_sort(cuts.begin(), cuts.end(), [](const FailureCut& a, const FailureCut& b) {
      return a.probability > b.probability;
    });
    *known = std::move(seenCuts_);
    return cuts;
  }

  // The sets whose boundaries were kept, with those boundaries, in the order found.
  std::vector<CutRegion> TakeRegions() {
    std::vector<CutRegion> regions(cuts_.size());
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
  std::vector<std::uint32_t> touch_;  // members of the set joined with each vertex
  std::vector<std::uint8_t> inSet_;
  std::vector<std::uint8_t> forbidden_;
  std::vector<std::uint32_t> members_;
  std::uint32_t depth_ = 0;
  std::uint32_t terminals_ = 0;
  std::uint32_t others_ = 0;
  std::uint32_t boundarySize_ = 0;
  std::uint32_t neverAbsent_ = 0;  // boundary vertices that are never absent
  double logProbability_ = 0;
  double bestLog_ = -HUGE_VAL;
  double logMinRelative_ = std::log(limits_.minRelative);
  std::uint64_t examined_ = 0;
  std::uint64_t limit_ = 0;
  bool reachedDepth_ = false;
  KnownSets seenCuts_;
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

}  // namespace

bool SearchSets(const SamplingProblem& problem, const CutSearchLimits& limits, std::uint32_t share,
                StopFlag stop, std::vector<FailureCut>* cuts, KnownSets* known) {
  CutEnumerator<SamplingProblem> enumerator(problem, limits);
  for (std::uint32_t root = 0; root < problem.Size(); ++root) {
    if (!problem.IsTerminal(root)) continue;
    if (StopRaised(stop)) return false;
    enumerator.Allow(share);
    for (std::uint32_t depth = 1; depth <= limits.maxSetSize && !enumerator.Exhausted(); ++depth) {
      enumerator.Run(root, depth);
      if (!enumerator.GrewToDepth()) break;  // no set of this size: none larger either
    }
  }
  *cuts = enumerator.TakeCuts(known);
  return true;
}

std::vector<CutRegion> SetsAround(const CutSearchCache& cache, std::uint32_t root,
                                  std::uint32_t share) {
  const RootView view{cache, root};
  CutEnumerator<RootView> enumerator(view, cache.Limits());
  enumerator.Allow(share);
  for (std::uint32_t depth = 1; depth <= cache.Limits().maxSetSize && !enumerator.Exhausted();
       ++depth) {
    enumerator.Run(root, depth);
    if (!enumerator.GrewToDepth()) break;
  }
  return enumerator.TakeRegions();
}

}  // namespace termplace
