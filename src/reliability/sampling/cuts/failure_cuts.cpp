#include "reliability/sampling/cuts/failure_cuts.h"

#include <algorithm>
#include <cmath>

#include "reliability/network/first_terminal_search.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/bottleneck_cuts.h"
#include "reliability/sampling/cuts/known_sets.h"
#include "reliability/sampling/cuts/probes.h"
#include "reliability/sampling/cuts/region_beam.h"
#include "reliability/sampling/cuts/separators.h"
#include "reliability/sampling/cuts/set_search.h"

namespace termplace {
namespace {

// Vertices far from the terminals that separators are sought against, for pieces cut off with
// too few non-terminals.
constexpr int kFarVertices = 4;

// True when two limits give the same region and separator searches.
bool SameSearch(const CutSearchLimits& a, const CutSearchLimits& b) {
  return a.maxSetSize == b.maxSetSize && a.minRelative == b.minRelative &&
         a.regionWidth == b.regionWidth && a.regionSize == b.regionSize &&
         a.flowsPerPair == b.flowsPerPair && a.separatorsPerPair == b.separatorsPerPair &&
         a.separatorWork == b.separatorWork && a.minRelative == b.minRelative &&
         a.probeSamples == b.probeSamples;
}

}  // namespace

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
  auto addShared = [&](const std::vector<CutRegion>& shared, std::vector<FailureCut>* cuts,
                       KnownSets* known) {
    std::vector<CutRegion> regions;
    for (const CutRegion& r : shared) {
      CutRegion piece;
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
  KnownSets known;
  std::vector<FailureCut> cuts;
  if (cached) {
    for (std::uint32_t root = 0; root < problem.Size(); ++root) {
      if (StopRaised(stop)) return {};
      if (problem.IsTerminal(root))
        addShared(*cache->Sets(problem.Original(root), share), &cuts, &known);
    }
  } else if (!SearchSets(problem, limits, share, stop, &cuts, &known)) {
    return {};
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
      GrowPiece(
          order, 0,
          [&](std::uint32_t u) -> const std::vector<std::uint32_t>& { return problem.Adjacent(u); },
          [&](std::uint32_t u, std::uint32_t y) {
            if (distance[y] <= distance[u] + 1) return Walk::Skip;
            distance[y] = distance[u] + 1;
            return Walk::Take;
          });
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
      for (const auto& cut : *cache->Bottlenecks(problem.Original(first), problem.Original(t))) {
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
    const AdjacencyLists& adjacent = problem.AdjacentLists();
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
    KnownSets seen;
    for (std::uint32_t root = 0; root < problem.Size(); ++root) {
      if (!problem.IsTerminal(root)) continue;
      if (StopRaised(stop)) return {};
      AddRegionBoundaries(
          problem, GrowRegions(adjacent, regionLog, root, limits.regionWidth, regionDepth, &seen),
          &cuts, &known);
    }
  }
  if (StopRaised(stop)) return {};
  CutProber(problem, limits, seed, cached ? cache : nullptr, &cuts, &known).Run();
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
