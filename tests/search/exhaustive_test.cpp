// Exhaustive layout search: it must visit every layout once and keep the lexicographically
// smallest of the best ones.
#include "search/exhaustive.h"

#include <gtest/gtest.h>

#include <atomic>

#include <bit>
#include <set>
#include <thread>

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

/// Exhaustive run on `g` with the factoring engine; fails the test on a refusal.
ExhaustiveResult Exhaustive(const kGraph& g, std::uint16_t terms, std::uint16_t numb, int threads,
                            const ExhaustiveProgress& progress = nullptr) {
  const LayoutEvaluator evaluator(g, numb, EngineOptions{EngineKind::Factoring});
  const std::uint64_t total = LayoutCountCapped(VertexCountOf(g.KAO), terms, kMaxExhaustiveLayouts);
  ExhaustiveResult result;
  std::string err;
  EXPECT_TRUE(ExhaustiveSearch(evaluator, terms, total, threads, progress, &result, &err)) << err;
  return result;
}

TEST(ExhaustiveSearch, MatchesABruteForceOverAllSubsetsIncludingTieOrder) {
  for (std::uint16_t terms = 1; terms <= 6; ++terms) {
    for (std::uint16_t numb : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}}) {
      const std::uint64_t total = LayoutCountCapped(7, terms, kMaxExhaustiveLayouts);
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
      for (int threads : {1, 2, 3}) {
        const std::thread::id caller = std::this_thread::get_id();
        std::uint64_t lastDone = 0;
        const ExhaustiveResult result =
            Exhaustive(Irregular(0.7), terms, numb, threads,
                       [&](std::uint64_t done, std::uint64_t all) {
                         EXPECT_EQ(std::this_thread::get_id(), caller);
                         EXPECT_GT(done, lastDone);
                         EXPECT_EQ(all, total);
                         lastDone = done;
                       });
        EXPECT_EQ(result.layouts, total);
        EXPECT_EQ(lastDone, total) << "the last report is the end";
        EXPECT_EQ(result.best, best) << terms << " " << numb;
        std::vector<int> found;
        for (int v = 1; v <= 7; ++v) {
          if (result.bestLayout[static_cast<std::size_t>(v)] == 1) found.push_back(v);
        }
        EXPECT_EQ(found, bestList) << terms << " " << numb << " threads " << threads;
      }
    }
  }
}

// A stop ends the run with the best of the layouts evaluated so far, marked stopped; asked
// before the first, it leaves no best at all.
TEST(ExhaustiveSearch, AStopKeepsTheBestOfWhatWasEvaluated) {
  const kGraph g = Irregular(0.7);
  const LayoutEvaluator evaluator(g, 1, EngineOptions{EngineKind::Factoring});
  const std::uint64_t total = LayoutCountCapped(7, 3, kMaxExhaustiveLayouts);
  for (const bool atOnce : {true, false}) {
    std::atomic<bool> cancel{atOnce};
    ExhaustiveResult result;
    std::string err;
    // Without a stop at once, the first progress report asks for it.
    ASSERT_TRUE(ExhaustiveSearch(
        evaluator, 3, total, 1, [&cancel](std::uint64_t, std::uint64_t) { cancel = true; }, &result,
        &err, &cancel))
        << err;
    EXPECT_TRUE(result.stopped);
    if (atOnce) {
      EXPECT_EQ(result.layouts, 0u);
      EXPECT_TRUE(result.bestLayout.empty());
      continue;
    }
    EXPECT_GT(result.layouts, 0u);
    EXPECT_LT(result.layouts, total);
    EXPECT_EQ(result.best, evaluator.Value(result.bestLayout));
  }
  EXPECT_FALSE(Exhaustive(g, 3, 1, 2).stopped);
}

TEST(ExhaustiveSearch, AllLayoutsTiedGivesTheFirstOneOnAnyNumberOfThreads) {
  // Numb larger than any layout leaves: every layout is 0, so 1,2,3 must be reported.
  for (int threads : {1, 2, 4}) {
    const ExhaustiveResult result = Exhaustive(Irregular(0.5), 3, 10, threads);
    EXPECT_EQ(result.best, 0.0);
    EXPECT_EQ(result.bestLayout, (massiv{0, 1, 1, 1, 0, 0, 0, 0})) << threads;
    EXPECT_EQ(result.layouts, 35u);
  }
}

TEST(ExhaustiveSearch, TiesAcrossTheThreadsGoToTheLowestRankedLayout) {
  // A 14-cycle: every rotation of a layout has its value, so each value is reached by many
  // layouts that different threads evaluate.
  const std::uint16_t n = 14;
  kGraph g;
  g.KAO.push_back(0);
  for (std::uint16_t v = 1; v <= n; ++v) {
    g.FO.push_back(static_cast<std::uint16_t>(v == 1 ? n : v - 1));
    g.FO.push_back(static_cast<std::uint16_t>(v == n ? 1 : v + 1));
    g.KAO.push_back(static_cast<std::uint16_t>(g.FO.size()));
  }
  g.PArray.assign(n, 0.6);
  g.Targets.assign(n + 1u, 0);

  // The first layout in lexicographic order of the sorted terminal lists reaching the best.
  kGraph h = g;
  double best = -1;
  massiv first;
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    if (std::popcount(mask) != 5) continue;
    massiv layout(n + 1u, 0);
    std::vector<int> list;
    for (int v = 1; v <= n; ++v) {
      if (mask & (1u << (v - 1))) layout[static_cast<std::size_t>(v)] = 1;
    }
    const double r = WSN(h, layout, 2);
    // Masks do not run in list order: compare the lists when the values tie.
    auto listOf = [](const massiv& l) {
      std::vector<int> out;
      for (std::size_t v = 1; v < l.size(); ++v) if (l[v] == 1) out.push_back(static_cast<int>(v));
      return out;
    };
    if (r > best || (r == best && listOf(layout) < listOf(first))) {
      best = r;
      first = layout;
    }
  }
  for (int threads : {1, 2, 3}) {
    const ExhaustiveResult result = Exhaustive(g, 5, 2, threads);
    EXPECT_EQ(result.layouts, 2002u);
    EXPECT_EQ(result.best, best);
    EXPECT_EQ(result.bestLayout, first) << threads;
  }
}

}  // namespace
}  // namespace termplace
