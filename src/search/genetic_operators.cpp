// The genetic operators: random layouts, tournament selection, crossover and mutation.
//
// Layouts hold n + 1 entries with entry 0 standing for no vertex; the operators work on
// copies of entries 1..V, so working position i stands for vertex i + 1. The random draws
// happen in a fixed order (documented at each operator) so that a seeded run is reproducible.
#include "search/genetic_operators.h"

#include <algorithm>
#include <utility>

namespace termplace {
namespace {

/// Entries 1..V of a layout as a working array (empty for an empty layout).
massiv WorkingCopy(const massiv& layout) {
  return layout.empty() ? massiv{} : massiv(layout.begin() + 1, layout.end());
}

/// Writes a working array back into entries 1.. of a layout; entry 0 keeps its value.
void CopyBack(const massiv& working, massiv& layout) {
  const std::size_t count = std::min(working.size(), layout.empty() ? 0 : layout.size() - 1);
  std::copy_n(working.begin(), count, layout.begin() + 1);
}

/// Copies every entry of `from` into `to`, as far as `to` reaches; `to` keeps its length.
void CopyEntries(const massiv& from, massiv& to) {
  std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

/// The working positions (vertex - 1) of the free sites of a layout of V vertices: every
/// position without rules.
massiv FreePositions(const LayoutRules& rules, std::size_t V) {
  massiv positions = FreeSites(rules, V);
  for (std::uint16_t& p : positions) --p;
  return positions;
}

}  // namespace

LayoutScore ScoreAt(const massiv2& probs, const massiv2& unrel, std::size_t i) {
  const double r = i < probs.size() ? probs[i] : 0.0;
  return i < unrel.size() ? LayoutScore{r, unrel[i]} : ScoreOfReliability(r);
}

std::uint16_t CountNonZero(const massiv& Mas) {
  const auto count = std::count_if(Mas.begin(), Mas.end(), [](std::uint16_t v) { return v != 0; });
  return static_cast<std::uint16_t>(count);
}

bool DrawLayout(RandomSource& random, massiv& MasD, std::uint16_t n) {
  return DrawLayout(random, MasD, n, LayoutRules{});
}

// The free terminals are drawn among the free sites by position in their list: without rules
// that list is every position and the draws are those of a plain draw over 0..V-1.
bool DrawLayout(RandomSource& random, massiv& MasD, std::uint16_t n, const LayoutRules& rules) {
  massiv W = WorkingCopy(MasD);
  const std::size_t V = W.size();
  const bool restricted = RulesRestrict(rules);
  if (!restricted && V == n) return true;  // every vertex: the layout stays as it is
  const massiv fixed = FixedSites(rules);
  const massiv sites = FreePositions(rules, V);
  if (fixed.size() > n || sites.size() < n - fixed.size()) return false;
  for (const std::uint16_t v : fixed) {
    if (v > V) return false;
  }
  std::fill(W.begin(), W.end(), std::uint16_t{0});
  for (const std::uint16_t v : fixed) W[v - 1] = 1;
  const std::size_t free = n - fixed.size();
  if (free == sites.size()) {
    for (const std::uint16_t p : sites) W[p] = 1;
  } else {
    const auto range = static_cast<std::uint32_t>(sites.size());
    for (std::size_t placed = 0; placed < free; ++placed) {
      std::uint16_t p = sites[random.Integer(range)];
      while (W[p] != 0) {  // ends: fewer than sites.size() sites are taken
        p = sites[random.Integer(range)];
      }
      W[p] = 1;
    }
  }
  CopyBack(W, MasD);
  return true;
}

// Draw order: the first member, then the second; the second wins a tie.
std::uint16_t Tournament(RandomSource& random, const massiv2& probs, const massiv2& unrel,
                         std::uint16_t size) {
  const std::uint32_t first = random.Integer(size);
  const std::uint32_t second = random.Integer(size);
  const bool firstWins = MoreReliable(ScoreAt(probs, unrel, first), ScoreAt(probs, unrel, second));
  return static_cast<std::uint16_t>(firstWins ? first : second);
}

std::uint16_t Tournament(RandomSource& random, const massiv2& probs, std::uint16_t size) {
  return Tournament(random, probs, massiv2{}, size);
}

// The child keeps every position on which the parents agree and draws the missing
// terminals among the positions on which they differ. Parents that both hold termCount
// terminals always leave more differing positions than are needed; when they cannot supply
// enough (parents with fewer terminals), every differing position becomes a terminal and the
// child holds fewer than termCount. A child worse than either parent gives way to the better
// parent, B on a tie, whose reliability is taken over without a new evaluation.
void CrossoverLayouts(RandomSource& random, const LayoutValue& evaluate, std::uint16_t termCount,
                      const massiv& AmasD, const massiv& BmasD, massiv& CmasD,
                      const LayoutScore& AProb, const LayoutScore& BProb, LayoutScore& CProb) {
  const massiv A = WorkingCopy(AmasD);
  const massiv B = WorkingCopy(BmasD);
  const std::size_t V = std::min({A.size(), B.size(), CmasD.empty() ? 0 : CmasD.size() - 1});

  massiv C(V, 0);
  massiv differ;
  for (std::size_t i = 0; i < V; ++i) {
    if (A[i] == B[i]) {
      C[i] = A[i];
    } else {
      differ.push_back(static_cast<std::uint16_t>(i));
    }
  }

  const std::uint16_t shared = CountNonZero(C);
  if (shared < termCount) {
    const std::size_t missing = termCount - shared;
    if (missing >= differ.size()) {
      for (std::uint16_t p : differ) {
        C[p] = 1;
      }
    } else {
      const auto range = static_cast<std::uint32_t>(differ.size());
      for (std::size_t added = 0; added < missing; ++added) {
        std::uint16_t p = differ[random.Integer(range)];
        while (C[p] != 0) {  // ends: fewer than differ.size() positions are taken
          p = differ[random.Integer(range)];
        }
        C[p] = 1;
      }
    }
  }

  CopyBack(C, CmasD);
  CProb = evaluate(CmasD);
  if (MoreReliable(AProb, CProb) || MoreReliable(BProb, CProb)) {
    if (!MoreReliable(AProb, BProb)) {
      CopyEntries(BmasD, CmasD);
      CProb = BProb;
    } else {
      CopyEntries(AmasD, CmasD);
      CProb = AProb;
    }
  }
}

// V trials; each draws a real r and, when r <= MProb, moves a terminal: a free site i0
// (redrawn until it holds 0), then a free site i1 (redrawn until it holds 1), then swaps them.
// Without rules every position is a free site. Swaps keep the numbers of 0s and 1s on the free
// sites, so where the free sites hold no 0 or no 1 no swap can be made; the layout is left as
// it is and no trial is drawn. The layout is evaluated once in every case, and the result is
// kept unless it is worse than AProb.
void MutateLayout(RandomSource& random, const LayoutValue& evaluate, massiv& MasD, double MProb,
                  LayoutScore& AProb, const LayoutRules& rules) {
  const massiv saved = MasD;
  massiv W = WorkingCopy(MasD);
  const std::size_t V = W.size();
  const massiv sites = FreePositions(rules, V);
  bool zero = false;
  bool one = false;
  for (const std::uint16_t p : sites) {
    zero = zero || W[p] == 0;
    one = one || W[p] == 1;
  }
  if (zero && one) {
    const auto range = static_cast<std::uint32_t>(sites.size());
    for (std::size_t trial = 0; trial < V; ++trial) {
      if (random.Real() > MProb) {
        continue;
      }
      std::uint16_t i0 = sites[random.Integer(range)];
      while (W[i0] != 0) {
        i0 = sites[random.Integer(range)];
      }
      std::uint16_t i1 = sites[random.Integer(range)];
      while (W[i1] != 1) {
        i1 = sites[random.Integer(range)];
      }
      std::swap(W[i0], W[i1]);
    }
  }
  CopyBack(W, MasD);

  const LayoutScore P = evaluate(MasD);
  if (!MoreReliable(AProb, P)) {
    AProb = P;
  } else {
    MasD = saved;
  }
}

}  // namespace termplace
