// Candidate sites and fixed terminals through the search: every layout the operators draw,
// breed or move to, that the local search scores and that a whole run or One Layout evaluates
// follows the rules, and the search's best is the best of the allowed layouts as an
// enumeration of them finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "brute_force_oracle.h"
#include "model/layout_rules.h"
#include "model/layouts.h"
#include "reliability/engine.h"
#include "search/exhaustive.h"
#include "search/genetic_operators.h"
#include "search/local_search.h"
#include "search/search_test_support.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::GraphFromEdges;
using testing::RecordingDisplay;
using testing::ScriptedSession;

/// The ladder of three rungs with a tail: 1-2-3 / 4-5-6 / 7-8-9, columns joined, and vertices of
/// their own probabilities so that few layouts tie.
Graph Ladder() {
  Graph g = GraphFromEdges(
      9, {{1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 5}, {5, 6}, {4, 7}, {6, 9}, {7, 8}, {8, 9}},
      0.9);
  g.PArray = {0.95, 0.7, 0.9, 0.85, 0.6, 0.92, 0.8, 0.75, 0.97};
  return g;
}

struct RulesCase {
  const char* name;
  std::uint16_t terms;
  massiv candidates;
  massiv fixed;
};

void PrintTo(const RulesCase& c, std::ostream* os) { *os << c.name; }

LayoutRules RulesOf(const RulesCase& c, std::size_t n) {
  LayoutRules rules;
  for (const std::uint16_t v : c.candidates) SetMark(rules, n, v, SiteMark::Candidate);
  for (const std::uint16_t v : c.fixed) SetMark(rules, n, v, SiteMark::Fixed);
  return rules;
}

/// Whether a terminal list follows the case's rules, read from the lists themselves.
bool Allowed(const RulesCase& c, const massiv& terminals) {
  for (const std::uint16_t f : c.fixed) {
    if (std::find(terminals.begin(), terminals.end(), f) == terminals.end()) return false;
  }
  for (const std::uint16_t t : terminals) {
    const bool fixed = std::find(c.fixed.begin(), c.fixed.end(), t) != c.fixed.end();
    const bool candidate =
        c.candidates.empty() ||
        std::find(c.candidates.begin(), c.candidates.end(), t) != c.candidates.end();
    if (!fixed && !candidate) return false;
  }
  return terminals.size() == c.terms;
}

/// Every allowed terminal list of the case on n vertices, by running over all subsets.
std::set<massiv> AllowedLayouts(const RulesCase& c, std::size_t n) {
  std::set<massiv> all;
  for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
    massiv terminals;
    for (std::size_t v = 1; v <= n; ++v) {
      if (bits & (1u << (v - 1))) terminals.push_back(static_cast<std::uint16_t>(v));
    }
    if (Allowed(c, terminals)) all.insert(terminals);
  }
  return all;
}

// clang-format off
const RulesCase kCases[] = {
    {"CandidatesOnly", 2, {1, 3, 7, 9}, {}},
    {"FixedOnly", 3, {}, {5}},
    {"Both", 3, {1, 3, 7, 8, 9}, {5}},
    {"CandidatesJustEnough", 3, {2, 8}, {4}},
    {"EveryTerminalFixed", 2, {}, {3, 7}},
    {"AFixedCandidate", 3, {2, 6, 8}, {6}},
};
// clang-format on

class RulesOperatorsTest : public ::testing::TestWithParam<RulesCase> {};

TEST_P(RulesOperatorsTest, DrawBreedAndMoveOnlyWithinTheAllowedLayouts) {
  const RulesCase& c = GetParam();
  constexpr std::size_t n = 9;
  const LayoutRules rules = RulesOf(c, n);
  const std::set<massiv> allowed = AllowedLayouts(c, n);
  RandomSource random(77);
  // Always better: every mutation is kept, so each shows where its moves led.
  const LayoutValue better = [](const massiv&) { return LayoutScore{1.0, 0.0}; };

  std::set<massiv> drawn;
  std::set<massiv> mutated;
  massiv previous;
  for (int i = 0; i < 400; ++i) {
    massiv layout(n + 1, 0);
    ASSERT_TRUE(DrawLayout(random, layout, c.terms, rules));
    const massiv terminals = TerminalList(layout);
    ASSERT_TRUE(Allowed(c, terminals)) << "drawn " << ::testing::PrintToString(terminals);
    drawn.insert(terminals);

    massiv moved = layout;
    LayoutScore score{0.5, 0.5};
    MutateLayout(random, better, moved, 0.5, score, rules);
    ASSERT_TRUE(Allowed(c, TerminalList(moved)))
        << "mutated to " << ::testing::PrintToString(TerminalList(moved));
    mutated.insert(TerminalList(moved));

    if (!previous.empty()) {
      massiv child(n + 1, 0);
      LayoutScore childScore;
      CrossoverLayouts(random, better, c.terms, previous, layout, child, LayoutScore{0.5, 0.5},
                       LayoutScore{0.5, 0.5}, childScore);
      ASSERT_TRUE(Allowed(c, TerminalList(child)))
          << "bred " << ::testing::PrintToString(TerminalList(child));
    }
    previous = layout;
  }
  // Uniform draws over a handful of layouts meet each of them; moves reach them too.
  EXPECT_EQ(drawn, allowed);
  EXPECT_EQ(mutated, allowed);
}

TEST_P(RulesOperatorsTest, TheLocalSearchScoresOnlyAllowedLayouts) {
  const RulesCase& c = GetParam();
  const Graph g = Ladder();
  const LayoutRules rules = RulesOf(c, 9);
  massiv layout(10, 0);
  RandomSource random(5);
  ASSERT_TRUE(DrawLayout(random, layout, c.terms, rules));
  LayoutScore score{0.0, 1.0};
  int scored = 0;
  // A score that favours high vertex numbers, so the moves have somewhere to go.
  const BatchScore batch = [&](const std::vector<massiv>& layouts,
                               std::vector<LayoutScore>* scores) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      EXPECT_TRUE(Allowed(c, TerminalList(layouts[i])))
          << "scored " << ::testing::PrintToString(TerminalList(layouts[i]));
      double sum = 0;
      for (const std::uint16_t t : TerminalList(layouts[i])) sum += t;
      (*scores)[i] = LayoutScore{sum / 100.0, 1.0 - sum / 100.0};
      ++scored;
    }
    return true;
  };
  ImproveLayout(g.KAO, g.FO, layout, score, batch, nullptr, rules);
  EXPECT_TRUE(Allowed(c, TerminalList(layout)));
  // The best allowed layout under that score: the highest allowed vertex numbers.
  const std::set<massiv> allowed = AllowedLayouts(c, 9);
  massiv best;
  int bestSum = -1;
  for (const massiv& terminals : allowed) {
    int sum = 0;
    for (const std::uint16_t t : terminals) sum += t;
    if (sum > bestSum) {
      bestSum = sum;
      best = terminals;
    }
  }
  EXPECT_EQ(TerminalList(layout), best);
  if (allowed.size() > 1) {
    EXPECT_GT(scored, 0) << "a layout with somewhere to go is moved";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RulesOperatorsTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RulesDrawTest, MarkingEveryVertexACandidateChangesNoDraw) {
  // The rules' draws run over the list of free sites; with every vertex in it they must be the
  // plain draws, so that a seeded run without rules repeats as before.
  constexpr std::size_t n = 12;
  LayoutRules everyVertex;
  for (std::size_t v = 1; v <= n; ++v) SetMark(everyVertex, n, v, SiteMark::Candidate);
  RandomSource plain(3);
  RandomSource marked(3);
  const LayoutValue worse = [](const massiv&) { return LayoutScore{0.0, 1.0}; };
  const LayoutValue kept = [](const massiv&) { return LayoutScore{1.0, 0.0}; };
  for (int i = 0; i < 50; ++i) {
    massiv a(n + 1, 0);
    massiv b(n + 1, 0);
    ASSERT_TRUE(DrawLayout(plain, a, 4));
    ASSERT_TRUE(DrawLayout(marked, b, 4, everyVertex));
    ASSERT_EQ(a, b);
    LayoutScore sa{0.5, 0.5};
    LayoutScore sb{0.5, 0.5};
    MutateLayout(plain, i % 2 ? worse : kept, a, 0.3, sa);
    MutateLayout(marked, i % 2 ? worse : kept, b, 0.3, sb, everyVertex);
    ASSERT_EQ(a, b);
  }
}

TEST(RulesDrawTest, RefusesRulesNoLayoutFollows) {
  RandomSource random(1);
  LayoutRules rules;
  SetMark(rules, 5, 1, SiteMark::Fixed);
  SetMark(rules, 5, 2, SiteMark::Fixed);
  massiv layout = {7, 0, 1, 0, 0, 1};
  EXPECT_FALSE(DrawLayout(random, layout, 1, rules)) << "two fixed, one terminal";
  SetMark(rules, 5, 3, SiteMark::Candidate);
  EXPECT_FALSE(DrawLayout(random, layout, 4, rules)) << "one free site for two";
  EXPECT_EQ(layout, (massiv{7, 0, 1, 0, 0, 1})) << "left as it was";
  EXPECT_TRUE(DrawLayout(random, layout, 3, rules));
  EXPECT_EQ(layout, (massiv{7, 1, 1, 1, 0, 0}));
}

// ---------------------------------------------------------------- whole runs

class RulesSessionTest : public ::testing::TestWithParam<RulesCase> {
 protected:
  RulesSessionTest() : random(20270104), session(display, random, clock) {
    testing::Load(session, Ladder());
    RunState& s = session.state;
    s.TermCount = GetParam().terms;
    s.Numb = 2;
    s.PopSize = 6;
    s.IterSz = 4;
    s.MutProb = 0.3;
    session.inputs.threads = 2;
    session.inputs.rules = RulesOf(GetParam(), 9);
    session.observe = [this](const massiv& layout, int) {
      if (!Allowed(GetParam(), TerminalList(layout))) ++strays;
    };
  }
  RecordingDisplay display;
  RandomSource random;
  testing::FakeClock clock;
  ScriptedSession session;
  std::atomic<int> strays{0};
};

TEST_P(RulesSessionTest, TheSearchEvaluatesOnlyAllowedLayoutsAndFindsTheBestOfThem) {
  const RulesCase& c = GetParam();
  // The best allowed layout by the independent enumeration of the measure.
  kGraph work;
  FillWorkGraph(session.state.LoadedGraph, work);
  double best = -1;
  for (const massiv& terminals : AllowedLayouts(c, 9)) {
    work.Targets = testing::LayoutOf(9, std::vector<int>(terminals.begin(), terminals.end()));
    best = std::max(best, oracle::Reliability(work, testing::StatesOf(work), 2));
  }
  const SearchReport report = testing::RunSearch(session, StopRules{});
  EXPECT_EQ(strays, 0);
  EXPECT_TRUE(Allowed(c, TerminalList(report.bestLayout)));
  EXPECT_NEAR(report.bestEvaluation.value, best, 1e-12);

  OneLayoutReport one = testing::RunOneLayout(session);
  EXPECT_TRUE(Allowed(c, TerminalList(one.layout)));
  EXPECT_EQ(strays, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RulesSessionTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RulesRefusalTest, BothCommandsRefuseRulesNoLayoutFollows) {
  RecordingDisplay display;
  RandomSource random(1);
  testing::FakeClock clock;
  ScriptedSession session(display, random, clock);
  testing::Load(session, Ladder());
  session.state.TermCount = 2;
  session.state.Numb = 1;
  session.state.PopSize = 4;
  session.state.IterSz = 1;
  for (const std::size_t v : {1u, 2u, 3u}) SetMark(session.inputs.rules, 9, v, SiteMark::Fixed);
  std::string err;
  OneLayoutReport one;
  EXPECT_FALSE(session.OneLayout(&one, &err));
  EXPECT_EQ(err, "3 fixed terminals are more than the T = 2 terminals of a layout");
  SearchReport report;
  err.clear();
  EXPECT_FALSE(session.StartGA(StopRules{}, &report, &err));
  EXPECT_EQ(err, "3 fixed terminals are more than the T = 2 terminals of a layout");
  EXPECT_EQ(session.evaluations, 0) << "nothing is evaluated";

  // Marks made on a graph of another size are refused, not read past its end.
  testing::Load(session, testing::PathGraph(4, 0.9));
  EXPECT_FALSE(session.OneLayout(&one, &err));
  EXPECT_NE(err.find("of a graph of 9 vertices"), std::string::npos) << err;
}

// ---------------------------------------------------------------- enumeration

struct EnumerationCase {
  const char* name;
  Graph graph;
  std::uint16_t numb;
  RulesCase rules;
};

/// A 3 x 4 grid numbered row by row, its p falling from the top left.
Graph Grid() {
  Graph g = GraphFromEdges(12,
                           {{1, 2},
                            {2, 3},
                            {3, 4},
                            {5, 6},
                            {6, 7},
                            {7, 8},
                            {9, 10},
                            {10, 11},
                            {11, 12},
                            {1, 5},
                            {2, 6},
                            {3, 7},
                            {4, 8},
                            {5, 9},
                            {6, 10},
                            {7, 11},
                            {8, 12}},
                           0.9);
  for (std::size_t v = 0; v < 12; ++v) g.PArray[v] = 0.95 - 0.02 * static_cast<double>(v);
  return g;
}

TEST(RulesEnumerationTest, PlainAndPrunedRunsReturnTheBestAllowedLayoutAndCountOnlyThose) {
  const Graph cycle =
      GraphFromEdges(8, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 1}}, 0.9);
  // A path whose fixed vertex 3 is the likeliest to fail: seen as a non-terminal, its absence
  // would seal vertex 1 or 2 in with too few non-terminals, a failure set no layout has.
  Graph path = GraphFromEdges(6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, 0.9);
  path.PArray[2] = 0.3;
  // clang-format off
  const EnumerationCase cases[] = {
      {"path, a weak fixed vertex", path, 2, {"", 3, {1, 2, 5, 6}, {3}}},
      {"ladder, candidates", Ladder(), 2, {"", 2, {1, 3, 7, 9}, {}}},
      {"ladder, fixed", Ladder(), 3, {"", 3, {}, {5}}},
      {"ladder, both", Ladder(), 2, {"", 3, {1, 3, 7, 8, 9}, {5}}},
      {"ladder, one free terminal", Ladder(), 4, {"", 2, {}, {9}}},
      {"ladder, every terminal fixed", Ladder(), 2, {"", 2, {}, {3, 7}}},
      {"grid, far candidates beside a fixed corner", Grid(), 3, {"", 3, {4, 8, 9, 10, 12}, {1}}},
      {"grid, fixed apart", Grid(), 5, {"", 4, {2, 3, 6, 7, 10, 11}, {1, 12}}},
      {"grid, a fixed candidate", Grid(), 2, {"", 3, {5, 6, 7}, {6}}},
      // Every candidate alike on the cycle: the first of the tied layouts must win.
      {"cycle, ties", cycle, 2, {"", 3, {2, 4, 6, 8}, {1}}},
  };
  // clang-format on
  for (const EnumerationCase& c : cases) {
    const std::size_t n = c.graph.PArray.size();
    kGraph work;
    FillWorkGraph(c.graph, work);
    const LayoutEvaluator evaluator(work, c.numb, EngineOptions{EngineKind::Auto});
    // The enumeration over the allowed layouts, in lexicographic order, the first best kept.
    const std::set<massiv> allowed = AllowedLayouts(c.rules, n);
    massiv expected;
    LayoutScore best{0.0, 2.0};
    for (const massiv& terminals : allowed) {
      const massiv layout =
          testing::LayoutOf(n, std::vector<int>(terminals.begin(), terminals.end()));
      Evaluation e;
      std::string err;
      ASSERT_TRUE(evaluator.Evaluate(layout, &e, &err)) << err;
      if (MoreReliable(LayoutScore{e.value, e.unreliability}, best)) {
        best = LayoutScore{e.value, e.unreliability};
        expected = layout;
      }
    }
    // And its value by the independent sum over the vertex states.
    work.Targets = expected;
    EXPECT_NEAR(best.r, oracle::Reliability(work, testing::StatesOf(work), c.numb), 1e-12)
        << c.name;

    const LayoutRules rules = RulesOf(c.rules, n);
    const std::uint64_t total = AllowedLayoutCount(rules, n, c.rules.terms, kMaxExhaustiveLayouts);
    ASSERT_EQ(total, allowed.size()) << c.name;
    for (const int threads : {1, 3}) {
      ExhaustiveResult plain;
      std::string err;
      ASSERT_TRUE(ExhaustiveSearch(evaluator, c.rules.terms, total, threads, {}, &plain, &err,
                                   nullptr, nullptr, rules))
          << err;
      EXPECT_EQ(plain.bestLayout, expected) << c.name << ", plain, threads " << threads;
      EXPECT_EQ(plain.bestUnrel, best.q) << c.name;
      EXPECT_EQ(plain.layouts, allowed.size()) << c.name;
      EXPECT_FALSE(plain.stopped) << c.name;

      ExhaustiveResult pruned;
      ASSERT_TRUE(PrunedExhaustiveSearch(evaluator, c.rules.terms, total, threads, {}, {}, &pruned,
                                         &err, nullptr, nullptr, rules))
          << err;
      EXPECT_EQ(pruned.bestLayout, expected) << c.name << ", pruned, threads " << threads;
      EXPECT_EQ(pruned.bestUnrel, best.q) << c.name;
      EXPECT_EQ(pruned.layouts + pruned.pruned, allowed.size()) << c.name;
      EXPECT_TRUE(pruned.certified) << c.name;
    }
    // A search's layout that follows the rules is certified against the allowed layouts alone.
    LayoutCertificate certificate;
    std::string err;
    ASSERT_TRUE(CertifyLayout(evaluator, expected, nullptr, c.rules.terms, 1, &certificate, &err,
                              nullptr, nullptr, {}, rules))
        << err;
    EXPECT_TRUE(certificate.optimal) << c.name;
    EXPECT_EQ(certificate.optimum.bestLayout, expected) << c.name;
  }
}

}  // namespace
}  // namespace termplace
