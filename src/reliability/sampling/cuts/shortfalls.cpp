#include "reliability/sampling/cuts/shortfalls.h"

#include <algorithm>
#include <cmath>

#include "reliability/network/first_terminal_search.h"
#include "reliability/network/sampling_problem.h"

namespace termplace {
namespace {

// Probability below which a region's shortfall is not looked for.
constexpr double kShortfallFloor = 1e-9;

}  // namespace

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
              KnownSets* known, bool breaks, std::uint32_t shortLimit, CutCheckScratch* scratch) {
  std::sort(cut.vertices.begin(), cut.vertices.end());
  if (cut.vertices.empty() || !known->Insert(cut.vertices)) return;
  if (breaks) {
    cuts->push_back(std::move(cut));
    return;
  }
  // The caller's buffers: a search checks thousands of separators of one piece.
  CutCheckScratch own;
  CutCheckScratch& s = scratch != nullptr ? *scratch : own;
  std::vector<std::uint8_t>& present = s.present;
  std::vector<std::uint32_t>& queue = s.queue;
  std::vector<std::uint32_t>& seen = s.seen;
  std::uint32_t& stamp = s.stamp;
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
  const bool whole = GrowPiece(
      members, 0,
      [&](std::uint32_t u) -> const std::vector<std::uint32_t>& { return problem.Adjacent(u); },
      [&](std::uint32_t, std::uint32_t y) {
        if (!present[y]) return Walk::Skip;
        present[y] = 0;
        return !problem.IsTerminal(y) && ++others > shortLimit ? Walk::TakeAndStop : Walk::Take;
      });
  if (!whole) return;
  FailureCut shortfall;
  if (MakeShortfall(problem, members, std::move(cut.vertices), &shortfall)) {
    cuts->push_back(std::move(shortfall));
  }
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

}  // namespace termplace
