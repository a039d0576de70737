// The genetic operators on their own: random layouts, counting, ranking, selection,
// crossover and mutation. Reliabilities are scripted here, so that each rule can be pinned
// down; the operators on real evaluations are covered with the whole runs.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <set>
#include <vector>

#include "search/genetic_operators.h"
#include "search/search_test_support.h"
#include "search/state_operators.h"

namespace termplace {
namespace {

using testing::LayoutOf;
using testing::RecordingDisplay;
using testing::SameNextDraws;
using testing::ScriptedSession;
using testing::TerminalsIn;

// The fixture's random source and the twins in the tests below start from this one seed, so a twin
// can repeat the draws an operator made and then be compared with the fixture's source.
constexpr std::uint64_t kSeed = 20240601;

// The declaration order of the members matters: display, random and clock are built before the
// session that is constructed from them, and ops comes last because its initializer reads members
// of session. The operators work on the session's own state, so a test changes their settings, and
// reads the chosen parents, through session.state.
class OperatorsTest : public ::testing::Test {
 protected:
  // Crossover fills a child up to TermCount terminals, which is why the crossover tests below
  // expect three unless the parents offer fewer.
  OperatorsTest() : random(kSeed), session(display, random, clock) {
    session.state.TermCount = 3;
    session.state.Numb = 1;
  }
  RecordingDisplay display;
  RandomSource random;
  testing::FakeClock clock;
  ScriptedSession session;
  /// The operators over the session's run state, with its scripted values.
  StateOperators ops{session.state, random, session.inputs.wrapScorer};
};

// ---------------------------------------------------------------- TerminalLayout

struct LayoutCase {
  const char* name;
  // The layout handed in, with entry 0 in front of the vertices, so {9, 1, 0, 1, 0} has four
  // vertices.
  massiv before;
  // How many terminals to ask for; the cases run from 0 to one more than the number of vertices.
  std::uint16_t n;
  int refused;    ///< 1: refused with "Terminal excess"
  int terminals;  ///< terminals expected among entries 1..V, -1: the layout must not change
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LayoutCase.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TerminalLayoutTest : public OperatorsTest,
                           public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TerminalLayoutTest, DrawsOrLeavesTheLayout) {
  const LayoutCase& c = GetParam();
  massiv layout = c.before;
  std::string err;
  EXPECT_EQ(ops.TerminalLayout(layout, c.n, &err), c.refused == 0);
  EXPECT_EQ(err, c.refused > 0 ? "Terminal excess" : "");
  EXPECT_TRUE(display.ShowedNothing());
  // The indexing below needs the size to be right, hence an assertion that ends the test.
  // EmptyLayout has no entry 0 at all, but its -1 makes the test return before layout[0] is read.
  ASSERT_EQ(layout.size(), c.before.size());
  if (c.terminals < 0) {
    EXPECT_EQ(layout, c.before);
    return;
  }
  EXPECT_EQ(layout[0], c.before[0]) << "entry 0 is never touched";
  EXPECT_EQ(TerminalsIn(layout), c.terminals);
  // Zeros and terminals together must account for every vertex. In AllButOne the old 2 has to go:
  // one zero and three terminals make 4, whereas a 2 left in place would bring the sum to only 3.
  EXPECT_EQ(std::count(layout.begin() + 1, layout.end(), 0) + c.terminals,
            static_cast<long>(layout.size() - 1))
      << "only 0 and 1 are written";
}

// The cases sit on both sides of the limits. With four vertices, 3 is drawn, 4 succeeds but leaves
// the layout alone even when it holds fewer terminals, and 5 is refused. Asking for 0 clears the
// terminals already there.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalLayoutTest,
    ::testing::Values(LayoutCase{"NoTerminals", {9, 1, 1, 0, 1}, 0, 0, 0},
                      LayoutCase{"AllVerticesLeavesItAsItWas", {9, 1, 0, 1, 0}, 4, 0, -1},
                      LayoutCase{"AllVerticesOnZerosStaysZero", {9, 0, 0, 0, 0}, 4, 0, -1},
                      LayoutCase{"AllButOne", {9, 2, 0, 0, 0}, 3, 0, 3},
                      LayoutCase{"Some", {7, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0, 2},
                      LayoutCase{"TooManyShowsOneMessage", {9, 1, 0, 1, 0}, 5, 1, -1},
                      LayoutCase{"EmptyLayout", {}, 1, 1, -1}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The refusal must not depend on an earlier one: the second call, with a fresh err, has to fail
// with the same text and still leave the layout alone.
TEST_F(OperatorsTest, TerminalLayoutRefusesEveryCall) {
  massiv layout = LayoutOf(3, {1});
  for (int call = 0; call < 2; ++call) {
    std::string err;
    EXPECT_FALSE(ops.TerminalLayout(layout, 4, &err));
    EXPECT_EQ(err, "Terminal excess");
  }
  EXPECT_EQ(layout, LayoutOf(3, {1}));
}

// Each layout takes 2 of 5 vertices, so a vertex is expected in 3000 * 2 / 5 = 1200 of them. The
// standard deviation is sqrt(3000 * 0.4 * 0.6), about 27, so the tolerance of 150 is more than
// five of them, and the fixed seed makes the outcome repeatable.
TEST_F(OperatorsTest, TerminalLayoutPicksEveryVertexEquallyOften) {
  std::vector<int> picked(6, 0);
  for (int i = 0; i < 3000; ++i) {
    massiv layout(6, 0);
    ASSERT_TRUE(ops.TerminalLayout(layout, 2, nullptr));
    for (std::size_t v = 1; v < 6; ++v) {
      picked[v] += layout[v];
    }
  }
  for (std::size_t v = 1; v < 6; ++v) {
    EXPECT_NEAR(picked[v], 1200, 150) << "vertex " << v;
  }
}

// 2999 of 3000 vertices is one short of the case that leaves the layout untouched, so a real draw
// is needed. Drawing blindly until a free vertex turns up would need about 1500 tries for the last
// terminal alone.
TEST_F(OperatorsTest, TerminalLayoutNeverHangsWithOneFreeVertexOnALargeGraph) {
  massiv layout(3001, 0);
  ASSERT_TRUE(ops.TerminalLayout(layout, 2999, nullptr));
  EXPECT_EQ(TerminalsIn(layout), 2999);
}

// ---------------------------------------------------------------- CountTerms, BestIndex

TEST_F(OperatorsTest, CountTermsCountsEveryNonZeroEntry) {
  EXPECT_EQ(ops.CountTerms({0, 1, 0, 2, 1}), 3);
  EXPECT_EQ(ops.CountTerms({5}), 1) << "entry 0 counts too";
  EXPECT_EQ(ops.CountTerms({}), 0);
}

// The comparison is strict and has no tolerance: a later equal value does not replace the first,
// yet 1e-300 beats 0.0. An empty list also gives 0, so a result of 0 does not prove that there is
// a member.
TEST(BestIndexTest, FirstOfTheLargestWins) {
  struct Case {
    massiv2 values;
    std::uint16_t best;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.7, 0.7, 0.1}, 1}, {{0.3}, 0}, {{0.2, 0.2, 0.2}, 0}, {{0.1, 0.9}, 1},
      {{0.0, 0.0, 1e-300}, 2},   {{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BestIndex(c.values), c.best) << ::testing::PrintToString(c.values);
  }
}

TEST(BestIndexTest, UnreliabilityTellsApartReliabilitiesThatRoundToOne) {
  struct Case {
    massiv2 probs;
    // May be shorter than probs: a member without an entry is ranked by 1 - R, so {0.5, 0.7} alone
    // compares as 0.5 against 0.3 and the second wins.
    massiv2 unrel;
    std::uint16_t best;
  };
  const std::vector<Case> cases = {
      {{1.0, 1.0, 1.0}, {1e-17, 3e-30, 2e-20}, 1},
      {{0.9, 1.0, 1.0}, {0.1, 5e-18, 5e-18}, 1},  // a genuine tie: the first of them
      {{0.5, 0.7}, {}, 1},                        // no unreliabilities: 1 - R stands in
      {{1.0, 1.0}, {2e-16}, 1},                   // the second member's Q is 1 - R = 0
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BestIndex(c.probs, c.unrel), c.best) << ::testing::PrintToString(c.unrel);
  }
}

// Both reliabilities are equal, so only the unreliabilities can decide, and member 1 has the
// smaller one. It must win whenever it is drawn at all.
TEST(TournamentTest, TheLessUnreliableMemberWinsWhereBothRoundToOne) {
  const massiv2 probs = {1.0, 1.0};
  const massiv2 unrel = {1e-20, 1e-25};
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    RandomSource random(seed);
    // A second source with the same seed foretells the two draws of the tournament. Member 0 can
    // be expected only when both draws hit it.
    RandomSource again(seed);
    const std::uint32_t first = again.Integer(2);
    const std::uint32_t second = again.Integer(2);
    const std::uint16_t expected = (first == 1 || second == 1) ? 1 : 0;
    EXPECT_EQ(Tournament(random, probs, unrel, 2), expected) << seed;
  }
}

TEST(SwapTest, ExchangesTheValues) {
  std::uint16_t a = 1;
  std::uint16_t b = 65535;
  Swap(a, b);
  EXPECT_EQ(a, 65535);
  EXPECT_EQ(b, 1);
}

// ---------------------------------------------------------------- Selection

TEST_F(OperatorsTest, SelectionRunsTournamentsInTheDrawOrderWithTiesToTheSecondDraw) {
  // Members 1, 2 and 4 tie at the top, so that draws of different members with equal values can
  // occur and the tie rule matters.
  const massiv2 probs = {0.2, 0.5, 0.5, 0.1, 0.5};
  session.state.PopSize = 5;
  ops.Selection(probs);

  // Replay: a reseed, then per offspring i1, i2 for A and j1, j2 for B.
  RandomSource twin(kSeed);
  // Selection reseeds before it draws, and the twin has to do the same or its draws would part
  // from the operator's at once.
  twin.Reseed();
  ASSERT_EQ(session.state.ParentA.size(), 5u);
  ASSERT_EQ(session.state.ParentB.size(), 5u);
  for (std::size_t m = 0; m < 5; ++m) {
    const std::uint32_t i1 = twin.Integer(5);
    const std::uint32_t i2 = twin.Integer(5);
    // The strict comparison hands a tie to the second draw: with i1 = 1 and i2 = 2, both at 0.5,
    // the parent is 2. The draws for A and B alternate per offspring, so filling all of ParentA
    // first would break this replay.
    EXPECT_EQ(session.state.ParentA[m], probs[i1] > probs[i2] ? i1 : i2) << m;
    const std::uint32_t j1 = twin.Integer(5);
    const std::uint32_t j2 = twin.Integer(5);
    EXPECT_EQ(session.state.ParentB[m], probs[j1] > probs[j2] ? j1 : j2) << m;
  }
  // Equal next draws show that Selection took no draws beyond the four per offspring replayed
  // above.
  EXPECT_TRUE(SameNextDraws(random, twin));
}

TEST_F(OperatorsTest, SelectionOfOneAndOfNoMember) {
  session.state.PopSize = 1;
  ops.Selection({0.4});
  EXPECT_EQ(session.state.ParentA, massiv{0});
  EXPECT_EQ(session.state.ParentB, massiv{0});

  // No member: nothing drawn, parents emptied, but the source is still reseeded.
  session.state.PopSize = 0;
  // The two reseeds stand for the two Selection calls of this test. The twin makes no draws
  // between them, and the sources must still agree at the end.
  RandomSource twin(kSeed);
  twin.Reseed();
  twin.Reseed();
  ops.Selection({});
  EXPECT_TRUE(session.state.ParentA.empty());
  EXPECT_TRUE(session.state.ParentB.empty());
  EXPECT_TRUE(SameNextDraws(random, twin));
}

// ---------------------------------------------------------------- Crossover

TEST_F(OperatorsTest, CrossoverOfIdenticalParentsCopiesThemWithoutDrawing) {
  // All three terminals are shared, which already meets TermCount, so there is nothing left to
  // choose. The child is still evaluated once, and its 0.25 equals the parents' value, so it
  // stays.
  const massiv parent = LayoutOf(6, {1, 4, 6});
  massiv child(7, 0);
  double childProb = -1;
  session.script = [](const massiv&, int) { return 0.25; };
  RandomSource twin(kSeed);
  ops.Crossover(parent, parent, child, 0.25, 0.25, childProb);
  EXPECT_EQ(child, parent);
  EXPECT_EQ(childProb, 0.25);
  EXPECT_EQ(session.evaluations, 1);
  EXPECT_TRUE(SameNextDraws(random, twin)) << "nothing is drawn";
}

TEST_F(OperatorsTest, CrossoverOfDisjointParentsDrawsAmongTheDifferingVertices) {
  // Parents 1,2,3 and 4,5,6 on eight vertices: the child takes three of the six, each of
  // them sometimes, and never vertex 7 or 8.
  const massiv a = LayoutOf(8, {1, 2, 3});
  const massiv b = LayoutOf(8, {4, 5, 6});
  // The scripted 0.5 lies above both parents' 0.1, so the child is never replaced by a parent and
  // the checks below see what crossover itself drew.
  session.script = [](const massiv&, int) { return 0.5; };
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    massiv child(9, 0);
    double childProb = 0;
    ops.Crossover(a, b, child, 0.1, 0.1, childProb);
    ASSERT_EQ(TerminalsIn(child), 3);
    ASSERT_EQ(child[7] + child[8], 0);
    for (int v = 1; v <= 6; ++v) {
      if (child[static_cast<std::size_t>(v)] == 1) {
        seen.insert(v);
      }
    }
  }
  EXPECT_EQ(seen.size(), 6u);
}

// Vertex 6 is a terminal in neither parent, so it must stay free in every child.
TEST_F(OperatorsTest, CrossoverKeepsSharedTerminalsAndFillsTheRest) {
  // Shared terminal 2; the other two come from the differing vertices 1, 3, 4, 5.
  const massiv a = LayoutOf(6, {1, 2, 3});
  const massiv b = LayoutOf(6, {2, 4, 5});
  session.script = [](const massiv&, int) { return 0.5; };
  for (int i = 0; i < 50; ++i) {
    massiv child(7, 0);
    double childProb = 0;
    ops.Crossover(a, b, child, 0.1, 0.1, childProb);
    ASSERT_EQ(child[2], 1);
    ASSERT_EQ(child[6], 0);
    ASSERT_EQ(TerminalsIn(child), 3);
  }
}

// The parents' reliabilities are set against a child scripted at 0.5; kept names the layout that
// must come out.
struct RejectionCase {
  const char* name;
  double aProb;
  double bProb;
  char kept;  ///< 'A', 'B' or 'C' (the child itself)
};

void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class CrossoverRejectionTest : public OperatorsTest,
                               public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(CrossoverRejectionTest, AWorseChildGivesWayToTheBetterParent) {
  const RejectionCase& c = GetParam();
  // Entry 0 marks where the entries of the result come from.
  massiv a = LayoutOf(6, {1, 2, 3});
  massiv b = LayoutOf(6, {4, 5, 6});
  a[0] = 7;
  b[0] = 9;
  massiv child(7, 0);
  child[0] = 5;
  double childProb = 0;
  session.script = [](const massiv&, int) { return 0.5; };
  ops.Crossover(a, b, child, c.aProb, c.bProb, childProb);
  EXPECT_EQ(session.evaluations, 1) << "a parent's reliability is not evaluated again";
  switch (c.kept) {
    case 'A':
      EXPECT_EQ(child, a);
      EXPECT_EQ(childProb, c.aProb);
      break;
    case 'B':
      EXPECT_EQ(child, b);
      EXPECT_EQ(childProb, c.bProb);
      break;
    default:
      EXPECT_EQ(child[0], 5) << "a child that stays keeps its own entry 0";
      EXPECT_EQ(TerminalsIn(child), 3);
      EXPECT_EQ(childProb, 0.5);
  }
}

// The child is measured against the better parent, not against both: at 0.2 and 0.6 it beats A but
// loses to B, so B is returned. Equal parents that both beat the child yield B, and a child equal
// to the better parent stays.
INSTANTIATE_TEST_SUITE_P(Cases, CrossoverRejectionTest,
                         ::testing::Values(RejectionCase{"WorseThanBothTieGoesToB", 0.8, 0.8, 'B'},
                                           RejectionCase{"WorseThanBothABetter", 0.9, 0.8, 'A'},
                                           RejectionCase{"WorseThanBothBBetter", 0.8, 0.9, 'B'},
                                           RejectionCase{"WorseThanBOnly", 0.2, 0.6, 'B'},
                                           RejectionCase{"WorseThanAOnly", 0.6, 0.2, 'A'},
                                           RejectionCase{"EqualToTheBetterStays", 0.5, 0.3, 'C'},
                                           RejectionCase{"BetterThanBothStays", 0.1, 0.2, 'C'}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(OperatorsTest, CrossoverNeverHangsWhenTheParentsCannotSupplyTheTerminals) {
  // Parents with one terminal each, three wanted: the child gets what the differing vertices
  // offer. Parents without terminals give a child without terminals.
  session.script = [](const massiv&, int) { return 0.0; };
  massiv child(6, 0);
  double childProb = 0;
  // Parent values of -1 lie below the scripted 0.0, so the child is not rejected. Only vertices 1
  // and 4 differ, and both are taken although three terminals are wanted.
  ops.Crossover(LayoutOf(5, {1}), LayoutOf(5, {4}), child, -1, -1, childProb);
  EXPECT_EQ(child, LayoutOf(5, {1, 4}));
  // The child still holds terminals 1 and 4 from the call before, so this also checks that its old
  // content is cleared.
  ops.Crossover(LayoutOf(5, {}), LayoutOf(5, {}), child, -1, -1, childProb);
  EXPECT_EQ(child, LayoutOf(5, {}));
}

// ---------------------------------------------------------------- Mutation

TEST_F(OperatorsTest, MutationKeepsTheTerminalCountAndEntryZero) {
  session.script = [](const massiv&, int) { return 0.5; };
  // 5.0 checks that a mutation probability above 1 is handled like any other: terminals are still
  // only moved, not added or lost.
  for (double mProb : {0.3, 1.0, 5.0}) {
    massiv layout = LayoutOf(9, {2, 3, 8});
    layout[0] = 4;
    bool moved = false;
    for (int i = 0; i < 30; ++i) {
      double prob = 0.5;
      const massiv before = layout;
      ops.Mutation(layout, mProb, prob);
      ASSERT_EQ(TerminalsIn(layout), 3);
      ASSERT_EQ(layout[0], 4);
      // One call may leave the layout as it was, because no trial fires or later swaps cancel
      // earlier ones. Movement is therefore asked of the 30 calls together, not of each.
      moved = moved || layout != before;
    }
    EXPECT_TRUE(moved) << mProb;
  }
}

TEST_F(OperatorsTest, MutationUndoesAWorseResultAndKeepsAnEqualOne) {
  massiv layout = LayoutOf(8, {1, 2, 3});
  layout[0] = 6;
  const massiv original = layout;

  session.script = [](const massiv&, int) { return 0.4; };
  double prob = 0.5;
  // prob goes in as the value of the current layout and comes out as the value of the layout kept.
  // The scripted 0.4 is below 0.5, so both layout and prob must return to what they were.
  ops.Mutation(layout, 1.0, prob);
  EXPECT_EQ(layout, original) << "every entry restored, entry 0 included";
  EXPECT_EQ(prob, 0.5);

  session.script = [](const massiv&, int) { return 0.5; };
  ops.Mutation(layout, 1.0, prob);
  EXPECT_NE(layout, original) << "eight swap trials moved something";
  EXPECT_EQ(TerminalsIn(layout), 3);
  EXPECT_EQ(prob, 0.5);
  // One evaluation per call, however many swaps were made: the value is taken after all trials,
  // not after each.
  EXPECT_EQ(session.evaluations, 2);
}

TEST_F(OperatorsTest, MutationEvaluatesOnceWhenNothingSwaps) {
  // No trial fires with MProb 0; a layout without a free vertex or without a terminal can
  // never swap (and must not hang looking for one). Each is still evaluated once, and the
  // new value is taken unless it is lower.
  const std::vector<massiv> layouts = {LayoutOf(5, {2, 4}), LayoutOf(5, {1, 2, 3, 4, 5}),
                                       LayoutOf(5, {}), massiv{0}};
  // Only the first layout, which could swap, gets probability 0. The others get 1.0, so that the
  // lack of a free vertex, of a terminal or of any vertex is what prevents the swap.
  const std::vector<double> mProbs = {0.0, 1.0, 1.0, 1.0};
  session.script = [](const massiv&, int) { return 0.75; };
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    massiv layout = layouts[i];
    double prob = 0.25;
    const int before = session.evaluations;
    ops.Mutation(layout, mProbs[i], prob);
    EXPECT_EQ(session.evaluations - before, 1) << i;
    EXPECT_EQ(layout, layouts[i]) << i;
    EXPECT_EQ(prob, 0.75) << i;
  }
}

TEST_F(OperatorsTest, MutationDrawsOneRealPerTrialAndSwapsInTheDrawOrder) {
  massiv layout = LayoutOf(6, {1, 2});
  // Any result scores 1.0 against a starting value of 0, so the mutation is kept and the swaps
  // remain visible for the comparison.
  session.script = [](const massiv&, int) { return 1.0; };
  double prob = 0;
  ops.Mutation(layout, 0.5, prob);

  RandomSource twin(kSeed);
  // The same layout without entry 0, so vertex v sits at w[v - 1] and a draw from 0 to 5 can index
  // it directly.
  massiv w = {1, 1, 0, 0, 0, 0};
  for (int trial = 0; trial < 6; ++trial) {
    // The real number is drawn in every trial, also in those that then do nothing; skipping that
    // draw would shift all later ones.
    if (twin.Real() > 0.5) {
      continue;
    }
    // The free vertex is drawn first, then the terminal, each redrawn until it fits. The loops can
    // end because a swap keeps two terminals and four free vertices in w.
    std::uint32_t i0 = twin.Integer(6);
    while (w[i0] != 0) i0 = twin.Integer(6);
    std::uint32_t i1 = twin.Integer(6);
    while (w[i1] != 1) i1 = twin.Integer(6);
    std::swap(w[i0], w[i1]);
  }
  // Puts entry 0 back in front, so that the indices match those of the layout again.
  w.insert(w.begin(), 0);
  EXPECT_EQ(layout, w);
  EXPECT_TRUE(SameNextDraws(random, twin));
}

}  // namespace
}  // namespace termplace
