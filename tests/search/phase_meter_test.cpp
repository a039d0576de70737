// Progress of the long phases: the meter's counts, forecasts and time left, and the phases a
// search reports in order.
#include "search/phase_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "search/run_display.h"
#include "search_test_support.h"

namespace termplace {
namespace {

using testing::GraphFromEdges;
using testing::Load;

/// Records every phase report and local search step.
class PhaseRecorder : public testing::RecordingDisplay {
 public:
  std::vector<PhaseProgress> reports;
  std::vector<GenerationStats> steps;
  void PhaseProgressed(const PhaseProgress& p) override { reports.push_back(p); }
  void LocalSearchStep(const GenerationStats& s) override { steps.push_back(s); }
};

TEST(TimeLeft, IsTheRateSoFarOverWhatIsLeft) {
  struct Case {
    std::uint64_t done, total;
    double seconds;
    std::optional<double> left;
  } cases[] = {
      {0, 10, 5.0, std::nullopt},                      // nothing done: no rate yet
      {3, 0, 5.0, std::nullopt},                       // no total: nothing to count down
      {1, 4, 2.0, 6.0},                                // 2 s a unit, three to go
      {10, 10, 7.0, 0.0},         {12, 10, 7.0, 0.0},  // past a forecast: none left
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeLeft(c.done, c.total, c.seconds), c.left) << c.done << " of " << c.total;
  }
}

TEST(PhaseMeter, ReportsWhenDueAndAtEveryStepWithTheBestSoFar) {
  PhaseRecorder display;
  std::mutex lock;
  // Never due by time: only the steps' reports reach the display.
  PhaseMeter slow(display, lock, RunPhase::Exhaustive, 4, false, std::chrono::hours(1));
  slow.Add(1, 1, 0.5);
  slow.Add(1, 1, 0.2);
  slow.Add(1, 1, std::nullopt);
  EXPECT_TRUE(display.reports.empty());
  slow.Report(false);
  ASSERT_EQ(display.reports.size(), 1u);
  EXPECT_EQ(display.reports[0].phase, RunPhase::Exhaustive);
  EXPECT_EQ(display.reports[0].done, 3u);
  EXPECT_EQ(display.reports[0].total, 4u);
  EXPECT_EQ(display.reports[0].layouts, 3u);
  EXPECT_EQ(display.reports[0].bestUnrel, 0.2);
  EXPECT_FALSE(display.reports[0].last);
  // A phase stopped short of its total says how far it got, and no time left.
  slow.Report(true);
  EXPECT_TRUE(display.reports[1].last);
  EXPECT_EQ(display.reports[1].total, 4u);
  EXPECT_FALSE(display.reports[1].etaSeconds.has_value());

  // Always due: every addition is reported, from any thread, one at a time.
  display.reports.clear();
  PhaseMeter fast(display, lock, RunPhase::InitialPopulation, 40, false, std::chrono::seconds(0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&fast, t] {
      for (int i = 0; i < 10; ++i) fast.Add(1, 1, 1.0 / (1 + t * 10 + i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(display.reports.size(), 40u);
  fast.Report(true);
  const PhaseProgress& end = display.reports.back();
  EXPECT_EQ(end.done, 40u);
  EXPECT_EQ(end.bestUnrel, 1.0 / 40);
  EXPECT_EQ(end.etaSeconds, 0.0);
}

TEST(PhaseMeter, AForecastStaysAheadOfWhatIsDoneAndIsResolvedAtTheEnd) {
  PhaseRecorder display;
  std::mutex lock;
  PhaseMeter meter(display, lock, RunPhase::LocalSearch, 8, true, std::chrono::hours(1));
  meter.OfferBest(0.3);
  meter.Add(6, 6, 0.4);
  meter.Report(false);
  EXPECT_EQ(display.reports.back().total, 8u);
  EXPECT_TRUE(display.reports.back().totalIsForecast);
  EXPECT_EQ(display.reports.back().bestUnrel, 0.3) << "the start's best stays until beaten";
  meter.Add(10, 10, 0.1);
  meter.Report(false);
  EXPECT_EQ(display.reports.back().done, 16u);
  EXPECT_EQ(display.reports.back().total, 20u) << "a quarter more than done";
  ASSERT_TRUE(display.reports.back().etaSeconds.has_value());
  // What other processes scored is counted at the step's end; counts never go back.
  meter.AtLeast(18, 18);
  meter.AtLeast(2, 2);
  meter.Report(true);
  EXPECT_EQ(display.reports.back().done, 18u);
  EXPECT_EQ(display.reports.back().layouts, 18u);
  EXPECT_EQ(display.reports.back().total, 18u);
  EXPECT_FALSE(display.reports.back().totalIsForecast);
  EXPECT_EQ(display.reports.back().etaSeconds, 0.0);
}

TEST(SearchProgress, PhasesComeInOrderEachEndingOnceWithTheResultsBest) {
  PhaseRecorder display;
  RandomSource random(5);
  testing::FakeClock clock;
  Session session(display, random, clock);
  // 1 - 2 - 3 - 4
  // |   |   |   |
  // 5 - 6 - 7 - 8
  Load(session,
       GraphFromEdges(
           8, {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}, {1, 5}, {2, 6}, {3, 7}, {4, 8}},
           0.8));
  RunState& s = session.state;
  s.TermCount = 2;
  s.Numb = 2;
  s.PopSize = 4;
  s.IterSz = 3;
  s.MutProb = 0.3;
  const SearchReport report = testing::RunSearch(session, StopRules{});

  std::vector<RunPhase> ended;
  std::uint64_t generationsDone = 0;
  for (const PhaseProgress& p : display.reports) {
    EXPECT_LE(p.done, p.total);
    if (p.phase == RunPhase::Generations && !p.last) {
      EXPECT_EQ(p.done, ++generationsDone);
    }
    if (p.last) ended.push_back(p.phase);
  }
  EXPECT_EQ(ended, (std::vector<RunPhase>{RunPhase::InitialPopulation, RunPhase::Generations,
                                          RunPhase::LocalSearch}));
  EXPECT_EQ(generationsDone, 3u);
  const PhaseProgress& last = display.reports.back();
  EXPECT_EQ(last.phase, RunPhase::LocalSearch);
  EXPECT_EQ(last.bestUnrel, report.bestUnrel);
  // Every step of the local search is a record row; the last holds the result.
  ASSERT_FALSE(display.steps.empty());
  EXPECT_EQ(display.steps.back().best, report.best);
  EXPECT_EQ(display.steps.back().bestUnrel, report.bestUnrel);
  EXPECT_EQ(display.steps.back().generation, 3);
  EXPECT_EQ(display.steps.back().evaluations, report.evaluations);
}

}  // namespace
}  // namespace termplace
