// Ranking finalists whose values are estimates: a scripted estimator whose loose estimates
// mislead, and runs whose scores and tighter estimates are scripted around the scorer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/layouts.h"
#include "search/genetic_run.h"
#include "search/racing.h"
#include "search/search_test_support.h"

namespace termplace {
namespace {

using testing::LayoutOf;

/// An estimate of 1 - R = q, off by `bias` (relative), with a 95% interval of relative
/// half-width `rel` around it.
Evaluation Estimate(double q, double bias, double rel) {
  Evaluation e;
  e.estimated = true;
  e.unreliability = q * (1 + bias);
  e.value = 1 - e.unreliability;
  e.unreliabilityLow = e.unreliability * (1 - rel);
  e.unreliabilityHigh = e.unreliability * (1 + rel);
  return e;
}

Evaluation Exact(double q) {
  Evaluation e;
  e.unreliability = q;
  e.value = 1 - q;
  return e;
}

// Finalist i is the layout {i + 1} of a 10-vertex graph. A tighter estimate at relative error e
// is off by bias * e / 0.1 of the true q (scripted per finalist), with half-width e.
struct RaceCase {
  std::string name;
  std::vector<double> truth;       ///< true 1 - R per finalist
  std::vector<double> looseBias;   ///< bias of the first estimate (relative error 0.1)
  std::vector<double> biasPerErr;  ///< bias of a tighter one, per 0.1 of its relative error
  bool estimated = true;
  std::size_t best;
  std::vector<std::size_t> tiedWith;
  int rounds;
  std::vector<std::vector<std::size_t>> batches;  ///< finalists estimated again, per round
};

TEST(RaceFinalistsTest, TightensTheOverlappingUntilTheBestIsClearOrTheRoundsAreSpent) {
  const std::vector<RaceCase> cases = {
      {"apart from the start: no estimate again",
       {1e-9, 3e-9, 9e-9},
       {0, 0, 0},
       {0, 0, 0},
       true,
       0,
       {},
       0,
       {}},
      // The loose point of finalist 1 lies below finalist 0's, but it is the worse one; the
      // third is apart from both and drops out at once.
      {"loose points mislead, one round tells them apart",
       {1.0e-9, 1.3e-9, 5e-9},
       {0.1, -0.2, 0},
       {0, 0, 0},
       true,
       0,
       {},
       1,
       {{1, 0}}},
      {"two rounds: the first still overlaps",
       {1.0e-9, 1.06e-9, 5e-9},
       {0.05, -0.05, 0},
       {0, 0, 0},
       true,
       0,
       {},
       2,
       {{1, 0}, {0, 1}}},
      {"the same truth never parts: tied after the last round",
       {2e-9, 2e-9, 8e-9},
       {0, 0, 0},
       {0, 0, 0},
       true,
       0,
       {1},
       2,
       {{0, 1}, {0, 1}}},
      {"exact values: nothing to estimate, equal ones tie",
       {2e-9, 2e-9, 8e-9},
       {0, 0, 0},
       {0, 0, 0},
       false,
       0,
       {1},
       0,
       {}},
      {"exact values that differ are clear",
       {3e-9, 2e-9, 8e-9},
       {0, 0, 0},
       {0, 0, 0},
       false,
       1,
       {},
       0,
       {}},
  };
  for (const RaceCase& c : cases) {
    std::vector<massiv> finalists;
    std::vector<Evaluation> first;
    std::map<massiv, std::size_t> index;
    for (std::size_t i = 0; i < c.truth.size(); ++i) {
      finalists.push_back(LayoutOf(10, {static_cast<int>(i + 1)}));
      index[finalists.back()] = i;
      first.push_back(c.estimated ? Estimate(c.truth[i], c.looseBias[i], 0.1) : Exact(c.truth[i]));
    }
    std::vector<std::vector<std::size_t>> batches;
    const PreciseBatch estimate = [&](const std::vector<massiv>& layouts, int round,
                                      std::vector<Evaluation>* out) {
      EXPECT_EQ(round, static_cast<int>(batches.size())) << c.name;
      const double relError = 0.05 / std::pow(2.0, round);
      batches.emplace_back();
      for (std::size_t k = 0; k < layouts.size(); ++k) {
        const std::size_t i = index.at(layouts[k]);
        batches.back().push_back(i);
        (*out)[k] = Estimate(c.truth[i], c.biasPerErr[i] * relError / 0.1, relError);
      }
      return true;
    };
    const RaceResult race = RaceFinalists(finalists, first, estimate, nullptr);
    EXPECT_EQ(race.best, c.best) << c.name;
    EXPECT_EQ(race.tiedWith, c.tiedWith) << c.name;
    EXPECT_EQ(race.rounds, c.rounds) << c.name;
    EXPECT_EQ(batches, c.batches) << c.name;
    EXPECT_FALSE(race.stopped) << c.name;
  }
}

TEST(RaceFinalistsTest, AStopKeepsTheLastWholeRoundsRanking) {
  // Overlapping estimates; the loose leader is finalist 1.
  const std::vector<massiv> finalists = {LayoutOf(4, {1}), LayoutOf(4, {2})};
  const std::vector<Evaluation> first = {Estimate(1e-9, 0.1, 0.1), Estimate(1.05e-9, -0.1, 0.1)};
  struct Case {
    std::string name;
    bool keepGoing;
    bool batchStops;
  };
  for (const Case& c :
       {Case{"asked before the round", false, false}, Case{"cut within the round", true, true}}) {
    const PreciseBatch estimate = [&](const std::vector<massiv>&, int, std::vector<Evaluation>*) {
      return !c.batchStops;
    };
    const RaceResult race = RaceFinalists(finalists, first, estimate, [&] { return c.keepGoing; });
    EXPECT_TRUE(race.stopped) << c.name;
    EXPECT_EQ(race.rounds, 0) << c.name;
    EXPECT_EQ(race.best, 1u) << c.name;
    EXPECT_EQ(race.tiedWith, (std::vector<std::size_t>{0})) << c.name;
    EXPECT_EQ(race.evaluations[1].unreliability, first[1].unreliability) << c.name;
  }
}

// 1 - 2 - 3 - 4
// |   |   |   |
// 5 - 6 - 7 - 8
// clang-format off
Graph Ladder8() {
  return testing::GraphFromEdges(8, {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}, {1, 5},
                                     {2, 6}, {3, 7}, {4, 8}}, 0.9);
}
// clang-format on

/// The scripted truth of a layout of two terminals: smallest for {2, 3}, then {1, 4} 2% above.
double TrueQ(const massiv& layout) {
  const massiv t = TerminalList(layout);
  const double d = std::abs(static_cast<double>(t[0]) + t[1] - 5.0);
  return 1e-9 * (1 + 0.04 * d + 0.01 * (t[1] - t[0] - 1));
}

/// A deterministic bias in [-1, 1] of a layout under a sample stream; the run's own stream (0)
/// makes the best, {2, 3}, look 9% worse and the next, {1, 4}, 5% better.
double Noise(const massiv& layout, std::uint64_t seed) {
  const massiv t = TerminalList(layout);
  if (seed == 0 && t == massiv{2, 3}) return 0.9 / 0.8;
  if (seed == 0 && t == massiv{1, 4}) return -0.5 / 0.8;
  std::uint64_t h = seed + 0x9e3779b97f4a7c15ULL * (t[0] * 64U + t[1]);
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

struct RankedRun {
  SearchReport report;
  std::vector<massiv> raced;  ///< layouts estimated again at 0.05 or tighter
};

RankedRun RunRanked(int threads) {
  testing::RecordingDisplay display;
  RandomSource random(3);
  testing::FakeClock clock;
  testing::ScriptedSession session(display, random, clock);
  testing::Load(session, Ladder8());
  RunState& s = session.state;
  s.TermCount = 2;
  s.Numb = 1;
  s.PopSize = 6;
  s.IterSz = 2;
  s.MutProb = 0.3;
  session.inputs.threads = threads;
  // The run's own estimates are off by up to 9% with intervals of 10%: close layouts overlap,
  // and their points may be in the wrong order; tighter ones are off by 0.3 of their width.
  session.scoreScript = [](const massiv& layout, int) {
    return ScoreResult(Estimate(TrueQ(layout), 0.08 * Noise(layout, 0), 0.1));
  };
  RankedRun run;
  std::mutex mutex;
  session.rescoreScript = [&](const massiv& layout, const ScorePrecision& precision) {
    // The run's own kSearchSamples give 0.1; four times the samples, half the width.
    EXPECT_GT(precision.samples, 0u);
    const double rel = 0.1 * std::sqrt(static_cast<double>(kSearchSamples) /
                                       static_cast<double>(precision.samples));
    if (rel <= 0.05) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (std::find(run.raced.begin(), run.raced.end(), layout) == run.raced.end()) {
        run.raced.push_back(layout);
      }
    }
    return ScoreResult(Estimate(TrueQ(layout), 0.3 * rel * Noise(layout, precision.seed), rel));
  };
  run.report = testing::RunSearch(session, StopRules{});
  std::sort(run.raced.begin(), run.raced.end());
  return run;
}

TEST(RankedSearchTest, TheBestIsRacedAmongTheFinalistsTheSameOnAnyThreads) {
  const RankedRun one = RunRanked(1);
  const SearchReport& r = one.report;
  ASSERT_TRUE(r.ranked);
  EXPECT_TRUE(r.localScreened);
  EXPECT_GT(r.screenEstimates, 0u);
  EXPECT_GE(r.finalists, 2);
  // The loose estimates overlap, so the race ran, and the best is the truly best of those it
  // estimated again, with its tighter estimate as the run's value.
  ASSERT_GE(r.raceRounds, 1);
  ASSERT_FALSE(one.raced.empty());
  for (const massiv& layout : one.raced) {
    EXPECT_LE(TrueQ(r.bestLayout), TrueQ(layout)) << TerminalListText(layout, ",");
  }
  EXPECT_EQ(TerminalList(r.bestLayout), (massiv{2, 3}));
  // Its loose point was not the smallest: the points alone would have named another.
  const auto loose = [](const massiv& layout) {
    return TrueQ(layout) * (1 + 0.08 * Noise(layout, 0));
  };
  EXPECT_TRUE(std::any_of(one.raced.begin(), one.raced.end(),
                          [&](const massiv& l) { return loose(l) < loose(r.bestLayout); }));
  EXPECT_LE(r.bestEvaluation.unreliabilityHigh - r.bestEvaluation.unreliability,
            0.05 * r.bestEvaluation.unreliability * (1 + 1e-12));
  for (const massiv& tied : r.tiedWith) {
    EXPECT_NE(tied, r.bestLayout);
    EXPECT_TRUE(std::find(one.raced.begin(), one.raced.end(), tied) != one.raced.end());
  }
  for (const int threads : {2, 3}) {
    const RankedRun other = RunRanked(threads);
    const SearchReport& o = other.report;
    EXPECT_EQ(o.bestLayout, r.bestLayout) << threads;
    EXPECT_EQ(o.bestEvaluation.unreliability, r.bestEvaluation.unreliability) << threads;
    EXPECT_EQ(o.bestEvaluation.unreliabilityLow, r.bestEvaluation.unreliabilityLow) << threads;
    EXPECT_EQ(o.tiedWith, r.tiedWith) << threads;
    EXPECT_EQ(o.raceRounds, r.raceRounds) << threads;
    EXPECT_EQ(o.raceEstimates, r.raceEstimates) << threads;
    EXPECT_EQ(o.screenEstimates, r.screenEstimates) << threads;
    EXPECT_EQ(other.raced, one.raced) << threads;
  }
}

}  // namespace
}  // namespace termplace
