// The three connectivity tests on hand-made state vectors.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "reliability/network/connectivity.h"
#include "reliability/network/first_terminal_search.h"
#include "reliability/network/prepared_graph.h"
#include "test_graphs.h"

namespace termplace {
namespace {

struct ConnectivityCase {
  std::string name;
  massiv KAO;
  massiv FO;
  massiv terminals;
  massiv2 states;  // entries 1..n; the counters are added around them
  bool connectable;
  bool connected;
  bool allWorking;
};

// Test names in ctest show the case name, not the bytes of the case.
void PrintTo(const ConnectivityCase& c, std::ostream* os) { *os << c.name; }

// Path 1 - 2 - 3 - 4 - 5.
const massiv kPath5Kao{0, 1, 3, 5, 7, 8};
const massiv kPath5Fo{2, 1, 3, 2, 4, 3, 5, 4};

// clang-format off
const ConnectivityCase kCases[] = {
    {"SingleTerminalAlwaysJoined", kPath5Kao, kPath5Fo, {3}, {0, 0, 1, 0, 0}, true, true, true},
    {"BlockedByFailedVertex", kPath5Kao, kPath5Fo, {1, 3}, {1, 0, 1, 1, 1}, false, false, false},
    {"JoinedOnlyThroughUndecided", kPath5Kao, kPath5Fo, {1, 3}, {1, 0.5, 1, 0, 0}, true, false, false},
    {"AdjacentTerminalsWithAllOthersFailed", kPath5Kao, kPath5Fo, {2, 3}, {0, 1, 1, 0, 0}, true, true, true},
    // 1 - 2 - 3 - [4] - 5: 4 present but cut off from the terminals by the failed 3.
    {"PresentVertexApart", kPath5Kao, kPath5Fo, {1, 2}, {1, 1, 0, 1, 0.5}, true, true, false},
    {"PresentChainFromTerminal", kPath5Kao, kPath5Fo, {1}, {1, 1, 1, 0.5, 0}, true, true, true},
    // The first terminal's own state is never tested.
    // The first terminal counts itself as reached, though only state-1 vertices count as present.
    {"FirstTerminalStateIgnored", kPath5Kao, kPath5Fo, {1, 2}, {0.25, 1, 0, 0, 0}, true, true, false},
    {"FirstTerminalFailedStillStarts", kPath5Kao, kPath5Fo, {1, 2}, {0, 1, 0, 0, 0}, true, true, false},
    // Vertices 1 and 2 have empty neighbour ranges (KAO 0, 0, 0); path 3 - 4 - 5 after them.
    {"LeadingEmptyRanges", {0, 0, 0, 1, 3, 4}, {4, 3, 5, 4}, {3, 5}, {0.5, 0.5, 1, 1, 1}, true, true, true},
    // Vertex 1 lists 2 and 3; 2 lists nothing; 3 lists 1 and 4; 4 lists 3. The search meets the
    // empty list of 2 in its frontier and goes on with 3.
    {"EmptyRangeInsideFrontier", {0, 2, 2, 4, 5}, {2, 3, 1, 4, 3}, {1, 4}, {1, 1, 1, 1}, true, true, true},
    // Cycle 1 - 2 - 3 - 4 - 1 with terminals 1 and 3: the way round through 4 keeps them joinable.
    {"OtherWayRound", {0, 2, 4, 6, 8}, {2, 4, 1, 3, 2, 4, 1, 3}, {1, 3}, {1, 0, 1, 0.9}, true, false, false},
};
// clang-format on

class ConnectivityTest : public ::testing::TestWithParam<ConnectivityCase> {};

TEST_P(ConnectivityTest, AnswersAllThreeQuestions) {
  const ConnectivityCase& c = GetParam();
  kGraph g;
  g.KAO = c.KAO;
  g.FO = c.FO;
  const std::size_t n = c.KAO.size() - 1;
  g.PArray.assign(n, 0.5);
  g.Targets.assign(n + 1, 0);
  for (auto t : c.terminals) g.Targets[t] = 1;
  massiv2 W(n + 2, 0.0);
  for (std::size_t v = 1; v <= n; ++v) W[v] = c.states[v - 1];
  const massiv2 before = W;

  PreparedGraph pg;
  ASSERT_TRUE(PreparedGraph::Build(g, W, &pg, nullptr));
  SearchScratch scratch;
  scratch.Reserve(pg.VertexCount());
  EXPECT_EQ(TermsConnectable(pg, scratch, W.data()), c.connectable);
  EXPECT_EQ(TermsConnected(pg, scratch, W.data()), c.connected);
  EXPECT_EQ(AllWorkingConnected(pg, scratch, W.data()), c.allWorking);
  EXPECT_EQ(W, before);  // the tests only read the vector
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectivityTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

// A scratch reused across graphs of different sizes keeps answering correctly: stale marks of an
// earlier, larger search must not count as reached in a later one.
TEST(ConnectivityReuse, StaleMarksDoNotLeak) {
  SearchScratch scratch;
  PreparedGraph pg;
  kGraph big = testing::MakeGraph(30, testing::PathEdges(30), {1, 30});
  massiv2 Wbig(32, 1.0);
  Wbig[0] = Wbig[31] = 0.0;
  ASSERT_TRUE(PreparedGraph::Build(big, Wbig, &pg, nullptr));
  scratch.Reserve(pg.VertexCount());
  EXPECT_TRUE(TermsConnected(pg, scratch, Wbig.data()));

  kGraph small = testing::MakeGraph(4, testing::PathEdges(4), {1, 4});
  massiv2 Wsmall{0, 1, 1, 0, 1, 0};
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(PreparedGraph::Build(small, Wsmall, &pg, nullptr));
    scratch.Reserve(pg.VertexCount());
    EXPECT_FALSE(TermsConnectable(pg, scratch, Wsmall.data()));
    EXPECT_FALSE(TermsConnected(pg, scratch, Wsmall.data()));
  }
}

}  // namespace
}  // namespace termplace
