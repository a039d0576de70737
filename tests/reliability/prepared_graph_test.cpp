// The prepared graph: the contract checked once with a reason, the layout it builds, and the
// restriction to the first terminal's piece.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/network/first_terminal_search.h"
#include "reliability/network/prepared_graph.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::MakeGraph;
using testing::PathEdges;
using testing::StatesOf;

std::vector<std::uint16_t> Listed(std::span<const std::uint16_t> list) {
  return {list.begin(), list.end()};
}

struct RefusedCase {
  std::string name;
  void (*spoil)(kGraph&, massiv2&);
  std::string reason;  // a part of the reason
};

// Test names in ctest show the case name, not the bytes of the case.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefused[] = {
    {"EmptyKao", [](kGraph& g, massiv2&) { g.KAO.clear(); }, "KAO has 0 entries"},
    {"NoVertex",
     [](kGraph& g, massiv2& S) {
       g.KAO = {0};
       g.FO.clear();
       g.Targets = {0};
       S = {0, 0};
     },
     "KAO has 1 entries"},
    {"TargetsShort", [](kGraph& g, massiv2&) { g.Targets.pop_back(); },
     "n + 1 = 6 entries, but it has 5"},
    {"StatesLong", [](kGraph&, massiv2& S) { S.push_back(0); }, "n + 2 = 7 entries, but it has 8"},
    {"CounterNotZero", [](kGraph&, massiv2& S) { S[0] = 1; }, "first and last entries"},
    {"StateNaN", [](kGraph&, massiv2& S) { S[3] = std::numeric_limits<double>::quiet_NaN(); },
     "state of vertex 3"},
    {"StateAboveOne", [](kGraph&, massiv2& S) { S[4] = 1.5; }, "state of vertex 4"},
    {"NeighbourPastEnd", [](kGraph& g, massiv2&) { g.FO[2] = 6; },
     "FO[2] = 6 (in the list of vertex 2)"},
    {"KaoDecreasing", [](kGraph& g, massiv2&) { g.KAO[2] = 0; },
     "KAO[2] = 0 is less than KAO[1] = 1"},
    {"KaoPastFo", [](kGraph& g, massiv2&) { g.KAO[5] = 60; }, "KAO[5] = 60 while FO has 8"},
};

class PreparedGraphRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PreparedGraphRefuses, WithTheReason) {
  kGraph g = MakeGraph(5, PathEdges(5), {1, 5}, 0.9);
  massiv2 S = StatesOf(g);
  PreparedGraph pg;
  std::string err;
  ASSERT_TRUE(PreparedGraph::Build(g, S, &pg, &err)) << err;
  GetParam().spoil(g, S);
  EXPECT_FALSE(PreparedGraph::Build(g, S, &pg, &err));
  EXPECT_NE(err.find(GetParam().reason), std::string::npos) << err;
  EXPECT_FALSE(PreparedGraph::Build(g, S, &pg, nullptr));  // the reason is optional
}

INSTANTIATE_TEST_SUITE_P(Cases, PreparedGraphRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return param.param.name; });

// KAO may start past 0 and stop short of the end of FO: the entries outside are not part of the
// graph. Vertex 1 lists 2 and 3 twice, 2 lists nothing, 3 lists 1: one-way lists.
TEST(PreparedGraph, RebasesOffsetsAndBuildsReverseLists) {
  kGraph g;
  g.KAO = {2, 5, 5, 6};
  g.FO = {9, 9, 2, 3, 3, 1, 9};
  g.Targets = {0, 0, 1, 1};
  massiv2 S{0, 0.5, 1, 0.25, 0};
  PreparedGraph pg;
  ASSERT_TRUE(PreparedGraph::Build(g, S, &pg, nullptr));
  EXPECT_EQ(pg.VertexCount(), 3u);
  EXPECT_EQ(std::vector<std::uint32_t>(pg.Offsets().begin(), pg.Offsets().end()),
            (std::vector<std::uint32_t>{0, 3, 3, 4}));
  EXPECT_EQ(Listed(pg.NeighboursOf(1)), (std::vector<std::uint16_t>{2, 3, 3}));
  EXPECT_EQ(Listed(pg.ListersOf(1)), (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(Listed(pg.ListersOf(2)), (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(Listed(pg.ListersOf(3)), (std::vector<std::uint16_t>{1, 1}));
  EXPECT_EQ(Listed(pg.Terminals()), (std::vector<std::uint16_t>{2, 3}));
  EXPECT_EQ(pg.FirstTerminal(), 2);
  EXPECT_FALSE(pg.Symmetric());
  EXPECT_EQ(std::vector<double>(pg.States().begin(), pg.States().end()), S);

  // Rebuilding into the same object with two-way lists leaves nothing of the first graph.
  const kGraph path = MakeGraph(4, PathEdges(4), {4}, 0.5);
  ASSERT_TRUE(PreparedGraph::Build(path, StatesOf(path), &pg, nullptr));
  EXPECT_TRUE(pg.Symmetric());
  EXPECT_EQ(Listed(pg.Terminals()), (std::vector<std::uint16_t>{4}));
  EXPECT_EQ(Listed(pg.ListersOf(2)), (std::vector<std::uint16_t>{1, 3}));
  EXPECT_EQ(pg.OutsidePossible(), 0u);
}

// 1 - 2 - 3 - 4 - 5 - 6 with 7 - 8 apart; terminals 2 and 5. Vertex 4 is possible, 1 failed,
// 6 and 7 possible, 8 failed. The first terminal's possible piece is 2 - 3 - 4 - 5 - 6.
TEST(PreparedGraph, RestrictsToTheFirstTerminalsPiece) {
  kGraph g = MakeGraph(8, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {7, 8}}, {2, 5}, 0.5);
  massiv2 S{0, 0, 0.3, 0.5, 1, 0.2, 0.7, 0.9, 0, 0};
  PreparedGraph pg;
  PreparedGraph piece;
  SearchScratch scratch;
  ASSERT_TRUE(PreparedGraph::Build(g, S, &pg, nullptr));
  ASSERT_EQ(pg.RestrictToFirstPiece(scratch, &piece), PieceRestriction::Restricted);
  EXPECT_EQ(piece.VertexCount(), 5u);
  const std::vector<std::uint32_t> parents{2, 3, 4, 5, 6};
  for (std::uint32_t v = 1; v <= 5; ++v) EXPECT_EQ(piece.ParentNumber(v), parents[v - 1]);
  EXPECT_EQ(Listed(piece.NeighboursOf(1)), (std::vector<std::uint16_t>{2}));  // 1 was failed
  EXPECT_EQ(Listed(piece.NeighboursOf(4)), (std::vector<std::uint16_t>{3, 5}));
  EXPECT_EQ(Listed(piece.Terminals()), (std::vector<std::uint16_t>{1, 4}));
  EXPECT_EQ(std::vector<double>(piece.States().begin(), piece.States().end()),
            (massiv2{0, 0.3, 0.5, 1, 0.2, 0.7, 0}));
  EXPECT_EQ(piece.OutsidePossible(), 1u);  // vertex 7
  EXPECT_TRUE(piece.Symmetric());

  // A terminal is reached whatever its own state; a failed non-terminal cuts.
  S[2] = 0;
  S[5] = 0;
  ASSERT_TRUE(PreparedGraph::Build(g, S, &pg, nullptr));
  EXPECT_EQ(pg.RestrictToFirstPiece(scratch, &piece), PieceRestriction::Restricted);
  S[4] = 0;
  ASSERT_TRUE(PreparedGraph::Build(g, S, &pg, nullptr));
  EXPECT_EQ(pg.RestrictToFirstPiece(scratch, &piece), PieceRestriction::Apart);

  // Nothing to cut away, one-way lists or no terminal: the graph stays whole.
  const kGraph path = MakeGraph(4, PathEdges(4), {1, 4}, 0.5);
  ASSERT_TRUE(PreparedGraph::Build(path, StatesOf(path), &pg, nullptr));
  EXPECT_EQ(pg.RestrictToFirstPiece(scratch, &piece), PieceRestriction::Whole);
  kGraph oneWay = g;
  oneWay.FO.pop_back();
  --oneWay.KAO.back();
  ASSERT_TRUE(PreparedGraph::Build(oneWay, StatesOf(oneWay), &pg, nullptr));
  EXPECT_EQ(pg.RestrictToFirstPiece(scratch, &piece), PieceRestriction::Whole);
  kGraph none = g;
  none.Targets.assign(9, 0);
  ASSERT_TRUE(PreparedGraph::Build(none, StatesOf(none), &pg, nullptr));
  EXPECT_EQ(pg.RestrictToFirstPiece(&piece), PieceRestriction::Whole);
}

}  // namespace
}  // namespace termplace
