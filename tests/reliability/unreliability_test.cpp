// 1 - R as every engine computes it directly, against enumeration of the failing assignments in
// long double: the same relative precision from 1e-2 down to 1e-300, where R itself is 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "brute_force_oracle.h"
#include "random_instances.h"
#include "reliability/engine.h"
#include "reliability/factoring/factoring.h"
#include "reliability/factoring/factoring_loop.h"
#include "reliability/factoring/list_sets.h"
#include "reliability/factoring/mask_sets.h"
#include "reliability/frontier/frontier_engine.h"
#include "reliability/network/prepared_graph.h"
#include "reliability/sampling/monte_carlo.h"
#include "reliability/wsn_reliability.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Edge;
using testing::MakeGraph;

// Multiplied by the expected Q at each check, so an answer near 1e-24 must be right to about
// 1e-33.
constexpr double kRelative = 1e-9;

// Two terminals 1 and 2 joined through `middles` vertices each adjacent to both.
std::vector<Edge> FanEdges(std::uint16_t middles) {
  std::vector<Edge> edges;
  // The middles are numbered from 3 to middles + 2, so the graph needs middles + 2 vertices:
  // FanEdges(6) goes with 8.
  for (std::uint16_t v = 3; v < 3 + middles; ++v) {
    edges.push_back({1, v});
    edges.push_back({2, v});
  }
  return edges;
}

// Lists each pair once, the smaller number first: 28 edges for n = 8.
std::vector<Edge> CompleteEdges(std::uint16_t n) {
  std::vector<Edge> edges;
  for (std::uint16_t u = 1; u <= n; ++u) {
    for (std::uint16_t v = u + 1; v <= n; ++v) edges.push_back({u, v});
  }
  return edges;
}

// One graph whose Q is known to be small enough to test the precision at that depth.
struct QCase {
  const char* name;
  kGraph graph;  // Targets hold the layout
  std::uint16_t numb;
  double lowest;  // the exact Q is at most this (the case reaches that far)
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of QCase.
void PrintTo(const QCase& c, std::ostream* os) { *os << c.name; }

// The bounds in the last column follow from the cheapest ways to fail. Fan3 fails when all three
// middles do, (1e-10)^3 = 1e-30. Fan6 with Numb 2 fails when at most one of six works, about 6 *
// (1e-5)^5 = 6e-25. Cycle10 needs a break in both arcs of four, about (4e-8)^2 = 1.6e-15. Path5
// fails with any of its three inner vertices, about 3e-12. In Grid3x3_Apart vertex 9 has no edge,
// so Q is exactly 1.
std::vector<QCase> Cases() {
  const double nearOne = 1 - 1e-15;  // 1 - p is then about 1.1e-15
  return {
      {"Grid3x4_p09", MakeGraph(12, testing::GridEdges(3, 4), {1, 12}, 0.9), 3, 1},
      {"Grid4x4_T3_p099", MakeGraph(16, testing::GridEdges(4, 4), {1, 6, 16}, 0.99), 4, 1e-2},
      {"Grid3x5_T3_p0999", MakeGraph(15, testing::GridEdges(3, 5), {1, 8, 15}, 0.999), 5, 1e-4},
      {"Cycle10_q1e8", MakeGraph(10, testing::CycleEdges(10), {1, 6}, 1 - 1e-8), 2, 1e-13},
      {"Fan6_Numb2_q1e5", MakeGraph(8, FanEdges(6), {1, 2}, 1 - 1e-5), 2, 1e-23},
      {"Complete8_q1e4", MakeGraph(8, CompleteEdges(8), {1, 2}, 1 - 1e-4), 1, 1e-23},
      {"Fan3_q1e10", MakeGraph(5, FanEdges(3), {1, 2}, 1 - 1e-10), 1, 1e-29},
      {"Fan20_q1e15", MakeGraph(22, FanEdges(20), {1, 2}, nearOne), 1, 1e-295},
      {"Path5_Equal_q1e12", MakeGraph(5, testing::PathEdges(5), {1, 5}, 1 - 1e-12), 3, 1e-11},
      {"Path5_Numb0_q1e12", MakeGraph(5, testing::PathEdges(5), {1, 5}, 1 - 1e-12), 0, 1e-11},
      {"Grid3x3_Apart", MakeGraph(9, {{1, 2}, {2, 3}}, {1, 9}, 0.99), 0, 1},
  };
}

class UnreliabilityByEngine : public ::testing::TestWithParam<std::tuple<QCase, EngineKind>> {};

// Checks Q against enumeration and R against the factoring, so a change that sharpens one can't
// quietly shift the other.
TEST_P(UnreliabilityByEngine, MatchesEnumeration) {
  const auto& [c, kind] = GetParam();
  const massiv2 S = testing::StatesOf(c.graph);
  const double expected = oracle::Unreliability(c.graph, S, c.numb);
  // Stops a case whose Q is no longer small, which would otherwise pass without testing the depth
  // it is there for.
  ASSERT_LE(expected, c.lowest);
  EngineOptions options;
  options.kind = kind;
  const LayoutEvaluator evaluator(c.graph, c.numb, options);
  Evaluation e;
  std::string err;
  ASSERT_TRUE(evaluator.Evaluate(c.graph.Targets, &e, &err)) << err;
  // Taking 1 - e.value would fail here: for Q = 1e-24 the double R is exactly 1 and the difference
  // 0.
  EXPECT_NEAR(e.unreliability, expected, kRelative * expected) << "R " << e.value;
  // The measure is unchanged: it is the factoring's, bit for bit, or within rounding of it.
  massiv2 states = S;
  const double r = WSNReliability(c.graph, states, c.numb);
  // Asks which engine produced the result, not which was requested, because Auto is one of the
  // kinds.
  if (e.engine == EngineKind::Factoring) {
    EXPECT_EQ(e.value, r);
  } else {
    EXPECT_NEAR(e.value, r, 1e-14);
  }
}

// Crosses all 11 cases with 3 engine kinds, 33 tests in all.
INSTANTIATE_TEST_SUITE_P(Cases, UnreliabilityByEngine,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::Values(EngineKind::Factoring,
                                                              EngineKind::Frontier,
                                                              EngineKind::Auto)),
                         [](const auto& param) {
                           // googletest accepts only letters, digits and underscores here and
                           // needs unique names, so case names must keep to that.
                           return std::string(std::get<0>(param.param).name) + "_" +
                                  EngineName(std::get<1>(param.param));
                         });

// State vectors the layout evaluation never builds: terminals below 1, certain non-terminals.
TEST(UnreliabilityOfStates, TerminalFactorsAndCertainStates) {
  kGraph g = MakeGraph(9, testing::GridEdges(3, 3), {1, 9}, 1 - 1e-9);
  struct StateCase {
    const char* name;
    std::vector<std::pair<std::uint16_t, double>> set;  // vertex, state
    std::uint16_t numb;
  };
  // With terminal 9 at 0.5, Q is about one half, while the other rows stay small; the one
  // tolerance has to fit both.
  const StateCase cases[] = {
      {"terminal below 1", {{1, 1 - 1e-7}}, 2},
      {"both terminals below 1", {{1, 1 - 1e-7}, {9, 0.5}}, 2},
      {"certain present", {{5, 1.0}}, 3},
      {"certain absent", {{5, 0.0}}, 3},
      {"certain present and absent", {{2, 1.0}, {4, 0.0}}, 2},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    massiv2 S = testing::StatesOf(g);
    for (const auto& [v, s] : c.set) S[v] = s;
    const double expected = oracle::Unreliability(g, S, c.numb);
    massiv2 states = S;
    const MeasurePair pair = WSNReliabilityPair(g, states, c.numb);
    EXPECT_NEAR(pair.unreliability, expected, kRelative * expected);
    // Runs on the same vector as the pair call, so it also fails if that call left a terminal
    // raised to 1: R would then come out larger.
    EXPECT_EQ(pair.reliability, WSNReliability(g, states, c.numb));
    FrontierResult frontier;
    std::string err;
    ASSERT_TRUE(FrontierReliability(g, S, c.numb, &frontier, &err)) << err;
    EXPECT_NEAR(frontier.unreliability, expected, kRelative * expected);
  }
}

// Every vertex-set kind of the factoring loop sums the same complement.
TEST(UnreliabilityOfStates, EveryVertexSetKind) {
  // One mask word holds 64 vertices and the largest case has 22, so each kind can take every case.
  const FactoringRunner runners[] = {&factoring::RunWith<factoring::MaskSets<1>>,
                                     &factoring::RunWith<factoring::MaskSets<4>>,
                                     &factoring::RunWith<factoring::ListSets>};
  for (const QCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const massiv2 S = testing::StatesOf(c.graph);
    const double expected = oracle::Unreliability(c.graph, S, c.numb);
    PreparedGraph prepared;
    // Built once per case and shared by the runners, so they differ in nothing but the vertex
    // sets.
    ASSERT_TRUE(PreparedGraph::Build(c.graph, S, &prepared, nullptr));
    for (const FactoringRunner runner : runners) {
      FactoringEngine engine;
      // Has to come before EvaluatePair, which would otherwise run without the kind under test.
      engine.ForceRunner(runner);
      const MeasurePair pair = engine.EvaluatePair(prepared, c.numb);
      EXPECT_NEAR(pair.unreliability, expected, kRelative * expected);
    }
  }
}

// Generated graphs reach every branch of both exact engines; Q is checked relative to itself.
TEST(UnreliabilityOfStates, GeneratedInstances) {
  // At most 14 vertices with at least one terminal leaves enumeration no more than 2^13 = 8192
  // assignments per instance. The fixed seeds make the printed index point to the same instance on
  // a rerun.
  std::vector<testing::Instance> instances =
      testing::RandomInstances(120, 14, testing::StateMix::PerVertex, 21);
  // The temporary vector lives until the loop ends, so its elements can be moved out.
  for (testing::Instance& inst :
       testing::RandomInstances(120, 14, testing::StateMix::WithCertain, 22)) {
    instances.push_back(std::move(inst));
  }
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const testing::Instance& inst = instances[i];
    const double expected = oracle::Unreliability(inst.graph, inst.states, inst.numb);
    massiv2 states = inst.states;
    const MeasurePair pair = WSNReliabilityPair(inst.graph, states, inst.numb);
    // If the expected Q is 0, the tolerance is 0 too and the result must be exactly 0.
    ASSERT_NEAR(pair.unreliability, expected, kRelative * expected) << inst.family << " #" << i;
    FrontierResult frontier;
    std::string err;
    // An instance the frontier engine declines is skipped, not failed; the factoring result above
    // has already been checked for it.
    if (!FrontierReliability(inst.graph, inst.states, inst.numb, &frontier, &err)) continue;
    ASSERT_NEAR(frontier.unreliability, expected, kRelative * expected) << inst.family << " #" << i;
  }
}

// A rare failure: the estimate reports Q itself, and its interval holds the exact Q.
TEST(UnreliabilityEstimate, IntervalHoldsExactValue) {
  const kGraph g = MakeGraph(25, testing::GridEdges(5, 5), {1, 13, 25}, 0.999);
  const std::uint16_t numb = 6;
  EngineOptions exact;
  // The exact value comes from the frontier engine, as 22 non-terminals would mean 2^22
  // assignments to enumerate.
  exact.kind = EngineKind::Frontier;
  Evaluation truth;
  ASSERT_TRUE(LayoutEvaluator(g, numb, exact).Evaluate(g.Targets, &truth, nullptr));
  // Corner 1 is cut off when 2 and 6 both fail, corner 25 when 20 and 24 do, so Q is about 2 *
  // (1e-3)^2 = 2e-6.
  ASSERT_LT(truth.unreliability, 1e-4);
  EngineOptions mc;
  mc.kind = EngineKind::MonteCarlo;
  mc.relError = 0.05;
  // Fixed so that the draws repeat. A 95% interval misses the exact value for about one seed in
  // twenty, so another seed may fail with nothing broken.
  mc.seed = 7;
  Evaluation e;
  std::string err;
  ASSERT_TRUE(LayoutEvaluator(g, numb, mc).Evaluate(g.Targets, &e, &err)) << err;
  ASSERT_TRUE(e.estimated);
  EXPECT_LE(e.unreliabilityLow, truth.unreliability);
  EXPECT_GE(e.unreliabilityHigh, truth.unreliability);
  // Strict on both sides, so an interval shrunk to a single point doesn't pass.
  EXPECT_LT(e.unreliabilityLow, e.unreliability);
  EXPECT_GT(e.unreliabilityHigh, e.unreliability);
  // The interval is relative to Q, not to R: about 5% each side.
  EXPECT_LT(e.unreliabilityHigh - e.unreliabilityLow, 0.2 * truth.unreliability);
}

}  // namespace
}  // namespace termplace
