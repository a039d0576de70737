// Inputs outside the plain factoring's domain: certain non-terminal states, Numb = 0, broken
// arrays, and recursions deep enough to break a call-stack recursion.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <string>

#include "reliability/layout_evaluation.h"
#include "reliability/wsn_reliability.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::MakeGraph;
using testing::PathEdges;
using testing::StatesOf;

struct StateCase {
  std::string name;
  std::uint16_t n;
  std::vector<testing::Edge> edges;
  std::vector<std::uint16_t> terminals;
  massiv2 states;  // entries 1..n; terminals' entries are ignored
  std::uint16_t numb;
  double expected;
};

// Test names in ctest show the case name, not the bytes of the case.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// Star: centre 1, leaves 2..5.     Split: 1 - 2 - 3    4 - 5
const std::vector<testing::Edge> kStar{{1, 2}, {1, 3}, {1, 4}, {1, 5}};
const std::vector<testing::Edge> kSplit{{1, 2}, {2, 3}, {4, 5}};

const StateCase kStateCases[] = {
    // Presence probability 1: every non-terminal is present for sure.
    {"AllPresentStar", 5, kStar, {1}, {1, 1, 1, 1, 1}, 4, 1.0},
    {"AllPresentStarTooFew", 5, kStar, {1}, {1, 1, 1, 1, 1}, 5, 0.0},
    {"AllPresentPath", 4, PathEdges(4), {1, 4}, {1, 1, 1, 1}, 1, 1.0},
    {"AllPresentApart", 5, kSplit, {1, 4}, {1, 1, 1, 1, 1}, 1, 0.0},
    // Present vertices 4 and 5 lie outside the terminal's piece {1, 2}: they do not count.
    {"PresentOutsidePieceNotCounted", 5, kSplit, {1}, {1, 1, 0, 1, 1}, 2, 0.0},
    {"PresentInsidePieceCounted", 5, kSplit, {1}, {1, 1, 0, 1, 1}, 1, 1.0},
    // Mixed: 2 present for sure, 3 with 0.5; Numb 2 needs 3 as well.
    {"PresentAndUndecided", 5, kSplit, {1}, {1, 1, 0.5, 0.5, 0.5}, 2, 0.5},
    // Leaf 2 absent for sure: the three other leaves must all work for Numb 3.
    {"AbsentLeaf", 5, kStar, {1}, {1, 0, 0.5, 0.5, 0.5}, 3, 0.125},
    {"AbsentLeafNumb1", 5, kStar, {1}, {1, 0, 0.5, 0.5, 0.5}, 1, 0.875},
    {"AllAbsent", 5, kStar, {1}, {1, 0, 0, 0, 0}, 1, 0.0},
    // Numb 0: only the terminals must be present and joined.
    {"NumbZeroPath", 3, PathEdges(3), {1, 3}, {1, 0.5, 1}, 0, 0.5},
    {"NumbZeroSingleTerminal", 5, kStar, {2}, {0.3, 1, 0.3, 0.3, 0.3}, 0, 1.0},
    {"NumbZeroApart", 5, kSplit, {1, 5}, {1, 0.5, 0.5, 0.5, 1}, 0, 0.0},
    {"NumbZeroAdjacentTerminals", 3, PathEdges(3), {1, 2}, {1, 1, 0.5}, 0, 1.0},
};

class CertainStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(CertainStates, GiveTheMeasure) {
  const StateCase& c = GetParam();
  const kGraph g = testing::MakeGraphT(c.n, c.edges, c.terminals, 0.5);
  massiv2 S(c.n + 2u, 0.0);
  for (std::size_t v = 1; v <= c.n; ++v) S[v] = g.Targets[v] == 1 ? 1.0 : c.states[v - 1];
  EXPECT_NEAR(WSNReliability(g, S, c.numb), c.expected, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Cases, CertainStates, ::testing::ValuesIn(kStateCases),
                         [](const auto& param) { return param.param.name; });

// A run with presence probability 1 through the layout evaluation: every layout that joins its
// terminals with enough vertices is certain.
TEST(CertainStatesThroughWSN, ProbabilityOne) {
  kGraph g = MakeGraph(12, testing::GridEdges(3, 4), {}, 1.0);
  massiv layout(13, 0);
  layout[1] = layout[12] = 1;
  EXPECT_EQ(WSN(g, layout, 10), 1.0);
  EXPECT_EQ(WSN(g, layout, 11), 0.0);
}

// Arrays that break the contract evaluate to 0 and are never read out of bounds (the sanitizer
// build checks the reads).
struct BrokenCase {
  std::string name;
  void (*spoil)(kGraph&, massiv2&);
};

// Test names in ctest show the case name, not the bytes of the case.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

const BrokenCase kBroken[] = {
    {"EmptyKao", [](kGraph& g, massiv2&) { g.KAO.clear(); }},
    {"NoVertex",
     [](kGraph& g, massiv2& S) {
       g.KAO = {0};
       g.FO.clear();
       g.Targets = {0};
       S = {0, 0};
     }},
    {"TargetsShort", [](kGraph& g, massiv2&) { g.Targets.pop_back(); }},
    {"TargetsLong", [](kGraph& g, massiv2&) { g.Targets.push_back(1); }},
    {"StatesShort", [](kGraph&, massiv2& S) { S.pop_back(); }},
    {"StatesLong", [](kGraph&, massiv2& S) { S.push_back(0); }},
    {"CounterNotZero", [](kGraph&, massiv2& S) { S[0] = 1; }},
    {"LastCounterNotZero", [](kGraph&, massiv2& S) { S.back() = 2; }},
    {"StateAboveOne", [](kGraph&, massiv2& S) { S[3] = 1.5; }},
    {"StateNegative", [](kGraph&, massiv2& S) { S[3] = -0.1; }},
    {"StateNaN", [](kGraph&, massiv2& S) { S[3] = std::numeric_limits<double>::quiet_NaN(); }},
    {"NeighbourZero", [](kGraph& g, massiv2&) { g.FO[2] = 0; }},
    {"NeighbourPastEnd", [](kGraph& g, massiv2&) { g.FO[2] = 6; }},
    {"KaoDecreasing", [](kGraph& g, massiv2&) { g.KAO[2] = 0; }},
    {"KaoPastFo", [](kGraph& g, massiv2&) { g.KAO[5] = 60; }},
    {"FoShort", [](kGraph& g, massiv2&) { g.FO.pop_back(); }},
};

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInput, EvaluatesToZero) {
  kGraph g = MakeGraph(5, PathEdges(5), {1, 5}, 0.9);
  massiv2 S = StatesOf(g);
  ASSERT_GT(WSNReliability(g, S, 1), 0.0);  // the unspoiled input has a positive value
  S = StatesOf(g);
  GetParam().spoil(g, S);
  EXPECT_EQ(WSNReliability(g, S, 1), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenInput, ::testing::ValuesIn(kBroken),
                         [](const auto& param) { return param.param.name; });

TEST(BrokenInputThroughWSN, LengthsThatDisagreeLeaveTargetsAlone) {
  kGraph g = MakeGraph(5, PathEdges(5), {}, 0.9);
  const massiv before = g.Targets;
  EXPECT_EQ(WSN(g, massiv{0, 1, 0, 0, 1}, 1), 0.0);        // layout short
  EXPECT_EQ(WSN(g, massiv{0, 1, 0, 0, 0, 1, 0}, 1), 0.0);  // layout long
  kGraph shortP = g;
  shortP.PArray.pop_back();
  EXPECT_EQ(WSN(shortP, massiv{0, 1, 0, 0, 0, 1}, 1), 0.0);  // probabilities short
  kGraph shortT = g;
  shortT.Targets.pop_back();
  EXPECT_EQ(WSN(shortT, massiv{0, 1, 0, 0, 0, 1}, 1), 0.0);  // Targets short
  EXPECT_EQ(g.Targets, before);
}

// Long paths with terminals at both ends: one factoring level per vertex, far deeper than a
// call stack would take. The value is p^(L-2).
TEST(DeepFactoring, LongPathsEvaluate) {
  struct Deep {
    std::uint16_t vertices;
    std::uint16_t pathLength;
  };
  for (const Deep d : {Deep{20000, 20000}, Deep{65534, 32768}}) {
    const kGraph g = MakeGraph(d.vertices, PathEdges(d.pathLength), {1, d.pathLength}, 0.9999);
    massiv2 S = StatesOf(g);
    const double expected = std::pow(0.9999, d.pathLength - 2);
    EXPECT_NEAR(WSNReliability(g, S, 10), expected, expected * 1e-12) << d.vertices;
  }
}

// The same depth on the route for certain states: one vertex of the path is present for sure.
TEST(DeepFactoring, LongPathWithCertainVertex) {
  const std::uint16_t n = 3000;
  const kGraph g = MakeGraph(n, PathEdges(n), {1, n}, 0.999);
  massiv2 S = StatesOf(g);
  S[1500] = 1.0;
  const double expected = std::pow(0.999, n - 3);
  EXPECT_NEAR(WSNReliability(g, S, 10), expected, expected * 1e-12);
}

}  // namespace
}  // namespace termplace
