#include "reliability/failure_cuts.h"

#include <algorithm>
#include <unordered_set>

#include "reliability/sample_stream.h"
#include "reliability/sampling_problem.h"

namespace termplace {
namespace {

// The cut around `set` when isolating it breaks the event; empty otherwise. `mark` holds a
// nonzero entry for the members of `set`.
bool CutAround(const SamplingProblem& problem, const std::vector<std::uint32_t>& set,
               const std::vector<std::uint8_t>& mark, FailureCut* cut) {
  bool hasFirst = false;
  std::uint32_t terminals = 0;
  std::uint32_t others = 0;
  for (std::uint32_t v : set) {
    if (problem.IsTerminal(v)) {
      ++terminals;
      hasFirst = hasFirst || v == problem.FirstTerminal();
    } else {
      ++others;
    }
  }
  if (terminals == 0) return false;
  if (hasFirst && terminals == problem.TerminalCount() && others >= problem.Numb()) return false;
  cut->vertices.clear();
  cut->probability = 1.0;
  for (std::uint32_t v : set) {
    for (std::uint32_t x : problem.Adjacent(v)) {
      if (mark[x]) continue;
      const double p = problem.Probability(x);
      if (p >= 1.0) return false;  // a terminal or a certain vertex: never absent
      cut->vertices.push_back(x);
    }
  }
  std::sort(cut->vertices.begin(), cut->vertices.end());
  cut->vertices.erase(std::unique(cut->vertices.begin(), cut->vertices.end()),
                      cut->vertices.end());
  if (cut->vertices.empty()) return false;
  for (std::uint32_t x : cut->vertices) cut->probability *= 1.0 - problem.Probability(x);
  return true;
}

// Order-free hash of a vertex set: the sum of a fixed random word per member.
std::uint64_t SetHash(const std::vector<std::uint32_t>& members) {
  std::uint64_t h = 0;
  for (std::uint32_t v : members) h += MixBits(v + 0x5bd1e995ULL);
  return h;
}

}  // namespace

std::vector<FailureCut> FindFailureCuts(const SamplingProblem& problem,
                                        const CutSearchLimits& limits) {
  std::vector<FailureCut> cuts;
  if (problem.IsExact()) return cuts;
  const std::uint32_t size = problem.Size();
  std::vector<std::uint8_t> mark(size, 0);
  std::unordered_set<std::uint64_t> seenSets;  // hashes of the sets and cuts met so far
  std::unordered_set<std::uint64_t> seenCuts;
  std::vector<std::vector<std::uint32_t>> level;
  for (std::uint32_t v = 0; v < size; ++v) {
    if (problem.IsTerminal(v)) level.push_back({v});
  }
  std::uint32_t examined = 0;
  FailureCut cut;
  for (std::uint32_t setSize = 1; setSize <= limits.maxSetSize && !level.empty(); ++setSize) {
    std::vector<std::vector<std::uint32_t>> next;
    for (const auto& set : level) {
      if (examined >= limits.maxSets) break;
      ++examined;
      for (std::uint32_t v : set) mark[v] = 1;
      if (CutAround(problem, set, mark, &cut) && seenCuts.insert(SetHash(cut.vertices)).second) {
        cuts.push_back(cut);
      }
      // Children are kept only while they fit in what is left of the budget.
      if (setSize < limits.maxSetSize && examined + next.size() < limits.maxSets) {
        for (std::uint32_t v : set) {
          for (std::uint32_t x : problem.Adjacent(v)) {
            if (mark[x]) continue;
            std::vector<std::uint32_t> grown = set;
            grown.insert(std::upper_bound(grown.begin(), grown.end(), x), x);
            if (seenSets.insert(SetHash(grown)).second) next.push_back(std::move(grown));
          }
        }
      }
      for (std::uint32_t v : set) mark[v] = 0;
    }
    level = std::move(next);
  }
  std::stable_sort(cuts.begin(), cuts.end(), [](const FailureCut& a, const FailureCut& b) {
    return a.probability > b.probability;
  });
  if (cuts.size() > limits.maxCuts) cuts.resize(limits.maxCuts);
  if (!cuts.empty()) {
    const double floor = cuts.front().probability * limits.minRelative;
    while (cuts.back().probability < floor) cuts.pop_back();
  }
  return cuts;
}

}  // namespace termplace
