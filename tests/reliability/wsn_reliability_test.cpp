// Reliability of small hand-made graphs whose answers are known in closed form.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "reliability/factoring/factoring.h"
#include "reliability/layout_evaluation.h"
#include "reliability/network/prepared_graph.h"
#include "reliability/wsn_reliability.h"
#include "test_graphs.h"

namespace termplace {
namespace {

struct TableCase {
  std::string name;
  massiv KAO;
  massiv FO;
  massiv terminals;
  double p;
  std::uint16_t numb;
  double expected;
};

// Test names in ctest show the case name, not the bytes of the case.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

const massiv kPath4Kao{0, 1, 3, 5, 6}, kPath4Fo{2, 1, 3, 2, 4, 3};
const massiv kPath5Kao{0, 1, 3, 5, 7, 8}, kPath5Fo{2, 1, 3, 2, 4, 3, 5, 4};
const massiv kStarKao{0, 4, 5, 6, 7, 8}, kStarFo{2, 3, 4, 5, 1, 1, 1, 1};
const massiv kCycleKao{0, 2, 4, 6, 8}, kCycleFo{2, 4, 1, 3, 2, 4, 1, 3};
const massiv kK4Kao{0, 3, 6, 9, 12}, kK4Fo{2, 3, 4, 1, 3, 4, 1, 2, 4, 1, 2, 3};
const massiv kSplitKao{0, 1, 3, 4, 4}, kSplitFo{2, 1, 3, 2};  // path 1 - 2 - 3, vertex 4 alone

const TableCase kTable[] = {
    {"Path4Numb1", kPath4Kao, kPath4Fo, {1, 4}, 0.5, 1, 0.25},
    {"Path4Numb2EqualCase", kPath4Kao, kPath4Fo, {1, 4}, 0.5, 2, 0.25},
    {"Path4Numb3TooFew", kPath4Kao, kPath4Fo, {1, 4}, 0.5, 3, 0.0},
    {"Path5Numb1", kPath5Kao, kPath5Fo, {1, 5}, 0.5, 1, 0.125},
    {"Path5Numb2", kPath5Kao, kPath5Fo, {1, 5}, 0.5, 2, 0.125},
    {"Path5Numb3", kPath5Kao, kPath5Fo, {1, 5}, 0.5, 3, 0.125},
    {"StarNumb1", kStarKao, kStarFo, {1}, 0.5, 1, 0.9375},
    {"StarNumb2", kStarKao, kStarFo, {1}, 0.5, 2, 0.6875},
    {"StarNumb3", kStarKao, kStarFo, {1}, 0.5, 3, 0.3125},
    {"StarNumb4", kStarKao, kStarFo, {1}, 0.5, 4, 0.0625},
    {"StarNumb5", kStarKao, kStarFo, {1}, 0.5, 5, 0.0},
    // The worked trace: works branch on 2 gives 0.9, fails branch closes with 0.1 * 0.9.
    {"CycleNumb1", kCycleKao, kCycleFo, {1, 3}, 0.9, 1, 0.99},
    {"CycleNumb2", kCycleKao, kCycleFo, {1, 3}, 0.9, 2, 0.81},
    {"CycleNumb3", kCycleKao, kCycleFo, {1, 3}, 0.9, 3, 0.0},
    {"K4Numb1", kK4Kao, kK4Fo, {1, 2}, 0.5, 1, 0.75},
    {"K4Numb2", kK4Kao, kK4Fo, {1, 2}, 0.5, 2, 0.25},
    {"K4Numb3", kK4Kao, kK4Fo, {1, 2}, 0.5, 3, 0.0},
    {"SplitNumb1", kSplitKao, kSplitFo, {1, 4}, 0.5, 1, 0.0},
    {"SplitNumb2", kSplitKao, kSplitFo, {1, 4}, 0.5, 2, 0.0},
    {"AllTerminals", kPath4Kao, kPath4Fo, {1, 2, 3, 4}, 0.5, 1, 0.0},
};

kGraph GraphOf(const TableCase& c) {
  kGraph g;
  g.KAO = c.KAO;
  g.FO = c.FO;
  const std::size_t n = c.KAO.size() - 1;
  g.PArray.assign(n, c.p);
  g.Targets.assign(n + 1, 0);
  for (auto t : c.terminals) g.Targets[t] = 1;
  return g;
}

class ReliabilityTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ReliabilityTable, MatchesKnownValue) {
  const TableCase& c = GetParam();
  kGraph g = GraphOf(c);
  massiv2 S = testing::StatesOf(g);
  EXPECT_NEAR(WSNReliability(g, S, c.numb), c.expected, 1e-15);

  // Through the layout evaluation, with the terminals' own probabilities spoiled: they are unused.
  massiv layout = g.Targets;
  for (auto t : c.terminals) g.PArray[t - 1] = 0.123;
  EXPECT_NEAR(WSN(g, layout, c.numb), c.expected, 1e-15);
  EXPECT_EQ(g.Targets, layout);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReliabilityTable, ::testing::ValuesIn(kTable),
                         [](const auto& param) { return param.param.name; });

TEST(WSNReliability, TerminalStateBelowOneMultipliesTheResult) {
  kGraph g = GraphOf({"", kStarKao, kStarFo, {1}, 0.5, 2, 0});
  massiv2 S = testing::StatesOf(g);
  S[1] = 0.8;
  EXPECT_NEAR(WSNReliability(g, S, 2), 0.55, 1e-15);
}

TEST(WSNReliability, SameVectorTwiceGivesSameBits) {
  kGraph g = testing::MakeGraph(12, testing::GridEdges(3, 4), {1, 12}, 0.7);
  massiv2 S = testing::StatesOf(g);
  const double first = WSNReliability(g, S, 3);
  const double second = WSNReliability(g, S, 3);
  EXPECT_EQ(first, second);
  EXPECT_GT(first, 0.0);
}

// The factoring routines decide vertices in the vector they are given and must hand it back
// unchanged, on small graphs (word masks) and large ones (lists) alike.
TEST(Factoring, LeavesTheVectorAsItFoundIt) {
  for (const int extra : {0, 60}) {
    kGraph g = testing::MakeGraph(static_cast<std::uint16_t>(12 + extra), testing::GridEdges(3, 4),
                                  {1, 12}, 0.7);
    massiv2 S = testing::StatesOf(g);
    PreparedGraph pg;
    ASSERT_TRUE(PreparedGraph::Build(g, S, &pg, nullptr));
    FactoringContext ctx;
    ctx.Bind(pg, 6);
    const massiv2 before = S;
    const double threshold = FactorThreshold(ctx, S);
    EXPECT_EQ(S, before);
    EXPECT_EQ(FactorThreshold(ctx, S), threshold);
    EXPECT_GT(threshold, 0.0);
    const double connect = FactorConnect(ctx, S);
    EXPECT_EQ(S, before);
    EXPECT_EQ(FactorConnect(ctx, S), connect);
    EXPECT_GT(connect, threshold);  // joining alone is likelier than joining with 6 vertices
  }
}

TEST(WSN, StarLayouts) {
  kGraph g = GraphOf({"", kStarKao, kStarFo, {}, 0.5, 0, 0});
  EXPECT_DOUBLE_EQ(WSN(g, {0, 1, 0, 0, 0, 0}, 2), 0.6875);
  g.PArray[0] = 0.8;  // the terminal's own probability is not used
  EXPECT_DOUBLE_EQ(WSN(g, {0, 1, 0, 0, 0, 0}, 2), 0.6875);
  g.PArray[0] = 0.5;
  EXPECT_DOUBLE_EQ(WSN(g, {0, 1, 1, 0, 0, 0}, 2), 0.5);
  EXPECT_DOUBLE_EQ(WSN(g, {0, 0, 1, 1, 0, 0}, 1), 0.5);
  EXPECT_EQ(g.Targets, (massiv{0, 0, 1, 1, 0, 0}));  // the last layout evaluated
}

TEST(WSN, LayoutMayBeTheWorkGraphTargets) {
  kGraph g = GraphOf({"", kStarKao, kStarFo, {1}, 0.5, 0, 0});
  EXPECT_DOUBLE_EQ(WSN(g, g.Targets, 2), 0.6875);
}

TEST(WSN, LayoutWithoutTerminalIsZero) {
  kGraph g = GraphOf({"", kStarKao, kStarFo, {}, 0.5, 0, 0});
  EXPECT_EQ(WSN(g, {0, 0, 0, 0, 0, 0}, 1), 0.0);
  EXPECT_EQ(WSN(g, {0, 2, 7, 0, 0, 0}, 1), 0.0);  // only the value 1 makes a terminal
}

}  // namespace
}  // namespace termplace
