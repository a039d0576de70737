// The likeliest pieces a terminal can be left in: their sum is never above the exact 1 - R, and
// is the exact value once every failing region of the first terminal is found.
#include "reliability/bounds/piece_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "brute_force_oracle.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Edge;

// The regions of g's layout of `terms` (1-based): lists taken either way, repeats and loops
// dropped, vertex v as v - 1.
double SumOf(const kGraph& g, const std::vector<std::uint16_t>& terms, std::uint16_t numb,
             std::size_t budget) {
  const std::size_t n = g.KAO.size() - 1;
  std::vector<std::vector<std::uint32_t>> adjacent(n);
  for (std::size_t v = 1; v <= n; ++v) {
    for (std::size_t i = g.KAO[v - 1]; i < g.KAO[v]; ++i) {
      const std::size_t w = g.FO[i];
      if (w == v) continue;
      adjacent[v - 1].push_back(static_cast<std::uint32_t>(w - 1));
      adjacent[w - 1].push_back(static_cast<std::uint32_t>(v - 1));
    }
  }
  for (auto& list : adjacent) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  const PieceRegions regions(std::move(adjacent), {g.PArray.begin(), g.PArray.end()});
  PieceRegions::Scratch s = regions.NewScratch();
  std::vector<std::uint32_t> zeroBased;
  for (std::uint16_t t : terms) zeroBased.push_back(t - 1u);
  return regions.Sum(zeroBased, numb, budget, s);
}

// Hand-drawn graphs, each region counted by hand.
TEST(PieceRegions, SumsTheRegionsOfSmallGraphs) {
  struct Case {
    const char* name;
    std::uint16_t n;
    std::vector<Edge> edges;
    std::vector<std::uint16_t> terms;
    std::uint16_t numb;
    std::size_t budget;
    double certain;
    bool whole = true;  // every failing region found: the exact value
  };
  const double p = 0.9;
  const Case cases[] = {
      // 1 - 2 - 3, terminals 1 and 3: only {1} (2 absent) fails.
      {"path, ends", 3, testing::PathEdges(3), {1, 3}, 1, 100, 0.1},
      // Terminal 1 on a path of 4, Numb 2: {1} (2 absent) and {1, 2} (3 absent).
      {"path, short", 4, testing::PathEdges(4), {1}, 2, 100, 0.1 + p * 0.1},
      // A budget of one region grows the root's alone, yet sums the regions it makes; {1, 2, 3}
      // (4 absent) is left out.
      {"path, one region", 4, testing::PathEdges(4), {1}, 3, 1, 0.1 + p * 0.1, false},
      // Cycle of 4, terminals 1 and 3: {1} (2, 4 absent); {1, 2} and {1, 4} hold 3's neighbour.
      {"cycle, opposite", 4, testing::CycleEdges(4), {1, 3}, 1, 100, 0.01},
      // Two adjacent terminals share a piece from the start: {1, 2} (3 absent), Numb 1.
      {"path, adjacent terminals", 3, testing::PathEdges(3), {1, 2}, 1, 100, 0.1},
  };
  for (const Case& c : cases) {
    const kGraph g = testing::MakeGraph(c.n, c.edges, {}, p);
    const double sum = SumOf(g, c.terms, c.numb, c.budget);
    EXPECT_NEAR(sum, c.certain, 1e-15) << c.name;
    const double q = oracle::LayoutUnreliability(g, c.terms, c.numb);
    if (c.whole) {
      EXPECT_NEAR(sum, q, 1e-15) << c.name;
    } else {
      EXPECT_LT(sum, q) << c.name;
    }
  }
}

// Random graphs with vertices of their own p, some certain to be present or absent: every
// layout of up to three terminals. Unbounded, the first terminal's regions are the whole
// partition of the failures and sum to the exact value; a budget of a few regions stays below.
TEST(PieceRegions, ExactWhenUnboundedAndNeverAboveOnRandomGraphs) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> unit(0.3, 0.97);
  int layouts = 0;
  for (int round = 0; round < 16; ++round) {
    const auto n = static_cast<std::uint16_t>(6 + round % 6);
    const std::vector<Edge> edges =
        round % 2 == 0 ? testing::RandomEdges(n, 0.4, rng) : testing::UnitDiskEdges(n, 0.5, rng);
    kGraph g = testing::MakeGraph(n, edges, {}, 0.9);
    for (double& p : g.PArray) p = unit(rng);
    if (round % 4 == 1) g.PArray[1] = 1.0;  // a certain non-terminal
    if (round % 4 == 2) g.PArray[2] = 0.0;  // a vertex that is never there
    const auto numb = static_cast<std::uint16_t>(round % 5);
    for (std::uint16_t a = 1; a <= n; ++a) {
      for (std::uint16_t b = a; b <= n; b = static_cast<std::uint16_t>(b + 2)) {
        std::vector<std::uint16_t> terms{a};
        if (b != a) terms.push_back(b);
        if (b + 1 <= n && b != a) terms.push_back(static_cast<std::uint16_t>(b + 1));
        const double q = oracle::LayoutUnreliability(g, terms, numb);
        ASSERT_NEAR(SumOf(g, terms, numb, 1u << 20), q, 1e-12 * q + 1e-300)
            << "round " << round << " terminals from " << a << ", " << b;
        for (std::size_t budget : {1, 2, 5}) {
          ASSERT_LE(SumOf(g, terms, numb, budget), q * (1 + 1e-12))
              << "round " << round << " budget " << budget;
        }
        ++layouts;
      }
    }
  }
  EXPECT_GT(layouts, 100);
}

}  // namespace
}  // namespace termplace
