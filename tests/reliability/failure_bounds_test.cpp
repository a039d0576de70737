// Lower bounds on 1 - R: never above the exact value (also for the layouts a group bound covers),
// and equal to it where a few failure sets are the whole story.
#include "reliability/bounds/failure_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "brute_force_oracle.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Edge;

// Small graphs whose failure events are unions of a few sets: the bound is the exact value.
TEST(FailureBounds, ExactWhereAFewSetsAreTheWholeStory) {
  struct Case {
    const char* name;
    std::uint16_t n;
    std::vector<Edge> edges;
    std::vector<std::uint16_t> terms;
    std::uint16_t numb;
    double p;
    double q;  // exact 1 - R
  };
  const Case cases[] = {
      // Only the middle vertex can cut the ends apart.
      {"path, ends", 3, testing::PathEdges(3), {1, 3}, 1, 0.9, 0.1},
      // Both middle vertices must fail: one cut of two.
      {"cycle, opposite", 4, testing::CycleEdges(4), {1, 3}, 1, 0.9, 0.01},
      // Vertex 2 absent leaves none, 3 absent leaves one of the two needed: disjoint sets.
      {"path, sealed short", 4, testing::PathEdges(4), {1}, 2, 0.9, 1 - 0.81},
      // No set to cut: only too few of the three non-terminals present fails.
      {"complete, short",
       4,
       {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}},
       {1},
       3,
       0.9,
       1 - 0.729},
      // Numb 0 and a lone terminal: nothing can fail.
      {"lone terminal", 3, testing::PathEdges(3), {2}, 0, 0.8, 0.0},
  };
  for (const Case& c : cases) {
    const kGraph g = testing::MakeGraph(c.n, c.edges, {}, c.p);
    const FailureBounds bounds(g, c.numb);
    auto scratch = bounds.MakeScratch();
    const FailureBound b = bounds.Bound(c.terms, *scratch);
    EXPECT_NEAR(b.q, c.q, 2e-12 * c.q) << c.name;  // rounded down by 1e-12 relative
    EXPECT_LE(b.q, c.q) << c.name;
    EXPECT_NEAR(oracle::LayoutUnreliability(g, c.terms, c.numb), c.q, 1e-15) << c.name;
  }
}

TEST(FailureBounds, TellsFailureSetsApart) {
  // 1 - 2 - 3 - 4 - 5 with a chord 2 - 4.
  std::vector<Edge> edges = testing::PathEdges(5);
  edges.push_back({2, 4});
  const kGraph g = testing::MakeGraph(5, edges, {}, 0.9);
  const FailureBounds bounds(g, 2);
  auto scratch = bounds.MakeScratch();
  struct Case {
    std::vector<std::uint16_t> terms, set;
    bool failure;
  };
  const Case cases[] = {
      {{1, 5}, {3}, false},    // the chord goes round 3
      {{1, 5}, {2}, true},     // cuts 1 off
      {{1, 5}, {3, 4}, true},  // cuts 5 off
      {{1, 5}, {1}, false},    // a terminal never fails
      {{3}, {2, 4}, true},     // 3 sealed alone, short of 2
      {{1}, {3}, false},       // 1 with 2, 4, 5: enough
      {{1}, {4}, false},       // 1's piece keeps 2 and 3: as many as Numb asks for
      {{1}, {3, 4}, true},     // only 2 is left with 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bounds.IsFailureSet(c.terms, c.set, *scratch), c.failure)
        << c.terms.size() << " terminals, set of " << c.set.size();
  }
}

// On random graphs, every layout of up to three terminals: the bound is never above the exact
// 1 - R, nor above the 1 - R of a layout with one more terminal outside what the bound rests on.
TEST(FailureBounds, NeverAboveTheExactValueOnRandomGraphs) {
  std::mt19937_64 rng(11);
  int tight = 0;
  int layouts = 0;
  for (int round = 0; round < 12; ++round) {
    const std::uint16_t n = static_cast<std::uint16_t>(6 + round % 5);
    const std::vector<Edge> edges =
        round % 2 == 0 ? testing::RandomEdges(n, 0.35, rng) : testing::UnitDiskEdges(n, 0.5, rng);
    const double p = round % 3 == 0 ? 0.6 : 0.9;
    const std::uint16_t numb = static_cast<std::uint16_t>(round % 4);
    const kGraph g = testing::MakeGraph(n, edges, {}, p);
    const FailureBounds bounds(g, numb);
    auto scratch = bounds.MakeScratch();
    for (std::uint16_t a = 1; a <= n; ++a) {
      for (std::uint16_t b = a; b <= n; ++b) {
        std::vector<std::uint16_t> terms{a};
        if (b != a) terms.push_back(b);
        const double q = oracle::LayoutUnreliability(g, terms, numb);
        const FailureBound bound = bounds.Bound(terms, *scratch);
        ASSERT_LE(bound.q, q * (1 + 1e-13)) << "round " << round << " " << a << "," << b;
        ++layouts;
        tight += bound.q >= 0.5 * q ? 1 : 0;
        // Every third terminal outside the sets keeps the bound (the group rule).
        const FailureBound group = bounds.Bound(terms, *scratch, /*single=*/true);
        ASSERT_LE(group.q, bound.q * (1 + 1e-13));
        for (std::uint16_t c = 1; c <= n; ++c) {
          if (std::find(terms.begin(), terms.end(), c) != terms.end() ||
              std::binary_search(group.rests.begin(), group.rests.end(), c)) {
            continue;
          }
          std::vector<std::uint16_t> more = terms;
          more.push_back(c);
          ASSERT_LE(group.q, oracle::LayoutUnreliability(g, more, numb) * (1 + 1e-13))
              << "round " << round << " " << a << "," << b << " + " << c;
        }
      }
    }
  }
  // Not a vacuous bound: on most of these small layouts it is within a factor of two.
  EXPECT_GT(tight, layouts / 2);
}

// A terminal in a room of four non-terminals (a clique) with one door (vertex 6, next to all of
// them) and Numb 4: no set of fewer than two vertices seals the room short, but the door absent
// with any of the room missing fails. The room's count behind its door bounds that (0.88 of the
// exact value); the sealed sets alone stop near 0.01, under a third of it.
TEST(FailureBounds, CountsARoomPastNumbBehindItsDoor) {
  std::vector<Edge> edges;
  for (std::uint16_t u = 1; u <= 5; ++u) {
    for (std::uint16_t v = u + 1; v <= 5; ++v) {
      edges.push_back({u, v});
      edges.push_back({static_cast<std::uint16_t>(u + 6), static_cast<std::uint16_t>(v + 6)});
    }
  }
  for (std::uint16_t v = 2; v <= 5; ++v) edges.push_back({v, 6});
  edges.push_back({6, 7});
  const kGraph g = testing::MakeGraph(11, edges, {}, 0.9);
  const FailureBounds bounds(g, 4);
  auto scratch = bounds.MakeScratch();
  const double q = oracle::LayoutUnreliability(g, {1}, 4);
  const double b = bounds.Bound(std::vector<std::uint16_t>{1}, *scratch).q;
  EXPECT_LE(b, q);
  EXPECT_GT(b, 0.85 * q) << b << " of " << q;
}

// Numb near the non-terminals and low p, where regions are counted past Numb: on random graphs
// every layout of one or two terminals, the bound (also when asked only whether it passes half
// the exact value) is never above the exact 1 - R.
TEST(FailureBounds, NeverAboveTheExactValueWithNumbNearTheWholeGraph) {
  std::mt19937_64 rng(29);
  for (int round = 0; round < 12; ++round) {
    const std::uint16_t n = static_cast<std::uint16_t>(7 + round % 5);
    const std::vector<Edge> edges =
        round % 2 == 0 ? testing::RandomEdges(n, 0.4, rng) : testing::UnitDiskEdges(n, 0.55, rng);
    const double p = round % 3 == 0 ? 0.5 : (round % 3 == 1 ? 0.7 : 0.9);
    const auto numb = static_cast<std::uint16_t>(n - 3 - round % 3);
    const kGraph g = testing::MakeGraph(n, edges, {}, p);
    const FailureBounds bounds(g, numb);
    auto scratch = bounds.MakeScratch();
    for (std::uint16_t a = 1; a <= n; ++a) {
      for (std::uint16_t b = a; b <= n; ++b) {
        std::vector<std::uint16_t> terms{a};
        if (b != a) terms.push_back(b);
        const double q = oracle::LayoutUnreliability(g, terms, numb);
        ASSERT_LE(bounds.Bound(terms, *scratch).q, q * (1 + 1e-13))
            << "round " << round << " " << a << "," << b;
        ASSERT_LE(bounds.Bound(terms, *scratch, false, q / 2).q, q * (1 + 1e-13))
            << "round " << round << " " << a << "," << b;
      }
    }
  }
}

}  // namespace
}  // namespace termplace
