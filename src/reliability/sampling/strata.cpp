#include "reliability/sampling/strata.h"

#include <cstddef>

namespace termplace {
namespace {

// Small pieces: every set of at most s absent drawn vertices is decided exactly, s the largest
// size (at most half the drawn vertices) whose sets number at most kExactSets in all, and only
// the rest is sampled, when its probability is at most kTailLimit. There failure may take any of
// thousands of small sets of like probability, which neither a list of cuts nor a bias holds.
constexpr std::uint64_t kExactSets = 60000;
constexpr double kTailLimit = 0.05;

}  // namespace

bool SplitStrata(const SamplingProblem& problem, Strata* out) {
  const std::vector<std::uint32_t>& drawn = problem.Drawn();
  const std::uint64_t d = drawn.size();
  std::uint64_t sets = 1;
  std::uint32_t largest = 0;
  for (std::uint64_t size = 1, count = d; 2 * size <= d; ++size) {
    if (sets + count > kExactSets) break;
    sets += count;
    largest = static_cast<std::uint32_t>(size);
    count = count * (d - size) / (size + 1);  // C(d, size + 1)
  }
  if (largest < 2) return false;
  std::vector<std::vector<double>> ways(d + 1);
  ways[d].assign(1, 1.0);
  for (std::uint64_t i = d; i-- > 0;) {
    const double p = problem.Probability(drawn[i]);
    ways[i].assign(d - i + 1, 0.0);
    for (std::uint64_t j = 0; j <= d - i; ++j) {
      if (j < ways[i + 1].size()) ways[i][j] += p * ways[i + 1][j];
      if (j > 0) ways[i][j] += (1.0 - p) * ways[i + 1][j - 1];
    }
  }
  double tail = 0;
  for (std::uint64_t k = largest + 1; k <= d; ++k) tail += ways[0][k];
  if (!(tail > 0) || tail > kTailLimit) return false;

  // Sum over the sets of 1..largest absent vertices, in lexicographic order of drawn indices.
  double allPresent = 1;
  std::vector<double> ratio(d);
  for (std::uint64_t i = 0; i < d; ++i) {
    const double p = problem.Probability(drawn[i]);
    allPresent *= p;
    ratio[i] = (1.0 - p) / p;
  }
  std::vector<std::uint8_t> present = problem.FixedPresence();
  for (std::uint32_t v : drawn) present[v] = 1;
  std::vector<std::uint32_t> queue(problem.Size());
  std::vector<std::uint32_t> seen(problem.Size(), 0);
  std::uint32_t stamp = 0;
  double exact = 0;
  std::vector<std::size_t> pick;
  for (std::size_t size = 1; size <= largest; ++size) {
    pick.resize(size);
    for (std::size_t i = 0; i < size; ++i) pick[i] = i;
    while (true) {
      double probability = allPresent;
      for (std::size_t i : pick) {
        present[drawn[i]] = 0;
        probability *= ratio[i];
      }
      if (!problem.Holds(present.data(), queue.data(), seen.data(), ++stamp)) exact += probability;
      for (std::size_t i : pick) present[drawn[i]] = 1;
      std::size_t i = size;
      while (i > 0 && pick[i - 1] == d - size + i - 1) --i;
      if (i == 0) break;
      ++pick[i - 1];
      for (std::size_t j = i; j < size; ++j) pick[j] = pick[j - 1] + 1;
    }
  }
  out->largest = largest;
  out->exact = exact;
  out->tail = tail;
  out->ways = std::move(ways);
  return true;
}

}  // namespace termplace
