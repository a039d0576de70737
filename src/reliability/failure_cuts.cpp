#include "reliability/failure_cuts.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "reliability/sample_stream.h"
#include "reliability/sampling_problem.h"

namespace termplace {
namespace {

// Hash word of a vertex; a set's hash is the sum over its members, so it follows additions and
// removals in O(1).
std::uint64_t VertexWord(std::uint32_t v) { return MixBits(v + 0x5bd1e995ULL); }

// Enumerates connected vertex sets S around the terminals, each exactly once, keeping the
// boundary of S (vertices outside S joined with it) as counts updated on every step.
//
// A set is grown from its lowest-numbered terminal r, with the terminals below r forbidden. The
// classic scheme makes each set appear once: at each level, the candidates (boundary vertices
// not forbidden) are taken one by one; a taken candidate is added for the deeper levels and
// then forbidden for its later siblings.
class CutEnumerator {
 public:
  CutEnumerator(const SamplingProblem& problem, const CutSearchLimits& limits)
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

  // Every set of at most `depth` vertices; cuts are taken from sets of exactly `depth`.
  void Run(std::uint32_t depth) {
    depth_ = depth;
    reachedDepth_ = false;
    for (std::uint32_t r = 0; r < problem_.Size() && examined_ < limits_.maxSets; ++r) {
      if (!problem_.IsTerminal(r)) continue;
      Add(r);
      std::vector<std::uint32_t> candidates;
      for (std::uint32_t y : problem_.Adjacent(r)) {
        if (!forbidden_[y]) candidates.push_back(y);
      }
      Grow(candidates);
      Remove(r);
      forbidden_[r] = 1;  // later roots: sets holding r were grown from r
    }
    std::fill(forbidden_.begin(), forbidden_.end(), 0);
  }

  bool Exhausted() const { return examined_ >= limits_.maxSets; }
  bool GrewToDepth() const { return reachedDepth_; }

  std::vector<FailureCut> TakeCuts() {
    std::vector<FailureCut> cuts = std::move(cuts_);
    std::stable_sort(cuts.begin(), cuts.end(), [](const FailureCut& a, const FailureCut& b) {
      return a.probability > b.probability;
    });
    return cuts;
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
    for (std::size_t i = 0; i < candidates.size() && examined_ < limits_.maxSets; ++i) {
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
    boundaryHash_ += VertexWord(y);
    logProbability_ += logAbsent_[y];
    if (problem_.Probability(y) >= 1.0) ++neverAbsent_;
    ++boundarySize_;
  }

  void LeaveBoundary(std::uint32_t y) {
    boundaryHash_ -= VertexWord(y);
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
    if (!seenCuts_.insert(boundaryHash_).second) return;
    FailureCut cut;
    for (std::uint32_t v : members_) {
      for (std::uint32_t y : problem_.Adjacent(v)) {
        if (!inSet_[y]) cut.vertices.push_back(y);
      }
    }
    std::sort(cut.vertices.begin(), cut.vertices.end());
    cut.vertices.erase(std::unique(cut.vertices.begin(), cut.vertices.end()), cut.vertices.end());
    cut.probability = 1.0;
    for (std::uint32_t y : cut.vertices) cut.probability *= 1.0 - problem_.Probability(y);
    cuts_.push_back(std::move(cut));
    bestLog_ = std::max(bestLog_, logProbability_);
  }

  const SamplingProblem& problem_;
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
  std::uint64_t boundaryHash_ = 0;
  double logProbability_ = 0;
  double bestLog_ = -HUGE_VAL;
  double logMinRelative_ = std::log(limits_.minRelative);
  std::uint64_t examined_ = 0;
  bool reachedDepth_ = false;
  std::unordered_set<std::uint64_t> seenCuts_;
  std::vector<FailureCut> cuts_;
};

}  // namespace

std::vector<FailureCut> FindFailureCuts(const SamplingProblem& problem,
                                        const CutSearchLimits& limits) {
  if (problem.IsExact()) return {};
  // Iterative deepening: all sets of one size before any larger one, so a budget that runs out
  // leaves the smallest sets (the likeliest cuts) covered.
  CutEnumerator enumerator(problem, limits);
  for (std::uint32_t depth = 1; depth <= limits.maxSetSize && !enumerator.Exhausted(); ++depth) {
    enumerator.Run(depth);
    if (!enumerator.GrewToDepth()) break;  // no set of this size: none larger either
  }
  std::vector<FailureCut> cuts = enumerator.TakeCuts();
  if (cuts.size() > limits.maxCuts) cuts.resize(limits.maxCuts);
  if (!cuts.empty()) {
    const double floor = cuts.front().probability * limits.minRelative;
    while (cuts.back().probability < floor) cuts.pop_back();
  }
  return cuts;
}

}  // namespace termplace
