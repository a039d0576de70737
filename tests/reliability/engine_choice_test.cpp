// Which engine a LayoutEvaluator uses under each choice, and that its answers agree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "reliability/engine.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Edge;
using testing::GridEdges;
using testing::MakeGraph;

massiv Layout(std::size_t n, std::initializer_list<int> terminals) {
  massiv layout(n + 1, 0);
  for (int t : terminals) layout[static_cast<std::size_t>(t)] = 1;
  return layout;
}

Evaluation Evaluate(const LayoutEvaluator& evaluator, const massiv& layout) {
  Evaluation e;
  std::string err;
  EXPECT_TRUE(evaluator.Evaluate(layout, &e, &err)) << err;
  return e;
}

// A graph, a layout on it, and the engine Auto should pick for it.
struct ChoiceCase {
  const char* what;
  kGraph graph;
  massiv layout;
  EngineKind autoPicks;
};

// Auto answers exactly and takes the factoring on small pieces, the frontier engine on larger
// narrow ones; every exact choice gives the same value.
TEST(EngineChoice, AutoPicksByPieceAndAgreesWithEveryExactEngine) {
  const std::vector<ChoiceCase> cases = {
      {"4x3 grid", MakeGraph(12, GridEdges(4, 3), {}, 0.9), Layout(12, {1, 12}),
       EngineKind::Factoring},
      {"6x4 grid", MakeGraph(24, GridEdges(6, 4), {}, 0.9), Layout(24, {1, 14, 24}),
       EngineKind::Frontier},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Evaluation automatic = Evaluate(LayoutEvaluator(c.graph, 5, EngineOptions{}), c.layout);
    EXPECT_EQ(automatic.engine, c.autoPicks);
    EXPECT_FALSE(automatic.estimated);
    EngineOptions exactOnly;
    exactOnly.kind = EngineKind::Exact;
    const Evaluation exactOnlyValue = Evaluate(LayoutEvaluator(c.graph, 5, exactOnly), c.layout);
    EXPECT_EQ(exactOnlyValue.engine, c.autoPicks);  // the same policy, the same bits
    EXPECT_EQ(exactOnlyValue.value, automatic.value);
    EXPECT_EQ(exactOnlyValue.unreliability, automatic.unreliability);
    for (EngineKind kind : {EngineKind::Factoring, EngineKind::Frontier}) {
      EngineOptions options;
      options.kind = kind;
      const Evaluation exact = Evaluate(LayoutEvaluator(c.graph, 5, options), c.layout);
      EXPECT_EQ(exact.engine, kind);
      EXPECT_NEAR(exact.value, automatic.value, 1e-12 * automatic.value) << EngineName(kind);
    }
  }
}

// Orders of width 15 and more: the factoring gets a count of levels first. A dense piece it
// finishes within them is its answer, bit for bit; a grid piece it cannot finish goes to the
// frontier engine (a dense block apart from the piece makes the order wide). The choice is the
// same on every run.
TEST(EngineChoice, WideOrdersTryTheFactoringFirst) {
  std::mt19937_64 rng(7);
  std::bernoulli_distribution edge(0.5);
  std::vector<Edge> dense;
  for (std::uint16_t a = 1; a <= 30; ++a) {
    for (std::uint16_t b = a + 1; b <= 30; ++b) {
      if (edge(rng)) dense.emplace_back(a, b);
    }
  }
  std::vector<Edge> gridAndBlock = GridEdges(6, 6);  // vertices 1..36, then a complete 37..54
  for (std::uint16_t a = 37; a <= 54; ++a) {
    for (std::uint16_t b = a + 1; b <= 54; ++b) gridAndBlock.emplace_back(a, b);
  }
  const std::vector<ChoiceCase> cases = {
      {"dense random graph", MakeGraph(30, dense, {}, 0.9), Layout(30, {1, 15, 30}),
       EngineKind::Factoring},
      {"6x6 grid beside a block", MakeGraph(54, gridAndBlock, {}, 0.9), Layout(54, {1, 15, 36}),
       EngineKind::Frontier},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LayoutEvaluator automatic(c.graph, 5, EngineOptions{});
    const Evaluation first = Evaluate(automatic, c.layout);
    EXPECT_EQ(first.engine, c.autoPicks);
    const Evaluation again = Evaluate(automatic, c.layout);
    EXPECT_EQ(again.engine, first.engine);
    EXPECT_EQ(again.value, first.value);
    EngineOptions options;
    options.kind = c.autoPicks;
    const Evaluation chosen = Evaluate(LayoutEvaluator(c.graph, 5, options), c.layout);
    EXPECT_EQ(chosen.value, first.value);  // the very engine, no mixing
    if (c.autoPicks == EngineKind::Factoring) {
      options.kind = EngineKind::Frontier;
      const Evaluation sweep = Evaluate(LayoutEvaluator(c.graph, 5, options), c.layout);
      EXPECT_GE(sweep.frontierWidth, LayoutEvaluator::kAutoTrialWidth);
      EXPECT_NEAR(sweep.value, first.value, 1e-12);
    }
  }
}

// Orders 21 and 22 wide are swept where the sweep keeps to the budget: on random graphs of 40
// vertices whose factoring runs past its trial, Auto answers with the frontier engine's very
// value, and a graph the factoring finishes within its trial is the factoring's.
TEST(EngineChoice, OrdersUpTo22WideAreSwept) {
  struct Random {
    double density;
    int seed;
    int width;
    EngineKind autoPicks;
  };
  for (const Random& r :
       {Random{0.25, 2, 21, EngineKind::Frontier}, Random{0.3, 1, 22, EngineKind::Factoring}}) {
    SCOPED_TRACE("density " + std::to_string(r.density) + " seed " + std::to_string(r.seed));
    std::mt19937_64 rng(static_cast<std::uint64_t>(r.seed));
    std::bernoulli_distribution edge(r.density);
    std::vector<Edge> edges;
    for (std::uint16_t a = 1; a <= 40; ++a) {
      for (std::uint16_t b = a + 1; b <= 40; ++b) {
        if (edge(rng)) edges.emplace_back(a, b);
      }
    }
    const kGraph g = MakeGraph(40, edges, {}, 0.9);
    const massiv layout = Layout(40, {1, 20, 40});
    const Evaluation automatic = Evaluate(LayoutEvaluator(g, 5, EngineOptions{}), layout);
    EXPECT_EQ(automatic.engine, r.autoPicks);
    EXPECT_FALSE(automatic.estimated);
    EngineOptions options;
    options.kind = EngineKind::Frontier;
    const Evaluation sweep = Evaluate(LayoutEvaluator(g, 5, options), layout);
    EXPECT_EQ(sweep.frontierWidth, r.width);
    if (r.autoPicks == EngineKind::Frontier) {
      EXPECT_EQ(automatic.value, sweep.value);
    } else {
      EXPECT_NEAR(automatic.value, sweep.value, 1e-12);
    }
  }
}

// Probability that a binomial(n, p) count reaches k.
double BinomialTail(int n, double p, int k) {
  double sum = 0;
  for (int i = k; i <= n; ++i) {
    sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) +
                    i * std::log(p) + (n - i) * std::log1p(-p));
  }
  return sum;
}

// A complete graph is far too wide for the frontier engine and far too large for the
// factoring: Auto estimates (marked as one), Exact refuses with the
// reason at once; the exact value is a binomial tail.
TEST(EngineChoice, WhereNoExactEngineFitsAutoEstimatesAndExactRefuses) {
  const std::uint16_t n = 40;
  std::vector<Edge> edges;
  for (std::uint16_t a = 1; a <= n; ++a) {
    for (std::uint16_t b = a + 1; b <= n; ++b) edges.emplace_back(a, b);
  }
  const kGraph complete = MakeGraph(n, edges, {}, 0.5);
  const massiv layout = Layout(n, {1, 2});

  EngineOptions options;
  options.samples = 200'000;
  options.seed = 11;
  const double exact = BinomialTail(n - 2, 0.5, 20);
  const Evaluation estimate = Evaluate(LayoutEvaluator(complete, 20, options), layout);
  EXPECT_TRUE(estimate.estimated);
  EXPECT_EQ(estimate.engine, EngineKind::MonteCarlo);
  EXPECT_LE(estimate.low, exact);
  EXPECT_GE(estimate.high, exact);
  EXPECT_LE(estimate.unreliabilityLow, 1 - exact);
  EXPECT_GE(estimate.unreliabilityHigh, 1 - exact);

  options.kind = EngineKind::Exact;
  Evaluation refused;
  std::string err;
  EXPECT_FALSE(LayoutEvaluator(complete, 20, options).Evaluate(layout, &refused, &err));
  EXPECT_FALSE(refused.stopped);
  EXPECT_NE(err.find("no exact engine is expected to finish"), std::string::npos) << err;
  EXPECT_NE(err.find("38 possible non-terminals"), std::string::npos) << err;

  // The same small piece stays exact under both.
  const kGraph grid = MakeGraph(12, GridEdges(4, 3), {}, 0.9);
  for (const EngineKind kind : {EngineKind::Auto, EngineKind::Exact}) {
    options.kind = kind;
    EXPECT_FALSE(Evaluate(LayoutEvaluator(grid, 5, options), Layout(12, {1, 12})).estimated);
  }
}

TEST(EngineChoice, NamesReadBack) {
  for (const EngineKind kind : {EngineKind::Auto, EngineKind::Exact, EngineKind::Factoring,
                                EngineKind::Frontier, EngineKind::MonteCarlo}) {
    EngineKind read = EngineKind::Auto;
    ASSERT_TRUE(ParseEngineName(EngineName(kind), &read, nullptr));
    EXPECT_EQ(read, kind);
  }
  EngineKind read = EngineKind::Auto;
  std::string err;
  EXPECT_FALSE(ParseEngineName("fastest", &read, &err));
  EXPECT_NE(err.find("exact"), std::string::npos) << err;
}

}  // namespace
}  // namespace termplace
