// Exhaustive layout search: it must visit every layout once and keep the lexicographically
// smallest of the best ones.
#include "cli/exhaustive.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "reliability/layout_evaluation.h"

namespace termplace {
namespace {

TEST(LayoutCount, BinomialValuesAndTheCap) {
  struct Case {
    std::uint64_t n, k, cap, expected;
  };
  const Case cases[] = {
      {5, 2, 1000, 10},
      {5, 0, 1000, 1},
      {5, 5, 1000, 1},
      {4, 5, 1000, 0},
      {30, 15, 1'000'000'000, 155'117'520},
      {30, 15, 155'117'520, 155'117'520},   // exactly at the cap: still counted
      {30, 15, 155'117'519, 155'117'520},   // one below: cap + 1
      {65535, 32767, 100'000'000, 100'000'001},  // huge: no overflow, just "too many"
      {65535, 1, 100'000'000, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutCountCapped(c.n, c.k, c.cap), c.expected) << c.n << " " << c.k;
  }
}

// An irregular graph so that layouts differ in reliability, with a tie group as well:
//
//   1 - 2 - 3 - 4
//   |   |       |
//   5 - 6       7
kGraph Irregular(double p) {
  kGraph g;
  g.KAO = {0, 2, 5, 7, 9, 11, 13, 14};
  g.FO = {2, 5, 1, 3, 6, 2, 4, 3, 7, 1, 6, 2, 5, 4};
  g.PArray.assign(7, p);
  g.Targets.assign(8, 0);
  return g;
}

TEST(ExhaustiveSearch, MatchesABruteForceOverAllSubsetsIncludingTieOrder) {
  for (std::uint16_t terms = 1; terms <= 6; ++terms) {
    for (std::uint16_t numb : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}}) {
      kGraph g = Irregular(0.7);
      std::uint64_t total = LayoutCountCapped(7, terms, kMaxExhaustiveLayouts);
      std::uint64_t calls = 0;
      ExhaustiveResult result =
          ExhaustiveSearch(g, terms, numb, total, [&](std::uint64_t done, std::uint64_t all) {
            EXPECT_EQ(done, ++calls);
            EXPECT_EQ(all, total);
          });
      EXPECT_EQ(result.layouts, total);
      EXPECT_EQ(calls, total);

      // Independent: every subset of the right size; best value, then smallest sorted list.
      kGraph h = Irregular(0.7);
      double best = -1;
      std::vector<int> bestList;
      for (unsigned mask = 0; mask < (1u << 7); ++mask) {
        if (std::popcount(mask) != terms) continue;
        massiv layout(8, 0);
        std::vector<int> list;
        for (int v = 1; v <= 7; ++v) {
          if (mask & (1u << (v - 1))) {
            layout[static_cast<std::size_t>(v)] = 1;
            list.push_back(v);
          }
        }
        double r = WSN(h, layout, numb);
        if (r > best || (r == best && list < bestList)) {
          best = r;
          bestList = list;
        }
      }
      EXPECT_EQ(result.best, best) << terms << " " << numb;
      std::vector<int> found;
      for (int v = 1; v <= 7; ++v) {
        if (result.bestLayout[static_cast<std::size_t>(v)] == 1) found.push_back(v);
      }
      EXPECT_EQ(found, bestList) << terms << " " << numb;
    }
  }
}

TEST(ExhaustiveSearch, AllLayoutsTiedGivesTheFirstOne) {
  // Numb larger than any layout leaves: every layout is 0, so 1,2,3 must be reported.
  kGraph g = Irregular(0.5);
  ExhaustiveResult result = ExhaustiveSearch(g, 3, 10, 35, nullptr);
  EXPECT_EQ(result.best, 0.0);
  EXPECT_EQ(result.bestLayout, (massiv{0, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(result.layouts, 35u);
}

}  // namespace
}  // namespace termplace
