// The two run commands from start to end: refusals, the stop rules, the labels, and whole
// searches on small graphs with the real reliability evaluation.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/layouts.h"
#include "search/search_test_support.h"
#include "search/state_operators.h"
#include "text/float_text.h"

namespace termplace {
namespace {

using testing::FakeClock;
using testing::GraphFromEdges;
using testing::LayoutOf;
using testing::Load;
using testing::PathGraph;
using testing::RecordingDisplay;
using testing::RunOneLayout;
using testing::RunSearch;
using testing::SameNextDraws;
using testing::ScriptedSession;
using testing::Seconds;
using testing::TerminalsIn;

constexpr std::uint64_t kSeed = 77;

// 1 - 2 - 3
// |   |   |
// 4 - 5 - 6
// |       |
// 7 - 8 - 9
Graph Ladder(double p) {
  return GraphFromEdges(
      9, {{1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 5}, {5, 6}, {4, 7}, {6, 9}, {7, 8}, {8, 9}},
      p);
}

class RunTest : public ::testing::Test {
 protected:
  // The plain genetic run: its steps, labels and stop rules as the window's search makes them
  // when its local improvement is switched off (tested on its own below).
  RunTest() : random(kSeed), session(display, random, clock) {
    session.inputs.localSearch = false;
    RunState& s = session.state;
    s.VertProb = 0.5;
    s.TermCount = 2;
    s.Numb = 2;
    s.PopSize = 6;
    s.IterSz = 5;
    s.MutProb = 0.2;
  }

  /// A one-member search on a path of four vertices whose best reliability in generation g
  /// is bests[g] (bests[0] for the first population). With one member the parents are that
  /// member, and each generation evaluates three times: crossover, mutation, re-evaluation.
  /// The script gives one layout different values, so the run must not remember layouts.
  void ScriptOneMemberRun(std::vector<double> bests) {
    Load(session, PathGraph(4, 0.5));
    session.inputs.layoutMemory = 0;
    session.state.PopSize = 1;
    session.state.IterSz = static_cast<std::uint16_t>(bests.size() - 1);
    session.script = [bests](const massiv&, int call) {
      return bests[call == 0 ? 0 : static_cast<std::size_t>((call - 1) / 3 + 1)];
    };
  }

  std::string Label(ResultLabel label) const {
    const auto found = display.labels.find(label);
    return found == display.labels.end() ? "<unset>" : found->second;
  }

  /// The real reliability of a layout on the session's work graph, whatever the script says.
  double RealWSN(const massiv& layout, std::uint16_t numb) {
    return StateOperators(session.state, random).WSN(layout, numb);
  }

  RecordingDisplay display;
  RandomSource random;
  FakeClock clock;
  ScriptedSession session;
};

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* name;
  bool loaded;
  std::uint16_t termCount;
  std::uint16_t popSize;
  const char* startGAMessage;
  const char* oneLayoutMessage;  ///< nullptr: One Layout returns silently
  bool oneLayoutRefused = true;  ///< false: One Layout has nothing to refuse here
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kFiveOnFive =
    "Terminal excess: T = 5, but a layout of this 5-vertex graph holds at most 4 terminals (one "
    "vertex at least is no terminal)";
constexpr const char* kNineOnFive =
    "Terminal excess: T = 9, but a layout of this 5-vertex graph holds at most 4 terminals (one "
    "vertex at least is no terminal)";

class RefusalTest : public RunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithOneMessageAndChangesNothing) {
  const RefusalCase& c = GetParam();
  // Earlier contents that a refused command must leave alone.
  session.state.WorkGraph.Targets = {0, 1, 1};
  session.state.Pop.Probs = {0.3};
  session.state.ParentA = {4};
  if (c.loaded) {
    Load(session, PathGraph(5, 0.5));
  }
  session.state.TermCount = c.termCount;
  session.state.PopSize = c.popSize;
  const RunState before = session.state;
  RandomSource untouched(kSeed);

  SearchReport ga;
  std::string err;
  EXPECT_FALSE(session.StartGA({true, true}, &ga, &err));
  EXPECT_EQ(ga.stoppedBy, StopReason::NotRun);
  EXPECT_EQ(err, c.startGAMessage);

  if (c.oneLayoutRefused) {
    OneLayoutReport one;
    err.clear();
    const bool ran = session.OneLayout(&one, &err);
    EXPECT_FALSE(one.ran);
    if (c.oneLayoutMessage == nullptr) {
      EXPECT_TRUE(ran);
      EXPECT_TRUE(err.empty());
    } else {
      EXPECT_FALSE(ran);
      EXPECT_EQ(err, c.oneLayoutMessage);
    }
  }

  EXPECT_TRUE(display.ShowedNothing());
  EXPECT_EQ(session.state.WorkGraph, before.WorkGraph);
  EXPECT_EQ(session.state.Pop, before.Pop);
  EXPECT_EQ(session.state.NewPop, before.NewPop);
  EXPECT_EQ(session.state.ParentA, before.ParentA);
  EXPECT_EQ(session.evaluations, 0);
  EXPECT_EQ(clock.reads, 0);
  EXPECT_TRUE(SameNextDraws(random, untouched)) << "nothing was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"NoGraphComesFirst", false, 0, 0, "Граф не загружен", nullptr},
        RefusalCase{"NoTerminals", true, 0, 4, kNoTerminalsMessage, kNoTerminalsMessage},
        // The refusal names T and the most terminals the 5-vertex path holds.
        RefusalCase{"EveryVertexATerminal", true, 5, 4, kFiveOnFive, kFiveOnFive},
        RefusalCase{"MoreTerminalsThanVertices", true, 9, 4, kNineOnFive, kNineOnFive},
        RefusalCase{"EmptyPopulation", true, 2, 0, kNoPopulationMessage, nullptr, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

// An engine that refuses a layout ends the command with its reason; a search then reports no
// result at all, rather than a best made of the zeros the refused layouts counted as.
TEST_F(RunTest, AnEngineRefusalEndsTheCommandWithItsReason) {
  // Vertex 1 names 2 as a neighbour, but 2 does not name 1: the frontier engine cannot work on
  // such lists.
  Load(session, Graph{{0, 1, 2, 3}, {2, 3, 2}, {0.5, 0.5, 0.5}});
  session.inputs.engine.kind = EngineKind::Frontier;
  session.state.TermCount = 1;
  session.state.Numb = 1;
  session.state.PopSize = 2;
  session.state.IterSz = 2;

  OneLayoutReport one;
  std::string oneReason;
  EXPECT_FALSE(session.OneLayout(&one, &oneReason));
  EXPECT_FALSE(one.ran);
  EXPECT_FALSE(oneReason.empty());
  EXPECT_EQ(display.labels.count(ResultLabel::Status), 0u) << "no result is shown";

  SearchReport search;
  std::string searchReason;
  EXPECT_FALSE(session.StartGA({false, false}, &search, &searchReason));
  EXPECT_EQ(searchReason, oneReason);
  EXPECT_EQ(search.stoppedBy, StopReason::NotRun);
  EXPECT_TRUE(search.generationBest.empty());
  EXPECT_EQ(display.labels.count(ResultLabel::Status), 0u);
}

// The first refusal, wherever the run meets it (the first population, a crossover, a
// mutation, the re-evaluation of a generation, the local improvement), ends the search with its
// reason and no result, and nothing more is evaluated after it.
TEST_F(RunTest, ARefusalMetAnywhereEndsTheSearchAtOnce) {
  // One member, two generations: evaluation 0 is the first population, 1 to 3 generation 1
  // (crossover, mutation, re-evaluation), 4 to 6 generation 2, and 7 the local improvement's
  // first candidate.
  for (const int refusedAt : {0, 1, 2, 3, 7}) {
    ScriptOneMemberRun({0.5, 0.5, 0.5});
    session.inputs.localSearch = true;
    session.inputs.threads = 1;
    session.evaluations = 0;
    session.scoreScript = [refusedAt](const massiv&, int call) -> ScoreResult {
      if (call == refusedAt) return ScoreResult::Refusal("refused at " + std::to_string(call));
      return ScoreOfReliability(0.5);
    };
    SearchReport report;
    std::string reason;
    EXPECT_FALSE(session.StartGA({false, false}, &report, &reason)) << refusedAt;
    EXPECT_EQ(reason, "refused at " + std::to_string(refusedAt));
    EXPECT_EQ(report.stoppedBy, StopReason::NotRun);
    EXPECT_EQ(session.evaluations, refusedAt + 1);
  }
}

TEST_F(RunTest, OneLayoutDoesNotNeedAPopulation) {
  Load(session, PathGraph(5, 0.5));
  session.state.PopSize = 0;
  session.script = [](const massiv&, int) { return 0.5; };
  EXPECT_TRUE(RunOneLayout(session).ran);
}

// ---------------------------------------------------------------- stop rules

struct StopCase {
  const char* name;
  std::vector<double> bests;  ///< best of the first population, then of each generation
  std::uint16_t stagQt;
  bool stagnationTicked;
  int generations;
  StopReason reason;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StagnationTest : public RunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StagnationTest, StopsWhereTheCounterReachesTheLimit) {
  const StopCase& c = GetParam();
  ScriptOneMemberRun(c.bests);
  session.state.StagQt = c.stagQt;
  const SearchReport report = RunSearch(session, {c.stagnationTicked, false});
  EXPECT_EQ(report.generations, c.generations);
  EXPECT_EQ(report.stoppedBy, c.reason);
  EXPECT_EQ(report.initialBest, c.bests[0]);
  EXPECT_EQ(report.best, c.bests[static_cast<std::size_t>(c.generations)]);
  EXPECT_EQ(display.generationBests.size(), static_cast<std::size_t>(c.generations));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagnationTest,
    ::testing::Values(
        // Generations 1, 3 and 5 equal the first best; 2 and 4 neither count nor reset.
        StopCase{"CountsGenerationsApart",
                 {0.5, 0.5, 0.7, 0.5, 0.3, 0.5, 0.5, 0.5},
                 3,
                 true,
                 5,
                 StopReason::Stagnation},
        StopCase{"ConsecutiveGenerations",
                 {0.5, 0.5, 0.5, 0.5, 0.5},
                 2,
                 true,
                 2,
                 StopReason::Stagnation},
        StopCase{"ZeroLimitStopsWhenTheFirstGenerationDiffers",
                 {0.5, 0.7, 0.5, 0.5},
                 0,
                 true,
                 1,
                 StopReason::Stagnation},
        StopCase{"ZeroLimitIsPassedWhenTheFirstGenerationEquals",
                 {0.5, 0.5, 0.7, 0.5},
                 0,
                 true,
                 3,
                 StopReason::Iterations},
        StopCase{"UntickedRunsOn", {0.5, 0.5, 0.5, 0.5, 0.5}, 1, false, 4, StopReason::Iterations},
        StopCase{"NoGenerations", {0.5}, 0, true, 0, StopReason::Iterations}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(RunTest, StagnationReachedIsRecordedEvenWhenUnticked) {
  ScriptOneMemberRun({0.5, 0.5, 0.5, 0.5});
  session.state.StagQt = 2;
  RunSearch(session, {false, false});
  EXPECT_TRUE(session.state.StagReached);
}

struct TimeCase {
  const char* name;
  double start;  ///< time of day of the first clock reading
  double step;   ///< the clock moves on by this much per reading
  double timeLim;
  bool timeTicked;
  int generations;
  bool overtime;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class TimeLimitTest : public RunTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeLimitTest, StopsAfterTheFirstGenerationPastTheLimit) {
  const TimeCase& c = GetParam();
  ScriptOneMemberRun(std::vector<double>(11, 0.5));  // ten generations at most
  clock.now = c.start;
  clock.step = c.step;
  session.state.TimeLim = c.timeLim;
  const SearchReport report = RunSearch(session, {false, c.timeTicked});
  EXPECT_EQ(report.generations, c.generations);
  EXPECT_EQ(report.stoppedBy,
            c.timeTicked && c.overtime ? StopReason::Time : StopReason::Iterations);
  EXPECT_EQ(Label(ResultLabel::Status), c.overtime ? "Res: 0.5 overtime" : "Res: 0.5");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLimitTest,
    ::testing::Values(
        // The clock reads 1 s, 2 s, 3 s after the start at the ends of generations 1, 2, 3.
        TimeCase{"Ticked", 0.5, Seconds(1), Seconds(2.5), true, 3, true},
        TimeCase{"TickedAcrossMidnight", 1.0 - Seconds(1.5), Seconds(1), Seconds(2.5), true, 3,
                 true},
        // Steps of 1/1024 day keep every span exact: at generation 10 it equals the limit.
        TimeCase{"LimitEqualIsNotPassed", 0.25, 1.0 / 1024, 10.0 / 1024, true, 10, false},
        TimeCase{"ZeroLimitStillClock", 0.5, 0.0, 0.0, true, 10, false},
        TimeCase{"ZeroLimitOneMillisecond", 0.5, Seconds(0.001), 0.0, true, 1, true},
        TimeCase{"UntickedNeverOvertime", 0.5, Seconds(1), Seconds(2.5), false, 10, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(RunTest, AStagnationStopSkipsTheTimeTestAndIsNeverOvertime) {
  ScriptOneMemberRun({0.5, 0.5, 0.5, 0.5, 0.5});
  session.state.StagQt = 2;
  session.state.TimeLim = Seconds(1.5);
  clock.step = Seconds(1);
  const SearchReport report = RunSearch(session, {true, true});
  EXPECT_EQ(report.stoppedBy, StopReason::Stagnation);
  EXPECT_EQ(report.generations, 2);
  EXPECT_FALSE(session.state.TimeOver) << "generation 2 ended before its time test";
  EXPECT_EQ(Label(ResultLabel::Status), "Res: 0.5");
  // Readings: the start, the time test of generation 1, and the end (2 s after the start).
  EXPECT_EQ(Label(ResultLabel::ElapsedTime), "Time: 0 h 0 m 2 s 0 ms");
}

// ---------------------------------------------------------------- labels and grids

TEST_F(RunTest, LabelsShowTheFirstBestTheBestTermsAndTheResultInTheLocale) {
  // Path 1-2-3-4-5-6, one member; the first layout is drawn at random, the scripted values
  // rise to 0.75 in generation 2.
  Load(session, PathGraph(6, 0.5));
  session.locale.decimalSeparator = ",";
  session.state.PopSize = 1;
  session.state.IterSz = 2;
  session.inputs.layoutMemory = 0;
  const std::vector<double> bests = {0.5, 0.625, 0.75};
  session.script = [&bests](const massiv&, int call) {
    return bests[call == 0 ? 0 : static_cast<std::size_t>((call - 1) / 3 + 1)];
  };
  RunSearch(session, {false, false});

  EXPECT_EQ(Label(ResultLabel::InitialBest), "ResOld: 0,5");
  EXPECT_EQ(Label(ResultLabel::Status), "Res: 0,75");
  EXPECT_EQ(display.reliabilities.at(0), "0,75");
  std::string terms = "Terms: ";
  const massiv& best = session.state.Pop.Layouts[0];
  for (std::size_t v = 1; v < best.size(); ++v) {
    if (best[v] == 1) {
      terms += (terms.size() > 7 ? ", " : "") + std::to_string(v);
    }
  }
  EXPECT_EQ(Label(ResultLabel::BestTerminals), terms);
  EXPECT_EQ(TerminalsIn(best), 2);
}

TEST_F(RunTest, TermsLabelListsTheTerminalsOfTheFirstBestMember) {
  // Layout values by terminal set: {2,5,7} is the best; it is reached from any start since
  // one member with a high mutation probability wanders and keeps every improvement.
  Load(session, PathGraph(8, 0.5));
  session.state.TermCount = 3;
  session.state.PopSize = 4;
  session.state.IterSz = 200;
  session.state.MutProb = 0.5;
  session.script = [](const massiv& layout, int) {
    return (layout[2] + layout[5] + layout[7]) / 4.0;
  };
  const SearchReport report = RunSearch(session, {false, false});
  EXPECT_EQ(report.best, 0.75);
  EXPECT_EQ(Label(ResultLabel::BestTerminals), "Terms: 2, 5, 7");
  EXPECT_EQ(Label(ResultLabel::Status), "Res: 0.75");
  const auto& probs = session.state.Pop.Probs;
  const auto best = std::distance(probs.begin(), std::max_element(probs.begin(), probs.end()));
  EXPECT_EQ(report.bestLayout, session.state.Pop.Layouts[static_cast<std::size_t>(best)]);
}

TEST_F(RunTest, WithoutGenerationsTheFirstPopulationIsTheResult) {
  Load(session, PathGraph(6, 0.5));
  session.state.IterSz = 0;
  session.state.TimeLim = 0;
  clock.step = Seconds(1);
  session.script = [](const massiv& layout, int) { return layout[3] == 1 ? 0.375 : 0.25; };
  const SearchReport report = RunSearch(session, {true, true});
  EXPECT_EQ(report.generations, 0);
  EXPECT_EQ(display.rowCounts, std::vector<int>{6});
  ASSERT_EQ(display.layouts.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(display.layouts[static_cast<std::size_t>(k)].k, k + 1);
  }
  const std::string value = report.initialBest == 0.375 ? "0.375" : "0.25";
  EXPECT_EQ(Label(ResultLabel::InitialBest), "ResOld: " + value);
  EXPECT_EQ(Label(ResultLabel::Status), "Res: " + value) << "no overtime without a generation";
  EXPECT_EQ(Label(ResultLabel::ElapsedTime), "Time: 0 h 0 m 1 s 0 ms");
}

// ---------------------------------------------------------------- real evaluations

TEST_F(RunTest, OneLayoutShowsEvaluatesAndTimesOneLayout) {
  Load(session, Ladder(0.5));
  session.state.TermCount = 8;  // n - 1: exactly one non-terminal each time
  session.state.Numb = 1;
  clock.step = Seconds(0.007);
  for (int click = 0; click < 2; ++click) {
    display.layouts.clear();
    const OneLayoutReport report = RunOneLayout(session);
    ASSERT_TRUE(report.ran);
    ASSERT_EQ(display.layouts.size(), 1u);
    EXPECT_EQ(display.layouts[0].k, 0);
    const massiv& shown = display.layouts[0].layout;
    EXPECT_EQ(shown.size(), 10u);
    EXPECT_EQ(TerminalsIn(shown), 8);
    EXPECT_EQ(session.state.WorkGraph.Targets, shown);
    EXPECT_EQ(report.reliability, RealWSN(shown, session.state.Numb));
    EXPECT_EQ(Label(ResultLabel::Status), "Res: " + FullFloatText(report.reliability, {}));
    EXPECT_EQ(Label(ResultLabel::ElapsedTime), "Time: 0 h 0 m 0 s 7 ms");
    // Its own terminals beside its reliability, not a search's.
    EXPECT_EQ(Label(ResultLabel::BestTerminals), "Terms: " + TerminalListText(shown, ", "));
  }
  EXPECT_EQ(display.labels.count(ResultLabel::InitialBest), 0u);
}

TEST_F(RunTest, EveryLayoutOfAWholeRunKeepsItsTerminalsAndItsTrueReliability) {
  Load(session, Ladder(0.8));
  session.state.TermCount = 3;
  session.state.PopSize = 8;
  session.state.IterSz = 6;
  session.state.MutProb = 0.3;
  const SearchReport report = RunSearch(session, {false, false});
  EXPECT_EQ(report.generations, 6);
  ASSERT_EQ(display.layouts.size(), 8u * 7u);
  for (const auto& shown : display.layouts) {
    ASSERT_EQ(shown.layout.size(), 10u);
    ASSERT_EQ(shown.layout[0], 0);
    ASSERT_EQ(TerminalsIn(shown.layout), 3);
  }
  const PopLayProb pop = session.state.Pop;
  for (std::size_t k = 0; k < pop.Layouts.size(); ++k) {
    EXPECT_EQ(pop.Probs[k], RealWSN(pop.Layouts[k], 2)) << k;
    // Every digit, so that members read apart where their values differ.
    EXPECT_EQ(display.reliabilities.at(static_cast<int>(k)), FullFloatText(pop.Probs[k], {}));
  }
  // The best is the first of the most reliable members; mirror images of a layout, whose values
  // differ in the last bits only, tie.
  EXPECT_NEAR(report.best, *std::max_element(pop.Probs.begin(), pop.Probs.end()), 1e-12);
}

TEST_F(RunTest, OffspringAreNeverWorseThanWhatTheyCameFrom) {
  Load(session, Ladder(0.7));
  session.state.TermCount = 3;
  session.state.WorkGraph.KAO = session.state.LoadedGraph.KAO;
  session.state.WorkGraph.FO = session.state.LoadedGraph.FO;
  session.state.WorkGraph.PArray = session.state.LoadedGraph.PArray;
  session.state.WorkGraph.Targets.assign(10, 0);
  auto evaluate = [&](const massiv& layout) { return RealWSN(layout, 2); };
  StateOperators ops(session.state, random);
  for (int trial = 0; trial < 150; ++trial) {
    massiv a(10, 0);
    massiv b(10, 0);
    ASSERT_TRUE(ops.TerminalLayout(a, 3, nullptr));
    ASSERT_TRUE(ops.TerminalLayout(b, 3, nullptr));
    const double aProb = evaluate(a);
    const double bProb = evaluate(b);
    massiv child(10, 0);
    double childProb = 0;
    ops.Crossover(a, b, child, aProb, bProb, childProb);
    // Never worse, but for rounding: a child that only mirrors a parent ties with it.
    ASSERT_GE(childProb, std::max(aProb, bProb) - 1e-12);
    ASSERT_EQ(childProb, evaluate(child));
    ASSERT_EQ(TerminalsIn(child), 3);

    double mutated = childProb;
    ops.Mutation(child, 0.3, mutated);
    ASSERT_GE(mutated, childProb - 1e-12);
    ASSERT_EQ(mutated, evaluate(child));
    ASSERT_EQ(TerminalsIn(child), 3);
  }
}

/// Best reliability over every layout with `t` terminals, by enumeration.
double BestByEnumeration(Session& session, std::size_t n, int t) {
  double best = 0;
  RandomSource random(1);  // drawn from by no operator used here
  StateOperators ops(session.state, random);
  std::function<void(massiv&, std::size_t, int)> visit = [&](massiv& layout, std::size_t from,
                                                             int left) {
    if (left == 0) {
      best = std::max(best, ops.WSN(layout, session.state.Numb));
      return;
    }
    for (std::size_t v = from; v + static_cast<std::size_t>(left) <= n + 1; ++v) {
      layout[v] = 1;
      visit(layout, v + 1, left - 1);
      layout[v] = 0;
    }
  };
  massiv layout(n + 1, 0);
  visit(layout, 1, t);
  return best;
}

TEST_F(RunTest, TheSearchFindsTheOptimumOfASmallGraph) {
  // The ladder has 84 layouts with three terminals.
  Load(session, Ladder(0.7));
  session.state.TermCount = 3;
  session.state.Numb = 2;
  session.state.PopSize = 16;
  session.state.IterSz = 25;
  session.state.MutProb = 0.15;
  session.state.WorkGraph = {session.state.LoadedGraph.KAO, session.state.LoadedGraph.FO,
                             session.state.LoadedGraph.PArray, massiv(10, 0)};
  const double optimum = BestByEnumeration(session, 9, 3);
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    random.UseSeed(seed);
    const SearchReport report = RunSearch(session, {false, false});
    // Mirror-image layouts may differ in the last bits of their computed reliability.
    EXPECT_NEAR(report.best, optimum, 1e-12) << "seed " << seed;
  }
}

}  // namespace
}  // namespace termplace

namespace termplace {
namespace {

TEST_F(RunTest, LayoutsWhoseReliabilityRoundsToOneAreRankedByTheirUnreliability) {
  // Every layout has R 1.0; 1 - R is smallest with the terminals at 4 and 5. The plain run and
  // the run with its local improvement must both return a layout of that score, never the first
  // of the layouts that merely tie at R 1.0.
  Load(session, PathGraph(6, 0.99));
  session.state.TermCount = 2;
  session.state.PopSize = 15;
  session.state.IterSz = 3;
  session.scoreScript = [](const massiv& layout, int) {
    const massiv t = TerminalList(layout);
    const double q = (t == massiv{4, 5}) ? 1e-30 : 1e-20 * (t[0] + t[1]);
    return LayoutScore{1.0, q};
  };
  for (const bool local : {false, true}) {
    session.inputs.localSearch = local;
    random.UseSeed(3);
    const SearchReport report = RunSearch(session, {false, false});
    EXPECT_EQ(TerminalList(report.bestLayout), (massiv{4, 5})) << "local search " << local;
    EXPECT_EQ(report.best, 1.0);
    EXPECT_EQ(report.bestUnrel, 1e-30);
    EXPECT_EQ(display.labels[ResultLabel::Unreliability], "1 \u2212 R: 1E-30");
  }
}

TEST_F(RunTest, TheLocalImprovementReportsWhatItAddedAndNeverLosesTheBest) {
  Load(session, Ladder(0.7));
  session.state.TermCount = 3;
  session.state.Numb = 2;
  session.state.PopSize = 4;
  session.state.IterSz = 1;
  session.inputs.localSearch = true;
  session.state.WorkGraph = {session.state.LoadedGraph.KAO, session.state.LoadedGraph.FO,
                             session.state.LoadedGraph.PArray, massiv(10, 0)};
  const double optimum = BestByEnumeration(session, 9, 3);
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    random.UseSeed(seed);
    const SearchReport report = RunSearch(session, {false, false});
    EXPECT_TRUE(report.localSearchRan);
    EXPECT_NEAR(report.best, optimum, 1e-12) << "seed " << seed;
    EXPECT_FALSE(MoreReliable(report.gaBest, LayoutScore{report.best, report.bestUnrel}));
    EXPECT_EQ(report.gaEvaluations + report.localEvaluations, report.evaluations);
    // The improved layout is shown in its member's row and named by the labels.
    const massiv& best = report.bestLayout;
    EXPECT_EQ(display.labels[ResultLabel::BestTerminals], "Terms: " + TerminalListText(best, ", "));
  }
}

}  // namespace
}  // namespace termplace
