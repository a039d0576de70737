// Exhaustive layout search: it must visit every layout once and keep the lexicographically
// smallest of the best ones.
#include "search/exhaustive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <random>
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
      {30, 15, 155'117'520, 155'117'520},        // exactly at the cap: still counted
      {30, 15, 155'117'519, 155'117'520},        // one below: cap + 1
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
        const ExhaustiveResult result = Exhaustive(Irregular(0.7), terms, numb, threads,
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

/// A cycle of n vertices at p: every rotation of a layout has its value, so each value is
/// reached by many layouts that different threads or processes evaluate.
kGraph Cycle(std::uint16_t n, double p) {
  kGraph g;
  g.KAO.push_back(0);
  for (std::uint16_t v = 1; v <= n; ++v) {
    g.FO.push_back(static_cast<std::uint16_t>(v == 1 ? n : v - 1));
    g.FO.push_back(static_cast<std::uint16_t>(v == n ? 1 : v + 1));
    g.KAO.push_back(static_cast<std::uint16_t>(g.FO.size()));
  }
  g.PArray.assign(n, p);
  g.Targets.assign(n + 1u, 0);
  return g;
}

TEST(ExhaustiveSearch, TiesAcrossTheThreadsGoToTheLowestRankedLayout) {
  const std::uint16_t n = 14;
  const kGraph g = Cycle(n, 0.6);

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
      for (std::size_t v = 1; v < l.size(); ++v)
        if (l[v] == 1) out.push_back(static_cast<int>(v));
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

/// Deals a fixed list of ranges, in the list's order.
class ListDealer : public LayoutDealer {
 public:
  explicit ListDealer(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges)
      : ranges_(std::move(ranges)) {}
  bool Next(std::uint64_t* first, std::uint64_t* count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ == ranges_.size()) return false;
    *first = ranges_[next_].first;
    *count = ranges_[next_].second;
    ++next_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
  std::size_t next_ = 0;
};

// As processes of a cluster run it: ranges of any size dealt out of order to several "processes"
// (each with its threads), their bests folded in any order, give the best one process finds.
TEST(ExhaustiveSearch, RangesDealtOutOfOrderAndFoldedInAnyOrderGiveTheSameBest) {
  const std::uint16_t n = 14;
  const std::uint16_t terms = 5;
  const kGraph g = Cycle(n, 0.6);
  const LayoutEvaluator evaluator(g, 2, EngineOptions{EngineKind::Factoring});
  const std::uint64_t total = LayoutCountCapped(n, terms, kMaxExhaustiveLayouts);
  const ExhaustiveResult alone = Exhaustive(g, terms, 2, 1);

  std::mt19937_64 random(7);
  for (int trial = 0; trial < 5; ++trial) {
    // Guided ranges as the dealer makes them, then shuffled and split over three processes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::uint64_t next = 0; next < total;) {
      const std::uint64_t size = GuidedRangeSize(total - next, 1 + random() % 6);
      ranges.emplace_back(next, size);
      next += size;
    }
    std::shuffle(ranges.begin(), ranges.end(), random);
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> dealt(3);
    for (const auto& r : ranges) dealt[random() % 3].push_back(r);
    std::vector<RankedBest> bests;
    for (std::size_t p = 0; p < dealt.size(); ++p) {
      ListDealer dealer(dealt[p]);
      RankedBest best;
      std::string err;
      ASSERT_TRUE(
          EvaluateDealtLayouts(evaluator, terms, static_cast<int>(p) + 1, dealer, {}, &best, &err))
          << err;
      bests.push_back(best);
    }
    std::shuffle(bests.begin(), bests.end(), random);
    RankedBest folded;
    for (const RankedBest& b : bests) FoldBest(&folded, b);
    EXPECT_EQ(folded.layouts, total);
    EXPECT_EQ(folded.score.r, alone.best);
    EXPECT_EQ(folded.score.q, alone.bestUnrel);
    EXPECT_EQ(LayoutOfRank(folded.rank, n, terms), alone.bestLayout) << "trial " << trial;
  }
}

TEST(ExhaustiveSearch, GuidedRangesShrinkAndCoverEveryLayout) {
  struct Case {
    std::uint64_t left, workers, expected;
  };
  const Case cases[] = {{1000, 2, 125}, {7, 2, 1}, {1, 64, 1}, {0, 4, 0}, {100, 0, 25}};
  for (const Case& c : cases) {
    EXPECT_EQ(GuidedRangeSize(c.left, c.workers), c.expected) << c.left << " " << c.workers;
  }
}

}  // namespace
}  // namespace termplace
