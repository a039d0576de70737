// The frontier engine against enumeration of every assignment and against the factoring engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brute_force_oracle.h"
#include "random_instances.h"
#include "reliability/engine.h"
#include "reliability/frontier/frontier_engine.h"
#include "reliability/wsn_reliability.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Instance;
using testing::MakeGraph;
using testing::StatesOf;

std::string Describe(const kGraph& g, std::uint16_t numb, const std::string& family) {
  std::string s = family + " n=" + std::to_string(g.KAO.size() - 1) +
                  " Numb=" + std::to_string(numb) + " terminals:";
  for (std::size_t v = 1; v < g.Targets.size(); ++v) {
    if (g.Targets[v] == 1) s += " " + std::to_string(v);
  }
  return s;
}

double Frontier(const kGraph& g, const massiv2& S, std::uint16_t numb) {
  FrontierResult r;
  std::string err;
  EXPECT_TRUE(FrontierReliability(g, S, numb, &r, &err)) << err;
  return r.value;
}

double Factoring(const kGraph& g, const massiv2& S, std::uint16_t numb) {
  massiv2 copy = S;
  return WSNReliability(g, copy, numb);
}

// Every Numb from 0 to past the vertex count, one engine preparation and one enumeration each.
void ExpectEveryNumbMatchesEnumeration(const kGraph& g, const massiv2& S,
                                       const std::string& family) {
  const std::vector<double> expected = oracle::ReliabilityForEveryNumb(g, S);
  FrontierEngine engine;
  std::string err;
  ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &err)) << err;
  for (std::uint16_t numb = 0; numb <= expected.size(); ++numb) {
    FrontierResult r;
    ASSERT_TRUE(engine.Evaluate(g.Targets, S, numb, &r, &err)) << err;
    const double want = numb < expected.size() ? expected[numb] : 0.0;
    ASSERT_NEAR(r.value, want, 1e-12) << Describe(g, numb, family);
  }
}

// Generated graphs of up to 20 vertices (paths, cycles, grids, unit-disk and random graphs) with
// 1 to 4 terminals, every vertex at p 0, 0.3, 0.5, 0.9 and 1, each its own p, and certain states
// mixed in.
TEST(FrontierAgainstEnumeration, EveryNumbOnSmallGraphs) {
  const auto instances = testing::RandomInstances(60, 20, testing::StateMix::Uniform, 101);
  for (const Instance& inst : instances) {
    for (double p : {0.0, 0.3, 0.5, 0.9, 1.0}) {
      kGraph g = inst.graph;
      std::fill(g.PArray.begin(), g.PArray.end(), p);
      ExpectEveryNumbMatchesEnumeration(g, StatesOf(g), inst.family + " p=" + std::to_string(p));
      if (HasFatalFailure()) return;
    }
  }
  for (auto mix : {testing::StateMix::PerVertex, testing::StateMix::WithCertain}) {
    for (const Instance& inst : testing::RandomInstances(80, 16, mix, 102)) {
      ExpectEveryNumbMatchesEnumeration(inst.graph, inst.states, inst.family + " mixed");
      if (HasFatalFailure()) return;
    }
  }
}

// Terminal states below 1 multiply the result; terminals are present whatever their state.
TEST(FrontierAgainstEnumeration, TerminalStatesBelowOneMultiply) {
  std::mt19937_64 rng(103);
  std::uniform_real_distribution<double> any(0.0, 1.0);
  for (const Instance& inst : testing::RandomInstances(40, 14, testing::StateMix::PerVertex, 104)) {
    massiv2 S = inst.states;
    for (std::size_t v = 1; v + 1 < S.size(); ++v) {
      if (inst.graph.Targets[v] == 1) S[v] = any(rng);
    }
    ExpectEveryNumbMatchesEnumeration(inst.graph, S, inst.family + " terminal states");
    if (HasFatalFailure()) return;
  }
}

struct HandCase {
  const char* name;
  massiv KAO, FO, terminals;
  double p;
  std::uint16_t numb;
  double expected;
};

// Graphs drawn by hand, with answers known in closed form.
TEST(FrontierHandDrawn, KnownValues) {
  const massiv path4Kao{0, 1, 3, 5, 6}, path4Fo{2, 1, 3, 2, 4, 3};
  const massiv starKao{0, 4, 5, 6, 7, 8}, starFo{2, 3, 4, 5, 1, 1, 1, 1};
  const massiv cycleKao{0, 2, 4, 6, 8}, cycleFo{2, 4, 1, 3, 2, 4, 1, 3};
  const massiv k4Kao{0, 3, 6, 9, 12}, k4Fo{2, 3, 4, 1, 3, 4, 1, 2, 4, 1, 2, 3};
  const massiv splitKao{0, 1, 3, 4, 4}, splitFo{2, 1, 3, 2};
  // The cycle again with loops on 1 and 3 and the edge 1-2 listed twice both ways.
  const massiv loopsKao{0, 4, 7, 10, 12}, loopsFo{1, 2, 2, 4, 1, 1, 3, 2, 3, 4, 1, 3};
  const HandCase cases[] = {
      {"Path4Numb1", path4Kao, path4Fo, {1, 4}, 0.5, 1, 0.25},
      {"Path4Numb2", path4Kao, path4Fo, {1, 4}, 0.5, 2, 0.25},
      {"Path4Numb3", path4Kao, path4Fo, {1, 4}, 0.5, 3, 0.0},
      {"Path4Numb0", path4Kao, path4Fo, {1, 4}, 0.5, 0, 0.25},
      {"StarNumb1", starKao, starFo, {1}, 0.5, 1, 0.9375},
      {"StarNumb2", starKao, starFo, {1}, 0.5, 2, 0.6875},
      {"StarNumb4", starKao, starFo, {1}, 0.5, 4, 0.0625},
      {"StarNumb5", starKao, starFo, {1}, 0.5, 5, 0.0},
      {"StarOneTerminalNumb0", starKao, starFo, {1}, 0.5, 0, 1.0},
      {"StarLeavesAsTerminals", starKao, starFo, {2, 3}, 0.5, 1, 0.5},
      {"CycleNumb1", cycleKao, cycleFo, {1, 3}, 0.9, 1, 0.99},
      {"CycleNumb2", cycleKao, cycleFo, {1, 3}, 0.9, 2, 0.81},
      {"CycleNumb3", cycleKao, cycleFo, {1, 3}, 0.9, 3, 0.0},
      {"LoopsAndRepeats", loopsKao, loopsFo, {1, 3}, 0.9, 1, 0.99},
      {"K4Numb1", k4Kao, k4Fo, {1, 2}, 0.5, 1, 0.75},
      {"K4Numb2", k4Kao, k4Fo, {1, 2}, 0.5, 2, 0.25},
      {"SplitNumb1", splitKao, splitFo, {1, 4}, 0.5, 1, 0.0},
      {"SplitNumb0", splitKao, splitFo, {1, 4}, 0.5, 0, 0.0},
      {"AllTerminals", path4Kao, path4Fo, {1, 2, 3, 4}, 0.5, 1, 0.0},
      {"AllTerminalsNumb0", path4Kao, path4Fo, {1, 2, 3, 4}, 0.5, 0, 1.0},
      {"NoTerminal", path4Kao, path4Fo, {}, 0.5, 0, 0.0},
      {"SingleVertex", {0, 0}, {}, {1}, 0.5, 0, 1.0},
  };
  for (const HandCase& c : cases) {
    kGraph g{c.KAO, c.FO, massiv2(c.KAO.size() - 1, c.p), massiv(c.KAO.size(), 0)};
    for (auto t : c.terminals) g.Targets[t] = 1;
    const massiv2 S = StatesOf(g);
    EXPECT_NEAR(Frontier(g, S, c.numb), c.expected, 1e-15) << c.name;
    EXPECT_NEAR(Factoring(g, S, c.numb), Frontier(g, S, c.numb), 1e-15) << c.name;
  }
  // The star with the centre as terminal at state 0.8: 0.8 * 0.6875.
  kGraph star{starKao, starFo, massiv2(5, 0.5), {0, 1, 0, 0, 0, 0}};
  massiv2 S = StatesOf(star);
  S[1] = 0.8;
  EXPECT_NEAR(Frontier(star, S, 2), 0.55, 1e-15);
}

// Probability that a binomial(n, p) count is exactly k.
double BinomialPoint(int n, double p, int k) {
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)) *
         std::pow(p, k) * std::pow(1.0 - p, n - k);
}

// The complete bipartite graph of sides a (vertices 1..a) and b: swept side by side, the
// vertices of one side stay apart until the other side comes, so the sweep holds up to a
// blocks at once, more than 4-bit codes can name when a passes 13. Closed form: with terminals
// on both sides every present vertex is joined; with two terminals on side a only, some vertex
// of side b must be present.
TEST(FrontierAgainstFormula, CompleteBipartiteGraphs) {
  for (int a : {5, 16}) {
    const int b = a;
    const auto n = static_cast<std::uint16_t>(a + b);
    std::vector<testing::Edge> edges;
    for (int u = 1; u <= a; ++u) {
      for (int w = a + 1; w <= n; ++w) {
        edges.emplace_back(static_cast<std::uint16_t>(u), static_cast<std::uint16_t>(w));
      }
    }
    const double p = 0.7;
    const kGraph across = MakeGraph(n, edges, {1, static_cast<std::uint16_t>(a + 1)}, p);
    const kGraph oneSide = MakeGraph(n, edges, {1, 2}, p);
    for (int layout = 0; layout <= 2; ++layout) {
      FrontierEngine engine;
      std::string err;
      ASSERT_TRUE(engine.Prepare(across.KAO, across.FO, &err)) << err;
      engine.SetKeyLayout(layout);
      for (int want : {0, a / 2, a + b - 2}) {
        const auto numb = static_cast<std::uint16_t>(want);
        double wantAcross = 0, wantOneSide = 0;
        for (int k = numb; k <= a + b - 2; ++k) wantAcross += BinomialPoint(a + b - 2, p, k);
        for (int j = 1; j <= b; ++j) {
          for (int i = std::max(0, numb - j); i <= a - 2; ++i) {
            wantOneSide += BinomialPoint(b, p, j) * BinomialPoint(a - 2, p, i);
          }
        }
        FrontierResult r;
        ASSERT_TRUE(engine.Evaluate(across.Targets, StatesOf(across), numb, &r, &err)) << err;
        EXPECT_NEAR(r.value, wantAcross, 1e-12)
            << "a=" << a << " layout " << layout << " Numb " << numb;
        ASSERT_TRUE(engine.Evaluate(oneSide.Targets, StatesOf(oneSide), numb, &r, &err)) << err;
        EXPECT_NEAR(r.value, wantOneSide, 1e-12)
            << "a=" << a << " layout " << layout << " Numb " << numb;
        if (a == 16) {
          EXPECT_GT(r.width, 14);
        }
      }
    }
  }
}

// Terminals 1..a, swept first, each joined to every one of b non-terminals but the last
// terminal, joined to the last non-terminal only: each terminal is a block of its own until the
// first non-terminal comes, so one state holds a blocks, in every word of the widest key (a 28:
// fields 0 to 28 over three words of twelve), and the block in the last word decides. The
// terminals are joined when the last non-terminal is present, in a piece of all present ones.
// 1 - R is checked on the narrowest only: its sum keeps a state for every set of terminals
// already left out.
TEST(FrontierKeys, BlocksInEveryWordOfTheKey) {
  const int b = 3;
  const double p = 0.6;
  for (int a : {13, 20, 28}) {
    const auto n = static_cast<std::uint16_t>(a + b);
    std::vector<testing::Edge> edges;
    for (int u = 1; u <= a; ++u) {
      for (int w = u < a ? a + 1 : n; w <= n; ++w) {
        edges.emplace_back(static_cast<std::uint16_t>(u), static_cast<std::uint16_t>(w));
      }
    }
    kGraph g = MakeGraph(n, edges, {}, p);
    for (int u = 1; u <= a; ++u) g.Targets[u] = 1;
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    FrontierEngine engine;
    std::string err;
    ASSERT_TRUE(engine.PrepareInOrder(g.KAO, g.FO, order, &err)) << err;
    engine.SetUnreliability(a == 13);
    for (std::uint16_t numb : {std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{b}}) {
      double want = 0, fails = 1.0 - p;  // the last non-terminal absent
      for (int k = 0; k < b; ++k) {
        (1 + k >= numb ? want : fails) += p * BinomialPoint(b - 1, p, k);
      }
      FrontierResult r;
      ASSERT_TRUE(engine.Evaluate(g.Targets, StatesOf(g), numb, &r, &err)) << err;
      EXPECT_EQ(r.width, a);
      EXPECT_NEAR(r.value, want, 1e-12) << "a=" << a << " Numb " << numb;
      if (a == 13) {
        EXPECT_NEAR(r.unreliability, fails, 1e-12) << "a=" << a << " Numb " << numb;
      }
    }
  }
}

// A graph whose sweep keeps many blocks apart: 16 leaves, each joined to one or two of 3 hubs
// and to other leaves with probability `leafEdges`, swept leaves first (shuffled), hubs last. Until
// the hubs come, every inside leaf can be a block of its own.
kGraph LeavesAndHubs(double leafEdges, std::mt19937_64& rng, std::vector<std::uint32_t>* order) {
  std::uniform_int_distribution<int> pickHub(17, 19);
  std::bernoulli_distribution second(0.3), rare(leafEdges);
  std::vector<testing::Edge> edges;
  for (std::uint16_t leaf = 1; leaf <= 16; ++leaf) {
    const auto hub = static_cast<std::uint16_t>(pickHub(rng));
    edges.emplace_back(leaf, hub);
    if (second(rng)) edges.emplace_back(leaf, static_cast<std::uint16_t>(17 + (hub - 16) % 3));
    for (std::uint16_t other = leaf + 1; other <= 16; ++other) {
      if (rare(rng)) edges.emplace_back(leaf, other);
    }
  }
  order->resize(16);
  std::iota(order->begin(), order->end(), 0u);
  std::shuffle(order->begin(), order->end(), rng);
  for (std::uint32_t hub = 16; hub < 19; ++hub) order->push_back(hub);
  return testing::MakeGraphT(19, edges, {1, 8, 16}, 0.5);
}

// Every key layout stores the same states in the same order: on leaves-and-hubs graphs (up to
// 16 blocks at once, more than 4-bit codes can name) and on random graphs swept in random
// orders, every layout gives the same bits, and they match enumeration.
TEST(FrontierKeys, EveryLayoutGivesTheSameBits) {
  std::mt19937_64 rng(110);
  std::uniform_real_distribution<double> any(0.2, 0.95), high(0.85, 0.99);
  int wideSeen = 0;
  for (int shape = 0; shape < 8; ++shape) {
    std::vector<std::uint32_t> order;
    kGraph g;
    if (shape < 4) {
      g = LeavesAndHubs(shape < 2 ? 0.0 : 0.06, rng, &order);
    } else {
      const std::uint16_t n = 17;
      g = testing::MakeGraphT(n, testing::RandomEdges(n, shape % 2 ? 0.15 : 0.3, rng), {1, 8, 16},
                              0.5);
      order.resize(n);
      std::iota(order.begin(), order.end(), 0u);
      std::shuffle(order.begin(), order.end(), rng);
    }
    const auto n = static_cast<std::uint16_t>(g.KAO.size() - 1);
    massiv2 S = StatesOf(g);
    for (std::uint16_t v = 1; v <= n; ++v) {
      // Leaves mostly present: the states with every leaf a block of its own weigh much.
      if (g.Targets[v] != 1) S[v] = shape < 4 ? high(rng) : any(rng);
    }
    const std::vector<double> expected = oracle::ReliabilityForEveryNumb(g, S);
    FrontierEngine engine;
    std::string err;
    ASSERT_TRUE(engine.PrepareInOrder(g.KAO, g.FO, order, &err)) << err;
    for (std::uint16_t numb : {std::uint16_t{0}, static_cast<std::uint16_t>(n / 3)}) {
      FrontierResult first;
      for (int layout = 0; layout <= 2; ++layout) {
        engine.SetKeyLayout(layout);
        FrontierResult r;
        ASSERT_TRUE(engine.Evaluate(g.Targets, S, numb, &r, &err)) << err;
        if (layout == 0) {
          first = r;
          EXPECT_NEAR(r.value, expected[numb], 1e-12)
              << Describe(g, numb, shape < 4 ? "leaves and hubs" : "random order") << " width "
              << r.width;
          wideSeen += r.width > 14 ? 1 : 0;
        } else {
          EXPECT_EQ(r.value, first.value) << Describe(g, numb, "layout " + std::to_string(layout));
          EXPECT_EQ(r.peakStates, first.peakStates);
        }
      }
    }
  }
  EXPECT_GT(wideSeen, 0);  // some sweep needed the wider layouts
}

// Values that are not whole probabilities: checked relative to the factoring's.
void ExpectSameAsFactoring(const kGraph& g, const massiv2& S, std::uint16_t numb,
                           const std::string& family) {
  const double want = Factoring(g, S, numb);
  const double got = Frontier(g, S, numb);
  ASSERT_LE(std::abs(got - want), 1e-12 * std::max(want, 1e-300) + 1e-300)
      << Describe(g, numb, family) << " got " << got << " want " << want;
}

// Grids up to 7 x 5 with 3 terminals, unit-disk graphs up to 32 vertices.
TEST(FrontierAgainstFactoring, GridsAndUnitDiskGraphs) {
  std::mt19937_64 rng(105);
  // The factoring's time grows fast with Numb on the larger grids: there only small Numb.
  struct Shape {
    std::uint16_t rows, cols, largestNumb;
  };
  for (Shape shape : {Shape{4, 4, 8}, Shape{5, 4, 10}, Shape{6, 5, 5}, Shape{7, 5, 5}}) {
    const auto [rows, cols, largest] = shape;
    const std::uint16_t n = static_cast<std::uint16_t>(rows * cols);
    for (std::uint16_t numb : {std::uint16_t{1}, std::uint16_t{3}, largest}) {
      if (n > 30 && numb != largest) continue;  // one case of the largest grid: 13 s factoring
      const kGraph g = MakeGraph(n, testing::GridEdges(rows, cols),
                                 {1, static_cast<std::uint16_t>(n / 2 + 1), n}, 0.9);
      ExpectSameAsFactoring(g, StatesOf(g), numb, "grid");
      if (HasFatalFailure()) return;
    }
  }
  for (int size : {20, 26, 32}) {
    const auto n = static_cast<std::uint16_t>(size);
    for (int rep = 0; rep < 3; ++rep) {
      kGraph g = testing::MakeGraphT(n, testing::UnitDiskEdges(n, 0.3, rng), {1, 7, 12}, 0.8);
      std::uniform_real_distribution<double> any(0.05, 0.99);
      massiv2 S = StatesOf(g);
      for (std::uint16_t v = 1; v <= n; ++v) {
        if (g.Targets[v] != 1) S[v] = any(rng);
      }
      for (std::uint16_t numb : {std::uint16_t{0}, std::uint16_t{3}, std::uint16_t{10}}) {
        if (n > 30 && numb != 3) continue;  // the factoring takes seconds each here
        ExpectSameAsFactoring(g, S, numb, "unitdisk");
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Pieces of 65 to 400 vertices that are long and thin, with repeated entries and loops.
TEST(FrontierAgainstFactoring, LongThinPiecesPast64Vertices) {
  std::mt19937_64 rng(106);
  auto instances = testing::SparseInstances(30, 65, 120, 107);
  const auto large = testing::LargePieceInstances(12, 130, 400, 108);
  instances.insert(instances.end(), large.begin(), large.end());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    Instance inst = instances[i];
    if (i % 3 == 2) testing::AddRepeatedEntries(inst.graph, 0.2, rng);
    ExpectSameAsFactoring(inst.graph, inst.states, inst.numb, inst.family);
    if (HasFatalFailure()) return;
  }
}

// The engine cannot take lists that name an edge one way only, nor broken arrays; it says why.
TEST(FrontierInputs, RefusesListsItCannotTake) {
  FrontierEngine engine;
  std::string err;
  EXPECT_FALSE(engine.Prepare({0, 1, 1}, {2}, &err));  // 1 lists 2, 2 lists nothing
  EXPECT_NE(err.find("one way"), std::string::npos) << err;
  EXPECT_FALSE(engine.Prepare({0, 1, 2}, {2, 3}, &err));
  EXPECT_FALSE(engine.Prepare({0, 2, 1}, {2, 1}, &err));
  EXPECT_FALSE(engine.Prepare({0, 1, 5}, {2, 1}, &err));
  EXPECT_FALSE(engine.Prepare({0}, {}, &err));
}

// A prepared graph of the same lists gives what the arrays give; another graph is refused.
TEST(FrontierInputs, TakesPreparedGraphs) {
  const kGraph g = MakeGraph(20, testing::GridEdges(4, 5), {1, 13, 20}, 0.8);
  FrontierEngine engine;
  std::string err;
  ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &err)) << err;
  const massiv2 S = StatesOf(g);
  PreparedGraph prepared;
  ASSERT_TRUE(PreparedGraph::Build(g, S, &prepared, &err)) << err;
  FrontierResult fromArrays, fromPrepared;
  ASSERT_TRUE(engine.Evaluate(g.Targets, S, 6, &fromArrays, &err)) << err;
  ASSERT_TRUE(engine.Evaluate(prepared, 6, &fromPrepared, &err)) << err;
  EXPECT_EQ(fromPrepared.value, fromArrays.value);
  EXPECT_GT(fromArrays.value, 0.0);

  const kGraph other = MakeGraph(3, testing::PathEdges(3), {1, 3}, 0.5);
  ASSERT_TRUE(PreparedGraph::Build(other, StatesOf(other), &prepared, &err)) << err;
  EXPECT_FALSE(engine.Evaluate(prepared, 1, &fromPrepared, &err));
  EXPECT_FALSE(err.empty());
}

// State vectors and layouts that break the contract are refused with the reason.
TEST(FrontierInputs, BrokenStateVectorsAreRefused) {
  const kGraph g = MakeGraph(3, testing::PathEdges(3), {1, 3}, 0.5);
  FrontierEngine engine;
  std::string err;
  ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &err));
  const massiv2 good = StatesOf(g);
  FrontierResult r;
  ASSERT_TRUE(engine.Evaluate(g.Targets, good, 1, &r, &err));
  EXPECT_DOUBLE_EQ(r.value, 0.5);
  const massiv2 broken[] = {{0, 1, 0.5, 1},
                            {0.5, 1, 0.5, 1, 0},
                            {0, 1, 1.5, 1, 0},
                            {0, 1, std::nan(""), 1, 0},
                            {0, 1, 0.5, 1, 1}};
  for (const massiv2& S : broken) {
    err.clear();
    EXPECT_FALSE(engine.Evaluate(g.Targets, S, 1, &r, &err));
    EXPECT_NE(err.find("state"), std::string::npos) << err;
  }
  err.clear();
  EXPECT_FALSE(engine.Evaluate(massiv{0, 1, 0}, good, 1, &r, &err));
  EXPECT_EQ(err, "the terminal layout must have n + 1 = 4 entries, but it has 3");
  // A layout without terminals is no breach: its measure is 0.
  ASSERT_TRUE(engine.Evaluate(massiv{0, 0, 0, 0}, good, 1, &r, &err)) << err;
  EXPECT_EQ(r.value, 0.0);
  EXPECT_EQ(r.unreliability, 1.0);
}

// A sweep that would pass its budget stops with the refusal instead of using the memory.
TEST(FrontierBudget, RefusesWithTheWidth) {
  const kGraph g = MakeGraph(64, testing::GridEdges(8, 8), {1, 36, 64}, 0.9);
  FrontierResult r;
  std::string err;
  ASSERT_FALSE(FrontierReliability(g, StatesOf(g), 10, &r, &err, 64 << 10));
  EXPECT_EQ(err, FrontierTooWideMessage(r.width));
  EXPECT_EQ(err.rfind("too wide for the frontier engine: frontier width ", 0), 0u) << err;
  EXPECT_GE(r.width, 8);
  ASSERT_TRUE(FrontierReliability(g, StatesOf(g), 10, &r, &err)) << err;
  EXPECT_GT(r.value, 0.0);

  // A bound on the states of all layers refuses the same way once passed, and changes nothing
  // where it holds.
  FrontierEngine engine;
  ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &err)) << err;
  FrontierResult bounded;
  ASSERT_FALSE(engine.Evaluate(g.Targets, StatesOf(g), 10, &bounded, &err, nullptr,
                               FrontierEngine::kMaxWidth, r.totalStates - 1));
  EXPECT_EQ(err, FrontierTooWideMessage(r.width));
  ASSERT_TRUE(engine.Evaluate(g.Targets, StatesOf(g), 10, &bounded, &err, nullptr,
                              FrontierEngine::kMaxWidth, r.totalStates))
      << err;
  EXPECT_EQ(bounded.value, r.value);
  EXPECT_EQ(bounded.unreliability, r.unreliability);
  // A bound far below the sweep's states is foreseen to be passed, well before it is.
  ASSERT_FALSE(engine.Evaluate(g.Targets, StatesOf(g), 10, &bounded, &err, nullptr,
                               FrontierEngine::kMaxWidth, r.totalStates / 3));
  EXPECT_EQ(err, FrontierTooWideMessage(r.width));
  EXPECT_LT(bounded.totalStates, r.totalStates / 4);
}

// Without the failing outcomes' sum the sweep keeps fewer states and gives the same measure.
TEST(FrontierValues, MeasureAloneIsTheSame) {
  std::mt19937_64 rng(112);
  for (int rep = 0; rep < 6; ++rep) {
    const kGraph g =
        rep % 2 ? MakeGraph(42, testing::GridEdges(6, 7), {1, 20, 42}, 0.9)
                : testing::MakeGraphT(40, testing::UnitDiskEdges(40, 0.3, rng), {1, 17, 33}, 0.85);
    FrontierEngine engine;
    std::string err;
    ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &err)) << err;
    const auto numb = static_cast<std::uint16_t>(3 + 5 * rep);
    FrontierResult both, alone;
    ASSERT_TRUE(engine.Evaluate(g.Targets, StatesOf(g), numb, &both, &err)) << err;
    engine.SetUnreliability(false);
    ASSERT_TRUE(engine.Evaluate(g.Targets, StatesOf(g), numb, &alone, &err)) << err;
    EXPECT_EQ(alone.value, both.value) << "rep " << rep;
    EXPECT_EQ(alone.unreliability, 1.0 - alone.value);
    EXPECT_LE(alone.totalStates, both.totalStates);
  }
}

// Four threads evaluate every layout with one engine at once, each starting at its own offset:
// the values each thread got, by layout (-1 where the engine refused).
std::vector<std::vector<double>> EvaluateOnThreads(const FrontierEngine& engine,
                                                   const std::vector<massiv>& layouts,
                                                   const massiv2& S, std::uint16_t numb) {
  std::vector<std::vector<double>> values(4, std::vector<double>(layouts.size(), -1.0));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < values.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < layouts.size(); ++k) {
        const std::size_t at = (k + t) % layouts.size();
        FrontierResult r;
        std::string err;
        if (engine.Evaluate(layouts[at], S, numb, &r, &err)) values[t][at] = r.value;
      }
    });
  }
  for (auto& th : threads) th.join();
  return values;
}

// The smallest budget (to 1 KB) under which `engine` does not refuse layout `t`.
std::size_t SmallestBudget(FrontierEngine& engine, const kGraph& g, const massiv& t,
                           std::uint16_t numb) {
  std::size_t low = 0, high = std::size_t{64} << 20;  // refused at low, taken at high
  while (high - low > 1024) {
    const std::size_t mid = low + (high - low) / 2;
    engine.SetMemoryBudget(mid);
    FrontierResult r;
    std::string err;
    (engine.Evaluate(t, StatesOf(g), numb, &r, &err) ? high : low) = mid;
  }
  return high;
}

// The budget holds for all sweeps of one evaluator at once, not per thread, and a refusal
// depends only on the layout: with a budget that fits one sweep but not two, four threads
// evaluating at once all get the values of one thread; with a budget just below that, every
// thread gets the refusal for the layouts that need it.
TEST(FrontierBudget, SharedByAllThreadsOfAnEvaluator) {
  const kGraph g = MakeGraph(48, testing::GridEdges(6, 8), {}, 0.9);
  std::vector<massiv> layouts;
  for (std::uint16_t a = 1; a <= 4; ++a) {
    massiv t(49, 0);
    t[a] = t[49 - a] = t[23 + a] = 1;
    layouts.push_back(t);
  }
  constexpr std::uint16_t kNumb = 10;
  FrontierEngine engine;
  std::string prepareErr;
  ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &prepareErr)) << prepareErr;
  std::size_t need = 0;
  for (const massiv& t : layouts) need = std::max(need, SmallestBudget(engine, g, t, kNumb));
  ASSERT_GT(need, std::size_t{64} << 10);

  // The engine itself: four threads, each sweep needing most of the budget, never hold more
  // than the budget together.
  engine.SetMemoryBudget(need);
  std::vector<double> engineAlone;
  for (const massiv& t : layouts) {
    FrontierResult r;
    std::string err;
    ASSERT_TRUE(engine.Evaluate(t, StatesOf(g), kNumb, &r, &err)) << err;
    engineAlone.push_back(r.value);
  }
  const std::vector<std::vector<double>> engineValues =
      EvaluateOnThreads(engine, layouts, StatesOf(g), kNumb);
  EXPECT_LE(engine.memoryPeak(), need);
  EXPECT_GT(engine.memoryPeak(), need / 2);

  auto runThreads = [&](const LayoutEvaluator& evaluator, std::vector<std::vector<double>>* values,
                        std::vector<std::vector<std::string>>* errors) {
    values->assign(4, std::vector<double>(layouts.size(), -1.0));
    errors->assign(4, std::vector<std::string>(layouts.size()));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < values->size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 2; ++round) {
          for (std::size_t k = 0; k < layouts.size(); ++k) {
            const std::size_t at = (k + t) % layouts.size();
            Evaluation e;
            std::string err;
            if (evaluator.Evaluate(layouts[at], &e, &err)) {
              (*values)[t][at] = e.value;
            } else {
              (*errors)[t][at] = err;
            }
          }
        }
      });
    }
    for (auto& th : threads) th.join();
  };

  EngineOptions options;
  options.kind = EngineKind::Frontier;
  options.frontierBudgetBytes = need;
  const LayoutEvaluator fits(g, kNumb, options);
  std::vector<double> alone;
  for (const massiv& t : layouts) {
    Evaluation e;
    std::string err;
    ASSERT_TRUE(fits.Evaluate(t, &e, &err)) << err;
    alone.push_back(e.value);
  }
  std::vector<std::vector<double>> values;
  std::vector<std::vector<std::string>> errors;
  runThreads(fits, &values, &errors);
  for (std::size_t t = 0; t < values.size(); ++t) {
    EXPECT_EQ(values[t], alone) << "thread " << t;
    EXPECT_EQ(errors[t], std::vector<std::string>(layouts.size())) << "thread " << t;
    EXPECT_EQ(engineValues[t], engineAlone) << "thread " << t;
  }

  options.frontierBudgetBytes = need - 1024;
  const LayoutEvaluator tight(g, kNumb, options);
  runThreads(tight, &values, &errors);
  std::size_t refused = 0;
  for (std::size_t t = 0; t < values.size(); ++t) {
    for (std::size_t k = 0; k < layouts.size(); ++k) {
      if (errors[t][k].empty()) {
        EXPECT_EQ(values[t][k], alone[k]);
      } else {
        ++refused;
        EXPECT_EQ(errors[t][k].rfind("too wide for the frontier engine: frontier width ", 0), 0u)
            << errors[t][k];
      }
    }
  }
  EXPECT_GE(refused, values.size());  // the widest layout, on every thread
}

// A sure event sums many paths whose rounding can carry the total past 1: terminal 1 joined to
// every vertex, Numb 0, dense graphs. The value is a probability: never above 1.
TEST(FrontierValues, SureEventsStayAtMostOne) {
  std::mt19937_64 rng(111);
  std::bernoulli_distribution edge(0.6);
  std::uniform_real_distribution<double> any(0.5, 0.99);
  for (int rep = 0; rep < 20; ++rep) {
    const auto n = static_cast<std::uint16_t>(12 + rep % 8);
    std::vector<testing::Edge> edges;
    for (std::uint16_t a = 1; a <= n; ++a) {
      for (std::uint16_t b = static_cast<std::uint16_t>(a + 1); b <= n; ++b) {
        if (a == 1 || edge(rng)) edges.emplace_back(a, b);
      }
    }
    const kGraph g = testing::MakeGraphT(n, edges, {1, 2}, any(rng));
    const double value = Frontier(g, StatesOf(g), 0);
    EXPECT_LE(value, 1.0) << "n=" << n;
    EXPECT_NEAR(value, 1.0, 1e-12);
  }
}

// One engine evaluated from several threads at once gives each thread the values it gives alone.
TEST(FrontierThreads, ConcurrentEvaluationsAgree) {
  const kGraph g = MakeGraph(42, testing::GridEdges(6, 7), {}, 0.9);
  FrontierEngine engine;
  std::string err;
  ASSERT_TRUE(engine.Prepare(g.KAO, g.FO, &err));
  std::vector<massiv> layouts;
  for (std::uint16_t a = 1; a <= 8; ++a) {
    massiv t(43, 0);
    t[a] = 1;
    t[43 - a] = 1;
    t[21] = 1;
    layouts.push_back(t);
  }
  massiv2 S(44, 0.9);
  S[0] = S[43] = 0;
  std::vector<double> alone(layouts.size());
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    FrontierResult r;
    ASSERT_TRUE(engine.Evaluate(layouts[k], S, 12, &r, &err));
    alone[k] = r.value;
  }
  for (const auto& values : EvaluateOnThreads(engine, layouts, S, 12)) {
    EXPECT_EQ(values, alone);
  }
}

}  // namespace
}  // namespace termplace
