// Whole searches on several threads: the same seeded run whatever the thread count and
// whether the run remembers layouts, honest evaluation counts, and a stop from outside.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "model/layouts.h"
#include "search/search_test_support.h"
#include "text/float_text.h"

namespace termplace {
namespace {

using testing::FakeClock;
using testing::GraphFromEdges;
using testing::Load;
using testing::RecordingDisplay;
using testing::ScriptedSession;

// 1 - 2 - 3 - 4
// |   |   |   |
// 5 - 6 - 7 - 8
// |       |
// 9 -10  11 -12
// clang-format off
Graph Ladder12(double p) {
  return GraphFromEdges(12, {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}, {1, 5}, {2, 6},
                             {3, 7}, {4, 8}, {5, 9}, {9, 10}, {7, 11}, {11, 12}}, p);
}
// clang-format on

/// One seeded search on the twelve-vertex ladder and everything it left.
struct Outcome {
  SearchReport report;
  PopLayProb pop;
  std::vector<double> shownBests;
  int wsnCalls = 0;
  std::set<massiv> evaluated;  ///< terminal lists of the layouts WSN was asked for
};

class ParallelSearchTest : public ::testing::Test {
 protected:
  /// Runs the search with `threads` threads and a memory of `memory` layouts; `onEvaluation`
  /// (if set) is called with the 0-based number of each evaluation.
  Outcome Run(int threads, std::size_t memory, std::uint64_t seed = 5, std::uint16_t iter = 8,
              std::function<void(int)> onEvaluation = nullptr) {
    RecordingDisplay display;
    RandomSource random(seed);
    FakeClock clock;
    ScriptedSession session(display, random, clock);
    Load(session, Ladder12(0.8));
    RunState& s = session.state;
    s.TermCount = 3;
    s.Numb = 2;
    s.PopSize = 10;
    s.IterSz = iter;
    s.MutProb = 0.3;
    session.inputs.threads = threads;
    session.inputs.layoutMemory = memory;
    session.inputs.localSearch = localSearch;
    Outcome outcome;
    session.observe = [&](const massiv& layout, int call) {
      outcome.evaluated.insert(TerminalList(layout));
      if (onEvaluation) onEvaluation(call);
    };
    outcome.report = testing::RunSearch(session, rules);
    outcome.pop = s.Pop;
    outcome.shownBests = display.generationBests;
    outcome.wsnCalls = session.evaluations;
    shown = display;
    return outcome;
  }

  StopRules rules;
  bool localSearch = true;  ///< whether the runs improve their best layout at the end
  RecordingDisplay shown;   ///< the display of the last run
};

TEST_F(ParallelSearchTest, ASeededRunIsTheSameOnAnyThreadsWithAndWithoutMemory) {
  const Outcome reference = Run(1, 0);
  ASSERT_EQ(reference.report.generations, 8);
  struct Case {
    int threads;
    std::size_t memory;
  };
  // A memory of one layout is trimmed after every generation.
  for (const Case c : {Case{2, 0}, Case{3, 0}, Case{1, kDefaultLayoutMemory},
                       Case{2, kDefaultLayoutMemory}, Case{3, kDefaultLayoutMemory}, Case{2, 1}}) {
    const Outcome run = Run(c.threads, c.memory);
    const std::string name =
        std::to_string(c.threads) + " threads, memory " + std::to_string(c.memory);
    EXPECT_EQ(run.pop, reference.pop) << name;  // layouts and reliabilities, bit for bit
    EXPECT_EQ(run.report.best, reference.report.best) << name;
    EXPECT_EQ(run.report.initialBest, reference.report.initialBest) << name;
    EXPECT_EQ(run.report.bestLayout, reference.report.bestLayout) << name;
    EXPECT_EQ(run.report.generationBest, reference.report.generationBest) << name;
    EXPECT_EQ(run.report.generationMean, reference.report.generationMean) << name;
    EXPECT_EQ(run.shownBests, reference.shownBests) << name;
  }
  // Different seeds give different runs.
  EXPECT_NE(Run(2, kDefaultLayoutMemory, 6).pop, reference.pop);
}

TEST_F(ParallelSearchTest, EvaluationsCountTheDistinctLayoutsAndTheRestComeFromMemory) {
  // With the local improvement too, each distinct layout is evaluated once on any threads.
  for (int threads : {1, 2, 3}) {
    const Outcome remembered = Run(threads, kDefaultLayoutMemory);
    EXPECT_EQ(remembered.report.evaluations, remembered.evaluated.size()) << threads;
    EXPECT_TRUE(remembered.report.localSearchRan);
  }
  // The plain genetic run without memory: 10 for the first population, then 3 per member and
  // generation.
  localSearch = false;
  const Outcome plain = Run(2, 0);
  EXPECT_EQ(plain.report.evaluations, 10u + 3u * 10u * 8u);
  EXPECT_EQ(plain.report.fromMemory, 0u);
  EXPECT_EQ(plain.wsnCalls, 250);

  for (int threads : {1, 2, 3}) {
    const Outcome remembered = Run(threads, kDefaultLayoutMemory);
    EXPECT_EQ(remembered.report.evaluations, remembered.evaluated.size()) << threads;
    EXPECT_EQ(remembered.wsnCalls, static_cast<int>(remembered.evaluated.size())) << threads;
    EXPECT_EQ(remembered.report.evaluations + remembered.report.fromMemory, 250u) << threads;
    // The re-evaluation of each generation's population alone is 80 answers from memory.
    EXPECT_GE(remembered.report.fromMemory, 80u) << threads;
  }
}

TEST_F(ParallelSearchTest, GenerationFiguresReachTheDisplayInOrder) {
  struct StatsDisplay : RecordingDisplay {
    std::vector<GenerationStats> stats;
    void GenerationDone(const GenerationStats& s) override { stats.push_back(s); }
  };
  StatsDisplay display;
  RandomSource random(3);
  FakeClock clock;
  Session session(display, random, clock);
  Load(session, Ladder12(0.8));
  session.state.TermCount = 3;
  session.state.Numb = 2;
  session.state.PopSize = 6;
  session.state.IterSz = 4;
  session.state.MutProb = 0.3;
  session.inputs.threads = 2;
  const SearchReport report = testing::RunSearch(session, {});
  ASSERT_EQ(display.stats.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const GenerationStats& s = display.stats[i];
    EXPECT_EQ(s.generation, static_cast<int>(i + 1));
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.best, report.generationBest[i]);
    EXPECT_EQ(s.mean, report.generationMean[i]);
    EXPECT_LE(s.mean, s.best * (1 + 1e-15)) << "a sum of equal values may round up";
    // Every request of the run so far is either an evaluation or an answer from memory.
    EXPECT_EQ(s.evaluations + s.fromMemory, 6u + 18u * (i + 1));
    EXPECT_GE(s.seconds, 0.0);
    if (i > 0) {
      EXPECT_GE(s.seconds, display.stats[i - 1].seconds);
    }
  }
  EXPECT_EQ(display.stats.back().evaluations, report.gaEvaluations);
}

TEST_F(ParallelSearchTest, AStopEndsTheRunOnTheLastCompletePopulation) {
  // Stop during generation 4 (evaluations 0..9 are the first population, each generation
  // asks 30 more, without memory).
  std::atomic<bool> cancel{false};
  rules.stop = &cancel;
  for (int threads : {1, 2}) {
    cancel = false;
    const Outcome stopped = Run(threads, 0, 5, 8, [&](int call) {
      if (call == 10 + 3 * 30 + 7) cancel = true;
    });
    EXPECT_EQ(stopped.report.stoppedBy, StopReason::Stopped);
    EXPECT_EQ(stopped.report.generations, 3) << threads;
    EXPECT_EQ(stopped.shownBests.size(), 3u);

    // The population left and shown is the one a run of three generations ends with.
    rules.stop = nullptr;
    const Outcome three = Run(threads, 0, 5, 3);
    rules.stop = &cancel;
    EXPECT_EQ(stopped.pop, three.pop) << threads;
    EXPECT_EQ(stopped.report.best, three.report.best);
    EXPECT_EQ(stopped.report.bestLayout, three.report.bestLayout);
    ASSERT_GE(shown.layouts.size(), 10u);
    for (std::size_t m = 0; m < 10; ++m) {
      EXPECT_EQ(shown.layouts[shown.layouts.size() - 10 + m].layout, three.pop.Layouts[m]);
    }
  }
  // The labels of the stopped run are those of a normal end.
  cancel = false;
  Run(2, kDefaultLayoutMemory, 5, 8, [&](int call) {
    if (call == 40) cancel = true;
  });
  EXPECT_EQ(shown.labels.count(ResultLabel::BestTerminals), 1u);
  EXPECT_EQ(shown.labels.count(ResultLabel::ElapsedTime), 1u);
  EXPECT_EQ(shown.labels.at(ResultLabel::Status).rfind("Res: ", 0), 0u);
}

TEST_F(ParallelSearchTest, AStopBeforeTheFirstPopulationIsCompleteShowsNoResult) {
  std::atomic<bool> cancel{false};
  rules.stop = &cancel;
  const Outcome stopped = Run(2, kDefaultLayoutMemory, 5, 8, [&](int call) {
    if (call == 2) cancel = true;
  });
  EXPECT_EQ(stopped.report.stoppedBy, StopReason::Stopped);
  EXPECT_FALSE(stopped.report.hasPopulation);
  EXPECT_EQ(stopped.report.generations, 0);
  EXPECT_TRUE(stopped.shownBests.empty());
  EXPECT_LT(stopped.wsnCalls, 10) << "the members left were not evaluated";
  EXPECT_EQ(shown.labels.count(ResultLabel::Status), 0u);
  EXPECT_EQ(shown.labels.count(ResultLabel::BestTerminals), 0u);
  EXPECT_EQ(shown.labels.count(ResultLabel::ElapsedTime), 1u);
}

}  // namespace
}  // namespace termplace
