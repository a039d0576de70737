/*
 * Turns overlapping ways of failing into one certain lower bound on the failure probability and
 * reconciles sampled intervals with it. Redrawing comes first, giving the samples a chance to
 * reach the bound; the interval that remains is then moved or cut. No state is kept between calls.
 */
#include "reliability/sampling/failure_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_set>

namespace termplace {

double FailureLowerBound(const std::vector<FailureCut>& ways, std::vector<FailureCut>* chosen) {
  if (chosen) chosen->clear();
  std::vector<std::size_t> order(ways.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ways[a].probability > ways[b].probability;
  });
  std::unordered_set<std::uint32_t> used;
  // log of the probability that no chosen way fails, summed as log1p for small q.
  double holdLog = 0;
  for (std::size_t c : order) {
    const FailureCut& way = ways[c];
    if (!(way.probability > 0)) continue;
    const auto touches = [&](const std::vector<std::uint32_t>& set) {
      return std::any_of(set.begin(), set.end(),
                         [&](std::uint32_t v) { return used.count(v) != 0; });
    };
    // One shared vertex would make two ways dependent, and the product of their holding
    // probabilities would no longer be exact.
    if (touches(way.vertices) || touches(way.region)) continue;
    used.insert(way.vertices.begin(), way.vertices.end());
    used.insert(way.region.begin(), way.region.end());
    holdLog += std::log1p(-std::min(1.0, way.probability));
    if (chosen) chosen->push_back(way);
  }
  // Disjoint ways of 0.1 and 0.2 give 1 - 0.9 * 0.8 = 0.28; expm1 keeps tiny results from rounding
  // to 0.
  return -std::expm1(holdLog);
}

SampledInterval HeldAtBound(SampledInterval sampled, double bound) {
  SampledInterval held = sampled;
  if (held.high < bound) {
    held.belowBound = true;
    // Samples' [0.01, 0.03] against a bound of 0.05 becomes [0.05, 0.07].
    held.high = std::min(1.0, bound + (sampled.high - sampled.low));
  }
  held.low = std::max(held.low, bound);
  held.q = std::max(held.q, bound);
  held.high = std::max(held.high, held.q);
  return held;
}

int RedrawWhileBelow(double bound, int most, const std::function<double()>& high,
                     const std::function<void()>& drawAgain, const std::function<bool()>& stopped) {
  int redraws = 0;
  // The stop is asked before high(), so a stopped run's incomplete sums are not judged.
  while (redraws < most && !stopped() && high() < bound) {
    drawAgain();
    ++redraws;
  }
  return redraws;
}

}  // namespace termplace
