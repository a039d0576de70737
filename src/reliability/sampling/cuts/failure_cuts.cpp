#include "reliability/sampling/cuts/failure_cuts.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "reliability/network/first_terminal_search.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/cut_sources.h"
#include "reliability/sampling/cuts/known_sets.h"
#include "reliability/sampling/cuts/probes.h"

namespace termplace {
namespace {

// Vertices far from the terminals that separators are sought against, for pieces cut off with
// too few non-terminals.
constexpr int kFarVertices = 4;

}  // namespace

std::vector<FailureCut> FindFailureCuts(const SamplingProblem& problem,
                                        const CutSearchLimits& limits, std::uint64_t seed,
                                        const CutSearchCache* cache, StopFlag stop) {
  if (problem.IsExact()) return {};
  const std::unique_ptr<CutSource> source = MakeCutSource(problem, limits, cache);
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
  if (!source->AddSetCuts(share, stop, &cuts, &known)) return {};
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
  for (std::uint32_t t = 0; t < problem.Size(); ++t) {
    if (!problem.IsTerminal(t) || t == first) continue;
    if (StopRaised(stop)) return {};
    source->AddBottleneckCuts(first, t, shortLimit, &cuts, &known);
  }
  for (std::uint32_t t : targets) {
    if (StopRaised(stop)) return {};
    source->AddSeparatorCuts(first, t, shortLimit, &cuts, &known);
  }
  for (std::uint32_t root = 0; root < problem.Size(); ++root) {
    if (!problem.IsTerminal(root)) continue;
    if (StopRaised(stop)) return {};
    source->AddRegionCuts(root, regionDepth, &cuts, &known);
  }
  if (StopRaised(stop)) return {};
  CutProber(problem, limits, seed, source->Store(), &cuts, &known).Run();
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
