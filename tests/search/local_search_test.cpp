// Local improvement by interchange moves, on small hand-drawn graphs with scripted scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/layouts.h"
#include "search/local_search.h"
#include "search/search_test_support.h"

namespace termplace {
namespace {

using Moves = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
using testing::LayoutOf;
using testing::PathGraph;

TEST(InterchangeMovesTest, NearMovesGoNextToATerminalFarMovesElsewhere) {
  struct Case {
    std::uint16_t n;
    std::vector<int> terminals;
    Moves near;
    Moves far;
  };
  const std::vector<Case> cases = {
      {5, {2, 4}, {{2, 1}, {2, 3}, {2, 5}, {4, 1}, {4, 3}, {4, 5}}, {}},
      {6, {1}, {{1, 2}}, {{1, 3}, {1, 4}, {1, 5}, {1, 6}}},
      {4, {2, 3}, {{2, 1}, {2, 4}, {3, 1}, {3, 4}}, {}},  // terminals next to each other
      {3, {1, 2, 3}, {}, {}},                             // nothing left to move to
  };
  for (const Case& c : cases) {
    const Graph g = PathGraph(c.n, 0.5);
    const InterchangeMoves moves = ListInterchangeMoves(g.KAO, g.FO, LayoutOf(c.n, c.terminals));
    EXPECT_EQ(moves.near, c.near) << c.n;
    EXPECT_EQ(moves.far, c.far) << c.n;
  }
}

// Pair moves take two terminals together to an edge away from them, the others staying; an
// edge named twice, or one touching a terminal, gives none.
TEST(InterchangeMovesTest, PairMovesTakeTwoTerminalsToAnEdgeOfTheirOwn) {
  struct Case {
    std::vector<int> terminals;
    std::vector<std::vector<int>> moves;  // the terminals of each move, in order
  };
  const std::vector<Case> cases = {
      {{1, 3}, {{4, 5}, {5, 6}}},
      {{1, 3, 6}, {{4, 5, 6}, {3, 4, 5}, {1, 4, 5}}},  // pairs (1, 3), (1, 6), (3, 6)
      {{2}, {}},                                       // no pair to move
  };
  for (const Case& c : cases) {
    Graph g = PathGraph(6, 0.5);
    // 4 - 5 listed once more each way: still one edge.
    g.FO.insert(g.FO.begin() + g.KAO[4], 4);
    for (std::size_t v = 5; v < g.KAO.size(); ++v) ++g.KAO[v];
    g.FO.insert(g.FO.begin() + g.KAO[3], 5);
    for (std::size_t v = 4; v < g.KAO.size(); ++v) ++g.KAO[v];
    std::vector<massiv> want;
    for (const auto& m : c.moves) want.push_back(LayoutOf(6, m));
    EXPECT_EQ(ListPairMoves(g.KAO, g.FO, LayoutOf(6, c.terminals)), want) << c.terminals.size();
  }
}

// Two terminals on the path 1 - ... - 8, where only 6 and 7 together do better than 1 and 2:
// every single move leaves the score as it is, and a pair move finds it.
TEST(ScreenedPairMoves, FindTwoTerminalsBestSideBySideElsewhere) {
  const Graph g = PathGraph(8, 0.5);
  const auto q = [](const massiv& layout) { return layout[6] == 1 && layout[7] == 1 ? 0.1 : 0.5; };
  std::vector<std::string> phases;
  const BatchScore batch = [&](const std::vector<massiv>& layouts,
                               std::vector<LayoutScore>* scores) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      (*scores)[i] = LayoutScore{1.0 - q(layouts[i]), q(layouts[i])};
    }
    return true;
  };
  ScreenRules rules;
  rules.grownStarts = 0;
  rules.otherStarts = 0;
  massiv layout = LayoutOf(8, {1, 2});
  LayoutScore score{0.5, 0.5};
  const LocalSearchResult result =
      ImproveLayoutScreened(g.KAO, g.FO, layout, score, batch, batch, nullptr, rules,
                            [&](const LocalSearchProgress& at) { phases.push_back(at.phase); });
  EXPECT_EQ(TerminalList(layout), (massiv{6, 7}));
  EXPECT_EQ(score.q, 0.1);
  EXPECT_NE(std::find(phases.begin(), phases.end(), "pair moves"), phases.end());
  rules.pairRounds = 0;
  layout = LayoutOf(8, {1, 2});
  score = LayoutScore{0.5, 0.5};
  ImproveLayoutScreened(g.KAO, g.FO, layout, score, batch, batch, nullptr, rules);
  EXPECT_EQ(TerminalList(layout), (massiv{1, 2}));  // no single move pays
}

// One terminal on the path 1 - ... - 8. Q by vertex: a local optimum at 3 that only a far move
// leaves, the best layout at 8.
class DescentTest : public ::testing::Test {
 protected:
  DescentTest() : graph(PathGraph(8, 0.5)) {}

  BatchScore Scripted() {
    return [this](const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores) {
      batchSizes.push_back(layouts.size());
      for (std::size_t i = 0; i < layouts.size(); ++i) {
        const double q = kQ.at(TerminalList(layouts[i]).at(0));
        (*scores)[i] = LayoutScore{1.0 - q, q};
      }
      return batchSizes.size() != failingBatch;
    };
  }

  const std::map<int, double> kQ = {{1, 0.7}, {2, 0.6}, {3, 0.5}, {4, 0.6},
                                    {5, 0.8}, {6, 0.8}, {7, 0.8}, {8, 0.1}};
  Graph graph;
  std::vector<std::size_t> batchSizes;
  std::size_t failingBatch = 0;  // 1-based number of the batch that reports a stop; 0: none
};

TEST_F(DescentTest, LeavesANearOptimumByAFarMoveAndEndsWhereNoMoveImproves) {
  massiv layout = LayoutOf(8, {1});
  LayoutScore score{0.3, 0.7};
  const LocalSearchResult result =
      ImproveByInterchange(graph.KAO, graph.FO, layout, score, Scripted(), nullptr);
  EXPECT_EQ(TerminalList(layout), (massiv{8}));
  EXPECT_EQ(score.q, 0.1);
  EXPECT_EQ(result.best, score);
  EXPECT_EQ(result.start, (LayoutScore{0.3, 0.7}));
  EXPECT_EQ(result.moves, 3);  // 1 -> 2 -> 3 (near), 3 -> 8 (far), then nothing improves
  EXPECT_FALSE(result.stopped);
  // Near moves of 1, 2, 3, then the far ones of 3, then the near and far moves of 8.
  EXPECT_EQ(batchSizes, (std::vector<std::size_t>{1, 2, 2, 5, 1, 6}));
  EXPECT_EQ(result.requested, 17u);
}

TEST_F(DescentTest, AStopKeepsTheBestLayoutFoundSoFar) {
  struct Case {
    std::size_t failingBatch;  // the batch whose scores never arrive
    int askedBeforeStop;       // keepGoing answers yes this many times
    int expectedVertex;
  };
  const std::vector<Case> cases = {
      {0, 2, 3},  // stopped before the third batch: at 3 after two near moves
      {2, 9, 2},  // the second batch is cut short: its scores are not used
      {0, 0, 1},  // stopped at once
  };
  for (const Case& c : cases) {
    batchSizes.clear();
    failingBatch = c.failingBatch;
    int asked = 0;
    massiv layout = LayoutOf(8, {1});
    LayoutScore score{0.3, 0.7};
    const LocalSearchResult result =
        ImproveByInterchange(graph.KAO, graph.FO, layout, score, Scripted(),
                             [&] { return asked++ < c.askedBeforeStop; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(TerminalList(layout), (massiv{static_cast<std::uint16_t>(c.expectedVertex)}));
    EXPECT_EQ(score.q, kQ.at(c.expectedVertex));
  }
}

TEST(DescentTieTest, AnEqualScoreIsNoImprovementAndTheFirstOfEqualBestsIsTaken) {
  // Path 1 - 2 - 3 with the terminal at 2: both moves give the same better score; the first
  // listed (to 1) is made, then moving back scores no better and the descent ends.
  const Graph g = PathGraph(3, 0.5);
  massiv layout = LayoutOf(3, {2});
  LayoutScore score{0.5, 0.5};
  auto batch = [](const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      (*scores)[i] = layouts[i][2] == 1 ? LayoutScore{0.5, 0.5} : LayoutScore{1.0, 1e-20};
    }
    return true;
  };
  const LocalSearchResult result = ImproveByInterchange(g.KAO, g.FO, layout, score, batch, nullptr);
  EXPECT_EQ(TerminalList(layout), (massiv{1}));
  EXPECT_EQ(result.moves, 1);
}

// The two ways of growing a layout from an anchor: compact (the vertex with the most neighbours
// in the layout, then the higher degree) and spread (the vertex that reaches the most vertices
// not yet reached); both take the lower number among equals.
TEST(GrownLayoutTest, GrowFromTheAnchorByTheirOwnRule) {
  using Grow =
      massiv (*)(const massiv&, const massiv&, std::uint16_t, std::uint16_t, const LayoutRules&);
  const Grow compact = &CompactLayout;
  const Grow spread = &SpreadLayout;
  struct Case {
    const char* rule;
    Grow grow;
    std::uint16_t n;
    std::vector<std::pair<int, int>> edges;
    std::uint16_t anchor;
    std::uint16_t terms;
    massiv expected;
    massiv candidates = {};  ///< the sites free terminals may take (empty: every vertex)
    massiv fixed = {};       ///< the fixed terminals
  };
  const std::vector<std::pair<int, int>> path5 = {{1, 2}, {2, 3}, {3, 4}, {4, 5}};
  // A triangle 1 2 3 with a tail 3 - 4.
  const std::vector<std::pair<int, int>> kite = {{1, 2}, {2, 3}, {1, 3}, {3, 4}};
  // The same with a longer tail 3 - 4 - 5.
  const std::vector<std::pair<int, int>> longKite = {{1, 2}, {2, 3}, {1, 3}, {3, 4}, {4, 5}};
  // clang-format off
  const std::vector<Case> cases = {
      {"compact", compact, 5, path5, 3, 1, {3}},
      {"compact", compact, 5, path5, 3, 2, {2, 3}},     // equal neighbours: the lower number
      {"compact", compact, 5, path5, 3, 3, {2, 3, 4}},  // then the one of higher degree
      {"compact", compact, 5, path5, 5, 3, {3, 4, 5}},
      {"compact", compact, 4, kite, 1, 3, {1, 2, 3}},  // two neighbours in the layout close it
      {"compact", compact, 4, kite, 4, 2, {3, 4}},
      {"compact", compact, 5, longKite, 1, 3, {1, 2, 3}},
      {"compact", compact, 3, {{1, 2}}, 3, 2, {1, 3}},  // an isolated anchor: the lowest free
      {"spread",  spread,  5, path5, 3, 1, {3}},
      {"spread",  spread,  5, path5, 3, 2, {2, 3}},  // both reach one more: the lower number
      {"spread",  spread,  5, path5, 5, 3, {3, 4, 5}},
      {"spread",  spread,  5, longKite, 1, 3, {1, 3, 4}},  // along the tail, towards vertex 5
      {"spread",  spread,  3, {{1, 2}}, 3, 2, {1, 3}},
      // Under rules: from the fixed terminals and the anchor, over free sites only.
      {"compact", compact, 5, path5, 3, 3, {3, 4, 5}, {}, {5}},     // 5 fixed, 4 joins 3 and 5
      {"compact", compact, 5, path5, 3, 2, {1, 3}, {1, 3, 5}, {}},  // 2, 4 are no sites
      {"compact", compact, 5, path5, 2, 2, {1}, {3}, {1}},          // 2 is no site: 1 alone
      {"compact", compact, 5, path5, 1, 2, {1, 5}, {}, {1, 5}},     // all fixed, anchor or not
      {"spread",  spread,  5, path5, 1, 3, {1, 2, 5}, {1, 2}, {5}}, // 2 is the last free site
      {"spread",  spread,  5, path5, 3, 3, {1, 3, 5}, {1, 3, 5}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Graph g = testing::GraphFromEdges(c.n, c.edges, 0.5);
    LayoutRules rules;
    for (const std::uint16_t v : c.candidates) SetMark(rules, c.n, v, SiteMark::Candidate);
    for (const std::uint16_t v : c.fixed) SetMark(rules, c.n, v, SiteMark::Fixed);
    EXPECT_EQ(TerminalList(c.grow(g.KAO, g.FO, c.anchor, c.terms, rules)), c.expected)
        << c.rule << ", anchor " << c.anchor << ", " << c.terms << " terminals, "
        << ::testing::PrintToString(c.candidates) << " " << ::testing::PrintToString(c.fixed);
  }
}

TEST_F(DescentTest, TheAnchorsFindTheBestSpotWhereTheDescentAloneWouldStop) {
  // Started at the near optimum 3, the plain descent would need its far moves; the anchors
  // look at every vertex at once.
  massiv layout = LayoutOf(8, {3});
  LayoutScore score{0.5, 0.5};
  const LocalSearchResult result =
      ImproveLayout(graph.KAO, graph.FO, layout, score, Scripted(), nullptr);
  EXPECT_EQ(TerminalList(layout), (massiv{8}));
  EXPECT_EQ(result.best.q, 0.1);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(batchSizes.front(), 16u) << "one batch of every anchor's two layouts first";
}

// Two terminals on the path 1 - ... - 8: packed pairs score 0.5 and the best of them, {2, 3},
// 0.3; the optimum {2, 7} holds its terminals apart. No near move leads there from a packed
// pair: the improvement ends with the far moves, at a layout no single interchange improves.
TEST(ImproveLayoutTest, EndsWhereNoInterchangeImprovesAlsoWithTheTerminalsApart) {
  const Graph g = PathGraph(8, 0.5);
  auto q = [](const massiv& layout) {
    const massiv t = TerminalList(layout);
    if (t == massiv{2, 7}) return 0.1;
    if (t == massiv{2, 3}) return 0.3;
    return t[1] == t[0] + 1 ? 0.5 : 0.9;
  };
  auto batch = [&](const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      (*scores)[i] = LayoutScore{1.0 - q(layouts[i]), q(layouts[i])};
    }
    return true;
  };
  massiv layout = LayoutOf(8, {4, 5});
  LayoutScore score{0.5, 0.5};
  const LocalSearchResult result = ImproveLayout(g.KAO, g.FO, layout, score, batch, nullptr);
  EXPECT_EQ(TerminalList(layout), (massiv{2, 7}));
  EXPECT_EQ(score.q, 0.1);
  EXPECT_FALSE(result.stopped);
  const InterchangeMoves moves = ListInterchangeMoves(g.KAO, g.FO, layout);
  for (const auto* list : {&moves.near, &moves.far}) {
    for (const auto& [from, to] : *list) {
      massiv moved = layout;
      moved[from] = 0;
      moved[to] = 1;
      EXPECT_GE(q(moved), score.q) << from << " -> " << to;
    }
  }
}

TEST_F(DescentTest, TheAnchorsHonourAStop) {
  massiv layout = LayoutOf(8, {3});
  LayoutScore score{0.5, 0.5};
  const LocalSearchResult result =
      ImproveLayout(graph.KAO, graph.FO, layout, score, Scripted(), [] { return false; });
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(batchSizes.empty());
  EXPECT_EQ(TerminalList(layout), (massiv{3}));
}

// The screened search on the path 1 - ... - 8: the cheap estimate orders the far moves of 3 as
// 1, 7, 6, 8, 5, so that the best layout, 8, is scored in full only where `keep` reaches it.
TEST_F(DescentTest, ScreenedSearchScoresOnlyTheBestScreenedAndStopsWhereAsked) {
  const std::map<int, double> cheapQ = {{1, 0.7}, {2, 0.6},  {3, 0.5}, {4, 0.6},
                                        {5, 0.8}, {6, 0.75}, {7, 0.7}, {8, 0.78}};
  struct Case {
    std::string name;
    std::size_t keep;
    std::size_t failingScreen;  ///< 1-based screen batch that reports a stop; 0: none
    int end;
    std::vector<std::size_t> scoredBatches;
    std::uint64_t screened;
    bool stopped;
  };
  const std::vector<Case> cases = {
      // near 1 -> 2 -> 3, then the far moves of 3, of which 1, 7 and 6 are scored: no gain.
      {"keep 3 misses the far optimum", 3, 0, 3, {1, 2, 2, 3}, 10, false},
      // 8 scored in the far round; near moves of 8, then a second far round of 8.
      {"keep 4 reaches it", 4, 0, 8, {1, 2, 2, 4, 1, 4}, 17, false},
      {"a stop in the third screen keeps the layout reached", 4, 3, 3, {1, 2}, 5, true},
  };
  for (const Case& c : cases) {
    batchSizes.clear();
    std::size_t screens = 0;
    const BatchScore screen = [&](const std::vector<massiv>& layouts,
                                  std::vector<LayoutScore>* scores) {
      ++screens;
      for (std::size_t i = 0; i < layouts.size(); ++i) {
        const double q = cheapQ.at(TerminalList(layouts[i]).at(0));
        (*scores)[i] = LayoutScore{1.0 - q, q};
      }
      return screens != c.failingScreen;
    };
    ScreenRules rules;
    rules.keep = c.keep;
    rules.grownStarts = 0;
    std::vector<std::string> phases;
    massiv layout = LayoutOf(8, {1});
    LayoutScore score{0.3, 0.7};
    const LocalSearchResult result =
        ImproveLayoutScreened(graph.KAO, graph.FO, layout, score, Scripted(), screen, nullptr,
                              rules, [&](const LocalSearchProgress& at) {
                                if (phases.empty() || phases.back() != at.phase) {
                                  phases.push_back(at.phase);
                                }
                              });
    EXPECT_EQ(TerminalList(layout), (massiv{static_cast<std::uint16_t>(c.end)})) << c.name;
    EXPECT_EQ(result.best, score) << c.name;
    EXPECT_EQ(batchSizes, c.scoredBatches) << c.name;
    EXPECT_EQ(result.screened, c.screened) << c.name;
    EXPECT_EQ(result.stopped, c.stopped) << c.name;
    if (!c.stopped) {
      EXPECT_EQ(phases.front(), "near moves") << c.name;
      EXPECT_EQ(phases.at(1), "far moves") << c.name;
      EXPECT_FALSE(result.ends.empty()) << c.name;
      EXPECT_EQ(result.ends.back().first, layout) << c.name;
    }
  }
}

// Grown starts: the anchors' layouts are screened and only the best of each kind scored; a
// start there descends to the optimum without any far move.
TEST_F(DescentTest, ScreenedStartsScoreTheBestOfEachKind) {
  std::vector<std::size_t> screenSizes;  // the cheap estimate here orders as the true one
  const BatchScore countedScreen = [&](const std::vector<massiv>& layouts,
                                       std::vector<LayoutScore>* scores) {
    screenSizes.push_back(layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      const double q = kQ.at(TerminalList(layouts[i]).at(0));
      (*scores)[i] = LayoutScore{1.0 - q, q};
    }
    return true;
  };
  ScreenRules rules;
  rules.farRounds = 0;
  rules.anchors = 8;
  rules.grownStarts = 1;
  massiv layout = LayoutOf(8, {3});
  LayoutScore score{0.5, 0.5};
  const LocalSearchResult result = ImproveLayoutScreened(graph.KAO, graph.FO, layout, score,
                                                         Scripted(), countedScreen, nullptr, rules);
  EXPECT_EQ(TerminalList(layout), (massiv{8}));
  ASSERT_GE(screenSizes.size(), 2u);
  EXPECT_EQ(screenSizes[0], 7u);      // compact layouts: every vertex but the layout's own 3
  EXPECT_EQ(screenSizes[1], 6u);      // spread ones, but for 8, already a start
  ASSERT_EQ(result.ends.size(), 3u);  // from 3, from 8 and from 2 (the best spread start)
  EXPECT_EQ(TerminalList(result.ends[1].first), (massiv{8}));
  EXPECT_EQ(TerminalList(result.ends[2].first), (massiv{3}));
  EXPECT_FALSE(result.stopped);
}

// The caller's other layouts are starts of their own, each once, up to rules.otherStarts, with
// the scores they came with: the layout itself and repeats are passed over. Without far moves
// the descent from 3 stays there; the one from 7 reaches 8.
TEST_F(DescentTest, OtherStartsAreDescendedOnceEach) {
  ScreenRules rules;
  rules.farRounds = 0;
  rules.grownStarts = 0;
  rules.otherStarts = 2;
  massiv layout = LayoutOf(8, {3});
  LayoutScore score{0.5, 0.5};
  const LayoutScore given{0.25, 0.75};
  const std::vector<std::pair<massiv, LayoutScore>> others = {{LayoutOf(8, {3}), given},
                                                              {LayoutOf(8, {7}), given},
                                                              {LayoutOf(8, {7}), given},
                                                              {LayoutOf(8, {6}), given},
                                                              {LayoutOf(8, {2}), given}};
  const LocalSearchResult result = ImproveLayoutScreened(
      graph.KAO, graph.FO, layout, score, Scripted(), Scripted(), nullptr, rules, {}, others);
  ASSERT_EQ(result.ends.size(), 3u);  // from 3, then from 7 and 6
  EXPECT_EQ(TerminalList(result.ends[0].first), (massiv{3}));
  EXPECT_EQ(TerminalList(result.ends[1].first), (massiv{8}));
  EXPECT_EQ(TerminalList(result.ends[2].first), (massiv{6}));
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(TerminalList(layout), (massiv{8}));
}

}  // namespace
}  // namespace termplace
