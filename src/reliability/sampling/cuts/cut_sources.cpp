/*
 * Supplies candidate failure cuts from one of two sources behind the same interface. MakeCutSource
 * decides once, when the source is made: the shared store serves if its limits agree and it covers
 * the piece, otherwise the searches run on the piece itself. SearchedCuts turns presence
 * probabilities into logarithmic weights at construction and works in piece numbers throughout.
 * StoredCuts looks entries up by graph number, translates them into piece numbers and drops those
 * that leave the piece. Separators and regions from either source end in the same two functions,
 * which receive the caller's cut list and known sets.
 */
#include "reliability/sampling/cuts/cut_sources.h"

#include <algorithm>
#include <cmath>

#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/bottleneck_cuts.h"
#include "reliability/sampling/cuts/cut_store.h"
#include "reliability/sampling/cuts/region_beam.h"
#include "reliability/sampling/cuts/separators.h"
#include "reliability/sampling/cuts/set_search.h"

namespace termplace {
namespace {

// True when two limits give the same region and separator searches.
bool SameSearch(const CutSearchLimits& a, const CutSearchLimits& b) {
  // Stored results stand in for a fresh search, so a difference in one of these limits rules the
  // store out.
  return a.maxSetSize == b.maxSetSize && a.minRelative == b.minRelative &&
         a.regionWidth == b.regionWidth && a.regionSize == b.regionSize &&
         a.flowsPerPair == b.flowsPerPair && a.separatorsPerPair == b.separatorsPerPair &&
         a.separatorWork == b.separatorWork && a.probeSamples == b.probeSamples;
}

// The searches run for this layout's piece.
class SearchedCuts : public CutSource {
 public:
  // The problem and the limits are kept by reference and must outlive this object.
  SearchedCuts(const SamplingProblem& problem, const CutSearchLimits& limits)
      : problem_(problem),
        limits_(limits),
        separatorLog_(problem.Size(), 0.0),
        regionLog_(problem.Size(), -HUGE_VAL),
        weight_(problem.Size(), kUnlimitedWeight) {
    // Separators and regions weigh a vertex by log q, the flows by -log q (q its absence).
    for (std::uint32_t v = 0; v < problem.Size(); ++v) {
      const double p = problem.Probability(v);
      // Terminals and certain vertices have p = 1 and keep the initial values; log1p(-1) would be
      // minus infinity and give the flows an infinite capacity instead of kUnlimitedWeight. For p
      // = 0.9 the logs become about -2.303 and the flow weight 2.303.
      if (p < 1.0) {
        separatorLog_[v] = regionLog_[v] = std::log1p(-p);
        weight_[v] = -std::log1p(-p);
      }
    }
  }

  bool AddSetCuts(std::uint32_t share, StopFlag stop, std::vector<FailureCut>* cuts,
                  KnownSets* known) override {
    return SearchSets(problem_, limits_, share, stop, cuts, known);
  }

  // Here t is a terminal by contract, hence the literal true. The free function needs its full
  // qualification because the member AddSeparatorCuts hides it inside the class.
  void AddBottleneckCuts(std::uint32_t first, std::uint32_t t, std::uint32_t shortLimit,
                         std::vector<FailureCut>* cuts, KnownSets* known) override {
    ::termplace::AddSeparatorCuts(
        problem_,
        FindBottlenecks(problem_.AdjacentLists(), weight_, first, t, limits_.flowsPerPair), true,
        shortLimit, cuts, known);
  }

  // Unlike the bottleneck case, t may be a non-terminal here, so the flag is read from the
  // problem.
  void AddSeparatorCuts(std::uint32_t first, std::uint32_t t, std::uint32_t shortLimit,
                        std::vector<FailureCut>* cuts, KnownSets* known) override {
    ::termplace::AddSeparatorCuts(
        problem_,
        FindSeparators(problem_.AdjacentLists(), separatorLog_, first, t, limits_.separatorsPerPair,
                       limits_.separatorWork, limits_.minRelative),
        problem_.IsTerminal(t), shortLimit, cuts, known);
  }

  // seenRegions_ carries over from one root to the next, so what a call adds depends on the calls
  // made before it.
  void AddRegionCuts(std::uint32_t root, std::uint32_t depth, std::vector<FailureCut>* cuts,
                     KnownSets* known) override {
    AddRegionBoundaries(problem_,
                        GrowRegions(problem_.AdjacentLists(), regionLog_, root, limits_.regionWidth,
                                    depth, &seenRegions_),
                        cuts, known);
  }

  const CutSearchCache* Store() const override { return nullptr; }

 private:
  const SamplingProblem& problem_;
  const CutSearchLimits& limits_;
  std::vector<double> separatorLog_;
  std::vector<double> regionLog_;
  std::vector<double> weight_;
  KnownSets seenRegions_;  // regions met from any terminal, grown once
};

// The store's entries for the graph, each kept when all its vertices lie in the piece.
class StoredCuts : public CutSource {
 public:
  // Graph vertices are numbered from 1, hence the extra entry. Each Original(v) must be at most
  // VertexCount() or the write below leaves local_; MakeCutSource checks this first.
  StoredCuts(const SamplingProblem& problem, const CutSearchCache& cache)
      : problem_(problem), cache_(cache), local_(cache.VertexCount() + 1, kNone) {
    for (std::uint32_t v = 0; v < problem.Size(); ++v) local_[problem.Original(v)] = v;
  }

  bool AddSetCuts(std::uint32_t share, StopFlag stop, std::vector<FailureCut>* cuts,
                  KnownSets* known) override {
    for (std::uint32_t root = 0; root < problem_.Size(); ++root) {
      // The flag is read before each vertex, so cuts of earlier terminals may already be in *cuts
      // when false is returned.
      if (StopRaised(stop)) return false;
      if (problem_.IsTerminal(root))
        AddShared(*cache_.Sets(problem_.Original(root), share), cuts, known);
    }
    return true;
  }

  void AddBottleneckCuts(std::uint32_t first, std::uint32_t t, std::uint32_t shortLimit,
                         std::vector<FailureCut>* cuts, KnownSets* known) override {
    AddMapped(*cache_.Bottlenecks(problem_.Original(first), problem_.Original(t)), true, shortLimit,
              cuts, known);
  }

  void AddSeparatorCuts(std::uint32_t first, std::uint32_t t, std::uint32_t shortLimit,
                        std::vector<FailureCut>* cuts, KnownSets* known) override {
    AddMapped(*cache_.Separators(problem_.Original(first), problem_.Original(t)),
              problem_.IsTerminal(t), shortLimit, cuts, known);
  }

  void AddRegionCuts(std::uint32_t root, std::uint32_t depth, std::vector<FailureCut>* cuts,
                     KnownSets* known) override {
    AddShared(*cache_.Regions(problem_.Original(root), depth), cuts, known);
  }

  const CutSearchCache* Store() const override { return &cache_; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // `vertices` (graph numbers) as sorted piece vertices; false when one lies outside the piece.
  bool ToPiece(const std::vector<std::uint32_t>& vertices, std::vector<std::uint32_t>* out) const {
    // On false, out holds only the vertices mapped so far and must be ignored. With graph vertices
    // 4, 7 and 9 as piece vertices 0, 1 and 2, {9, 4} becomes {0, 2}, while {4, 5} is refused.
    out->clear();
    for (std::uint32_t v : vertices) {
      if (local_[v] == kNone) return false;
      out->push_back(local_[v]);
    }
    std::sort(out->begin(), out->end());
    return true;
  }

  // Shared separators that lie in the piece, as separator cuts.
  void AddMapped(const std::vector<std::vector<std::uint32_t>>& shared, bool towardTerminal,
                 std::uint32_t shortLimit, std::vector<FailureCut>* cuts, KnownSets* known) {
    // separators_ and mapped_ are members only to reuse their capacity between calls; their
    // contents do not outlast one call.
    separators_.clear();
    for (const auto& separator : shared) {
      // A separator with a vertex outside the piece is dropped whole rather than trimmed, and the
      // others keep the store's order.
      if (ToPiece(separator, &mapped_)) separators_.push_back(mapped_);
    }
    ::termplace::AddSeparatorCuts(problem_, separators_, towardTerminal, shortLimit, cuts, known);
  }

  // Shared regions or sets that lie in the piece, by their boundaries.
  void AddShared(const std::vector<CutRegion>& shared, std::vector<FailureCut>* cuts,
                 KnownSets* known) const {
    std::vector<CutRegion> regions;
    for (const CutRegion& r : shared) {
      CutRegion piece;
      // Both lists must map completely, so a region inside the piece is still dropped when its
      // boundary reaches outside.
      if (ToPiece(r.members, &piece.members) && ToPiece(r.boundary, &piece.boundary)) {
        regions.push_back(std::move(piece));
      }
    }
    AddRegionBoundaries(problem_, regions, cuts, known);
  }

  const SamplingProblem& problem_;
  const CutSearchCache& cache_;
  std::vector<std::uint32_t> local_;  // piece vertex of each graph vertex, kNone outside
  std::vector<std::vector<std::uint32_t>> separators_;
  std::vector<std::uint32_t> mapped_;
};

}  // namespace

// Without a store, or when a check fails, the returned source searches afresh and keeps a
// reference to limits; the store-backed one refers to the cache instead. Both refer to problem, so
// these objects must outlive the result.
std::unique_ptr<CutSource> MakeCutSource(const SamplingProblem& problem,
                                         const CutSearchLimits& limits,
                                         const CutSearchCache* cache) {
  // A terminal of probability 0 would join vertices the store's graph keeps apart.
  bool served = cache != nullptr && SameSearch(cache->Limits(), limits);
  // The loop stops at the first vertex that the store cannot serve.
  for (std::uint32_t v = 0; served && v < problem.Size(); ++v) {
    // The range test comes first so that Possible() is asked only about vertex numbers within the
    // store's graph.
    served = problem.Original(v) <= cache->VertexCount() &&
             (!problem.IsTerminal(v) || cache->Possible(problem.Original(v)));
  }
  if (served) return std::make_unique<StoredCuts>(problem, *cache);
  return std::make_unique<SearchedCuts>(problem, limits);
}

}  // namespace termplace
