// The sampling estimate: exact shortcuts, refusals, reproducibility, stop rules, common random
// numbers, and the coverage of its 95% interval on graphs whose exact value is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brute_force_oracle.h"
#include "random_instances.h"
#include "reliability/engine.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/failure_cuts.h"
#include "reliability/sampling/monte_carlo.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::GridEdges;
using testing::Instance;
using testing::MakeGraph;
using testing::PathEdges;
using testing::StateMix;
using testing::StatesOf;

MonteCarloResult Estimate(const kGraph& g, const massiv2& S, std::uint16_t numb,
                          MonteCarloOptions options) {
  MonteCarloResult r;
  std::string err;
  EXPECT_TRUE(EstimateReliability(g, S, numb, options, &r, &err)) << err;
  return r;
}

MonteCarloOptions Samples(std::uint64_t samples, std::uint64_t seed,
                          SamplingMethod method = SamplingMethod::CutMixture) {
  MonteCarloOptions o;
  o.samples = samples;
  o.seed = seed;
  o.method = method;
  return o;
}

TEST(MonteCarloExact, ValuesKnownWithoutSamplingAreExact) {
  struct Case {
    const char* name;
    kGraph graph;
    massiv2 states;  // empty: StatesOf(graph)
    std::uint16_t numb;
    double expected;
  };
  kGraph noTerminal = MakeGraph(4, PathEdges(4), {}, 0.5);
  kGraph apart = MakeGraph(4, {{1, 2}, {2, 3}}, {1, 4}, 0.5);
  kGraph adjacent = MakeGraph(4, PathEdges(4), {1, 2}, 0.5);
  kGraph path = MakeGraph(4, PathEdges(4), {1, 4}, 0.5);
  massiv2 certain = StatesOf(path);
  certain[2] = 1.0;
  certain[3] = 1.0;
  massiv2 blocked = StatesOf(path);
  blocked[3] = 0.0;
  massiv2 weakTerminal = StatesOf(adjacent);
  weakTerminal[1] = 0.8;
  const std::vector<Case> cases = {
      {"no terminal", noTerminal, {}, 1, 0.0},
      {"terminal out of reach", apart, {}, 1, 0.0},
      {"adjacent terminals, Numb 0", adjacent, {}, 0, 1.0},
      {"adjacent terminals, Numb 0, terminal state 0.8", adjacent, weakTerminal, 0, 0.8},
      {"too few non-terminals", path, {}, 3, 0.0},
      {"every non-terminal certain", path, certain, 2, 1.0},
      {"the only path blocked by a state 0", path, blocked, 1, 0.0},
  };
  for (const Case& c : cases) {
    const massiv2 S = c.states.empty() ? StatesOf(c.graph) : c.states;
    MonteCarloResult r = Estimate(c.graph, S, c.numb, Samples(1000, 1));
    EXPECT_TRUE(r.exact) << c.name;
    EXPECT_EQ(r.value, c.expected) << c.name;
    EXPECT_EQ(r.low, c.expected) << c.name;
    EXPECT_EQ(r.high, c.expected) << c.name;
    EXPECT_EQ(r.samples, 0u) << c.name;
  }
}

TEST(MonteCarloRefusal, ArraysThatBreakTheContractAreRefusedWithAReason) {
  const kGraph good = MakeGraph(4, PathEdges(4), {1, 4}, 0.5);
  struct Case {
    const char* name;
    kGraph graph;
    massiv2 states;
  };
  std::vector<Case> cases;
  cases.push_back({"neighbour past n", good, StatesOf(good)});
  cases.back().graph.FO[0] = 9;
  cases.push_back({"offsets past FO", good, StatesOf(good)});
  cases.back().graph.KAO[4] = 50;
  cases.push_back({"decreasing offsets", good, StatesOf(good)});
  cases.back().graph.KAO[2] = 0;
  cases.push_back({"short layout", good, StatesOf(good)});
  cases.back().graph.Targets.pop_back();
  cases.push_back({"short state vector", good, StatesOf(good)});
  cases.back().states.pop_back();
  cases.push_back({"state above 1", good, StatesOf(good)});
  cases.back().states[2] = 1.5;
  cases.push_back({"NaN state", good, StatesOf(good)});
  cases.back().states[2] = std::nan("");
  cases.push_back({"no vertex", kGraph{{0}, {}, {}, {0}}, {0.0, 0.0}});
  for (const Case& c : cases) {
    MonteCarloResult r;
    std::string err;
    EXPECT_FALSE(EstimateReliability(c.graph, c.states, 1, Samples(100, 1), &r, &err)) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
  }
}

// A 4 x 4 grid with terminals in two corners: enough undecided vertices to need sampling.
kGraph Grid4() { return MakeGraph(16, GridEdges(4, 4), {1, 16}, 0.9); }

TEST(MonteCarloReproducible, SameSeedSameBitsOnAnyThreadCount) {
  const kGraph g = Grid4();
  for (SamplingMethod method : {SamplingMethod::CutMixture, SamplingMethod::Plain}) {
    MonteCarloOptions o = Samples(5000, 42, method);  // not a multiple of the block size
    const MonteCarloResult one = Estimate(g, StatesOf(g), 3, o);
    EXPECT_EQ(one.samples, 5000u);
    for (int threads : {2, 3, 8}) {
      o.threads = threads;
      const MonteCarloResult many = Estimate(g, StatesOf(g), 3, o);
      EXPECT_EQ(many.value, one.value) << threads;
      EXPECT_EQ(many.stdError, one.stdError) << threads;
      EXPECT_EQ(many.low, one.low) << threads;
      EXPECT_EQ(many.high, one.high) << threads;
    }
    o.threads = 1;
    o.seed = 43;
    EXPECT_NE(Estimate(g, StatesOf(g), 3, o).value, one.value);
  }
}

TEST(MonteCarloStop, RelativeErrorRuleStopsAtTheAskedWidth) {
  const kGraph g = Grid4();
  const massiv2 S = StatesOf(g);
  const double exact = oracle::Reliability(g, S, 3);
  for (SamplingMethod method : {SamplingMethod::CutMixture, SamplingMethod::Plain}) {
    MonteCarloOptions o;
    o.relError = 0.05;
    o.seed = 7;
    o.method = method;
    const MonteCarloResult r = Estimate(g, S, 3, o);
    const double q = 1 - r.value;
    EXPECT_LE(std::max(r.value - r.low, r.high - r.value), 0.05 * q * (1 + 1e-12));
    EXPECT_GE(r.failures, 50u);
    EXPECT_LT(r.samples, kDefaultMaxSamples);
    EXPECT_NEAR(r.value, exact, 5 * r.stdError);
  }
  // A cap stops a run that cannot reach the width.
  MonteCarloOptions capped;
  capped.relError = 1e-6;
  capped.maxSamples = 3000;
  const MonteCarloResult r = Estimate(g, S, 3, capped);
  EXPECT_EQ(r.samples, 3000u);
}

// Where failure is not rare and takes more shapes than the cut search can list (an 8 x 8 grid at
// p 0.8 whose inner terminal needs 25 of the 63 others), the mixture would meet the unlisted
// failures seldom and at large weights, and its interval would often be too narrow; the estimate
// is drawn plainly instead: only about Q of its samples fail. A rare failure keeps the mixture,
// most of whose samples force a listed way and fail.
TEST(MonteCarloFallback, FailureTheListedWaysMissIsSampledPlainly) {
  const kGraph g = MakeGraph(64, GridEdges(8, 8), {28}, 0.8);
  EngineOptions exactOptions;
  exactOptions.kind = EngineKind::Frontier;
  Evaluation exact;
  std::string err;
  ASSERT_TRUE(LayoutEvaluator(g, 25, exactOptions).Evaluate(g.Targets, &exact, &err)) << err;
  const double q = 1 - exact.value;
  ASSERT_GT(q, 1e-3);
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    const MonteCarloResult r = Estimate(g, StatesOf(g), 25, Samples(8000, seed));
    EXPECT_LT(static_cast<double>(r.failures), 2 * q * static_cast<double>(r.samples)) << seed;
    EXPECT_NEAR(r.value, exact.value, 4.4 * r.stdError) << seed;
  }
  const kGraph reliable = Grid4();
  const MonteCarloResult r = Estimate(reliable, StatesOf(reliable), 3, Samples(5000, 1));
  EXPECT_GT(r.failures, r.samples / 3);
}

// With one seed every layout sees the same vertex draws: when one event implies another, the
// estimates keep that order sample by sample, so the plain estimates are ordered too.
TEST(MonteCarloCommonNumbers, NestedEventsGiveOrderedEstimates) {
  const kGraph g = Grid4();
  const massiv2 S = StatesOf(g);
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    const MonteCarloOptions o = Samples(2000, seed, SamplingMethod::Plain);
    const MonteCarloResult loose = Estimate(g, S, 4, o);
    const MonteCarloResult strict = Estimate(g, S, 5, o);  // Numb 5 implies Numb 4
    EXPECT_LE(strict.value, loose.value) << seed;
    EXPECT_GE(strict.failures, loose.failures) << seed;
  }
}

// The graph whose PArray holds the instance's states: a shared cut search made for it serves the
// instance's own evaluation.
kGraph WithStates(const kGraph& g, const massiv2& S) {
  kGraph out = g;
  out.PArray.assign(S.begin() + 1, S.begin() + static_cast<std::ptrdiff_t>(g.KAO.size()));
  return out;
}

// Every listed way of failing is sure to fail and has the probability it states: a cut alone
// breaks the event; a shortfall's region lists drawn vertices only, off its boundary, and every
// state of the region with fewer than `below` present breaks the event (the rest all present,
// the likeliest to save it). Probabilities checked against a sum over the region's states.
TEST(FailureCuts, EachWayOfFailingFailsForSureWithItsProbability) {
  auto instances = testing::RandomInstances(60, 14, StateMix::PerVertex, 5);
  // Large Numb on reliable grids: most ways of failing are shortfalls.
  for (const std::uint16_t numb : {std::uint16_t{6}, std::uint16_t{9}, std::uint16_t{11}}) {
    Instance inst;
    inst.graph = testing::MakeGraphT(16, GridEdges(4, 4), {1}, 0.9);
    inst.states = StatesOf(inst.graph);
    inst.numb = numb;
    instances.push_back(inst);
  }
  int shortfalls = 0;
  for (const Instance& inst : instances) {
    SamplingProblem problem;
    ASSERT_TRUE(problem.Prepare(inst.graph, inst.states, inst.numb, nullptr));
    const CutSearchCache cache(WithStates(inst.graph, inst.states), {});
    // Afresh, and with the searches shared by the graph's layouts.
    for (const CutSearchCache* shared : {static_cast<const CutSearchCache*>(nullptr), &cache}) {
      const std::vector<FailureCut> cuts = FindFailureCuts(problem, {}, 0, shared);
      std::vector<std::uint32_t> queue(problem.Size());
      std::vector<std::uint32_t> seen(problem.Size(), 0);
      std::uint32_t stamp = 0;
      for (const FailureCut& cut : cuts) {
        std::vector<std::uint8_t> present(problem.Size(), 1);
        double probability = 1;
        for (std::uint32_t v : cut.vertices) {
          present[v] = 0;
          probability *= 1 - problem.Probability(v);
        }
        if (cut.region.empty()) {
          EXPECT_FALSE(problem.Holds(present.data(), queue.data(), seen.data(), ++stamp));
          EXPECT_DOUBLE_EQ(cut.probability, probability);
          EXPECT_DOUBLE_EQ(cut.absence, probability);
          continue;
        }
        ++shortfalls;
        ASSERT_LE(cut.region.size(), 16u);
        for (std::uint32_t v : cut.region) {
          EXPECT_TRUE(present[v]) << "region vertex " << v << " on the boundary";
          EXPECT_LT(problem.Probability(v), 1.0);
          EXPECT_FALSE(problem.IsTerminal(v));
        }
        double shortfall = 0;
        for (std::uint32_t mask = 0; mask < (1u << cut.region.size()); ++mask) {
          if (static_cast<std::uint32_t>(std::popcount(mask)) >= cut.below) continue;
          double chance = 1;
          for (std::size_t i = 0; i < cut.region.size(); ++i) {
            const bool in = (mask >> i & 1u) != 0;
            present[cut.region[i]] = in ? 1 : 0;
            const double p = problem.Probability(cut.region[i]);
            chance *= in ? p : 1 - p;
          }
          shortfall += chance;
          EXPECT_FALSE(problem.Holds(present.data(), queue.data(), seen.data(), ++stamp));
        }
        EXPECT_NEAR(cut.probability, probability * shortfall, 1e-12 * probability);
        EXPECT_DOUBLE_EQ(cut.absence, probability);
      }
      for (std::size_t i = 1; i < cuts.size(); ++i) {
        EXPECT_GE(cuts[i - 1].probability, cuts[i].probability);
      }
    }
  }
  EXPECT_GT(shortfalls, 0);  // the shortfall checks above ran
}

// ln P(X = k) for X ~ Binomial(n, p).
double LogBinomialPmf(int n, int k, double p) {
  return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
         (n - k) * std::log1p(-p);
}

// The smallest and largest miss counts a 95% interval may show in `runs` independent runs: each
// tail of Binomial(runs, 0.05) beyond them has probability at most `tail`. (Runs on different
// instances are Bernoulli with rates near 5%; a sum of independent Bernoullis with mean 5% of
// runs is less spread than the binomial, so the binomial tails bound its tails too.)
std::pair<int, int> MissBounds(int runs, double tail) {
  double sum = 0;
  int low = 0;
  while (true) {
    sum += std::exp(LogBinomialPmf(runs, low, 0.05));
    if (sum > tail) break;
    ++low;
  }
  sum = 0;
  int high = runs;
  while (true) {
    sum += std::exp(LogBinomialPmf(runs, high, 0.05));
    if (sum > tail) break;
    --high;
  }
  return {low, high};
}

struct CoverageCase {
  const char* name;
  SamplingMethod method;
  bool shared = false;  // cut searches shared by the runs of one graph, as in a search
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class Coverage : public ::testing::TestWithParam<CoverageCase> {};

// `count` distinct terminals among vertices 1..n.
std::vector<std::uint16_t> RandomTerminals(std::uint16_t n, int count, std::mt19937_64& rng) {
  std::vector<std::uint16_t> terminals;
  while (static_cast<int>(terminals.size()) < count) {
    const auto t = static_cast<std::uint16_t>(1 + rng() % n);
    if (std::find(terminals.begin(), terminals.end(), t) == terminals.end()) {
      terminals.push_back(t);
    }
  }
  return terminals;
}

// The searches a graph's layouts share give every layout the same estimate whichever layouts
// were evaluated before it and on however many threads: a search's result does not depend on
// the order in which its threads happen to run.
TEST(MonteCarloShared, EstimateDoesNotDependOnWhatWasEvaluatedBefore) {
  std::mt19937_64 rng(31);
  const std::uint16_t n = 40;
  const kGraph g = testing::MakeGraphT(n, testing::UnitDiskEdges(n, 0.3, rng), {}, 0.9);
  EngineOptions options;
  options.kind = EngineKind::MonteCarlo;
  options.samples = 3000;
  options.seed = 5;
  std::vector<massiv> layouts;
  for (int k = 0; k < 8; ++k) {
    massiv layout(n + 1, 0);
    for (std::uint16_t t : RandomTerminals(n, 2 + k % 2, rng)) layout[t] = 1;
    layouts.push_back(layout);
  }
  auto evaluate = [](const LayoutEvaluator& evaluator, const massiv& layout) {
    Evaluation e;
    std::string err;
    EXPECT_TRUE(evaluator.Evaluate(layout, &e, &err)) << err;
    return e;
  };
  const LayoutEvaluator warm(g, 2, options);
  std::vector<Evaluation> inOrder;
  for (const massiv& layout : layouts) inOrder.push_back(evaluate(warm, layout));
  const LayoutEvaluator together(g, 2, options);
  std::vector<Evaluation> concurrent(layouts.size());
  {
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < 2; ++t) {
      pool.emplace_back([&, t] {
        for (std::size_t k = layouts.size(); k-- > 0;) {
          if (k % 2 == t) concurrent[k] = evaluate(together, layouts[k]);
        }
      });
    }
    for (std::thread& th : pool) th.join();
  }
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    const Evaluation alone = evaluate(LayoutEvaluator(g, 2, options), layouts[k]);
    EXPECT_EQ(inOrder[k].value, alone.value) << k;
    EXPECT_EQ(inOrder[k].stdError, alone.stdError) << k;
    EXPECT_EQ(concurrent[k].value, alone.value) << k;
    EXPECT_EQ(concurrent[k].stdError, alone.stdError) << k;
  }
}

// Exact value of an instance larger than enumeration can take.
double FrontierValue(const Instance& inst) {
  EngineOptions options;
  options.kind = EngineKind::Frontier;
  const LayoutEvaluator evaluator(inst.graph, inst.numb, options);
  Evaluation e;
  std::string err;
  EXPECT_TRUE(evaluator.Evaluate(inst.graph.Targets, &e, &err)) << err;
  return e.value;
}

// `count` instances alternating a side x side grid and a unit-disk graph of side^2 - 1 vertices
// (radius `radius`), p 0.9 for two and 0.95 for the next two, with 1 to `terminals` terminals
// and the Numb that `numb` gives for the number of non-terminals and the instance's index.
template <class Numb>
std::vector<Instance> GridsAndDisks(std::size_t count, std::uint16_t side, double radius,
                                    int terminals, std::uint64_t seed, const std::string& family,
                                    Numb numb) {
  std::vector<Instance> out;
  std::mt19937_64 rng(seed);
  for (int k = 0; out.size() < count; ++k) {
    Instance inst;
    const double p = k % 4 < 2 ? 0.9 : 0.95;
    const auto n = static_cast<std::uint16_t>(k % 2 == 0 ? side * side : side * side - 1);
    const auto edges = k % 2 == 0 ? GridEdges(side, side) : testing::UnitDiskEdges(n, radius, rng);
    const int chosen = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(terminals));
    const auto layout = RandomTerminals(n, chosen, rng);
    inst.family = family + (k % 2 == 0 ? " grid" : " unit disk");
    inst.graph = testing::MakeGraphT(n, edges, layout, p);
    inst.states = StatesOf(inst.graph);
    inst.numb = static_cast<std::uint16_t>(numb(n - chosen, k, rng));
    out.push_back(inst);
  }
  return out;
}

// Instances with an exact value, not decided without sampling: 20 random small graphs of every
// kind, 20 reliable ones (grids and unit-disk graphs at p 0.9 to 0.99) where failure is rare and
// the cut mixture does the work, 12 wider ones (5 x 5 grids and 24-vertex unit-disk graphs at p
// 0.9 and 0.95, Numb up to a few below the number of non-terminals) whose failures include the
// terminals' piece sealed off with too few non-terminals, in many small ways at once, and 4
// mid-size ones where that takes a separator and a few absences behind it.
std::vector<std::pair<Instance, double>> CoverageInstances() {
  std::vector<Instance> general = testing::RandomInstances(60, 14, StateMix::PerVertex, 21);
  for (const Instance& inst : testing::RandomInstances(30, 14, StateMix::WithCertain, 22)) {
    general.push_back(inst);
  }
  std::mt19937_64 rng(23);
  std::vector<Instance> reliable;
  const double ps[] = {0.9, 0.95, 0.98, 0.99};
  for (int k = 0; reliable.size() < 60; ++k) {
    Instance inst;
    const double p = ps[k % 4];
    const std::uint16_t n = k % 2 == 0 ? 16 : 15;
    const auto edges = k % 2 == 0 ? GridEdges(4, 4) : testing::UnitDiskEdges(n, 0.45, rng);
    const auto terminals = RandomTerminals(n, 1 + static_cast<int>(rng() % 3), rng);
    inst.family = k % 2 == 0 ? "reliable grid" : "reliable unit disk";
    inst.graph = testing::MakeGraphT(n, edges, terminals, p);
    inst.states = StatesOf(inst.graph);
    inst.numb = static_cast<std::uint16_t>(1 + rng() % 6);
    reliable.push_back(inst);
  }
  // 5 x 5 grids and 24-vertex unit-disk graphs, Numb from a third of the non-terminals to 6 below.
  const std::vector<Instance> wide =
      GridsAndDisks(40, 5, 0.32, 3, 24, "wide", [](int others, int, std::mt19937_64& draw) {
        const int numbs[] = {others / 3, others / 2, others * 2 / 3, others - 6};
        return std::max(1, numbs[draw() % 4]);
      });
  // Mid-size pieces (7 x 7 grids, 48-vertex unit-disk graphs) with a large Numb: a separator of
  // a few vertices and a few absences behind it leave the piece short, in thousands of ways.
  const std::vector<Instance> mid = GridsAndDisks(
      8, 7, 0.23, 2, 25, "mid-size",
      [](int others, int k, std::mt19937_64&) { return k % 3 == 0 ? others * 2 / 5 : others / 2; });
  std::vector<std::pair<Instance, double>> out;
  const std::pair<const std::vector<Instance>*, std::size_t> lists[] = {
      {&general, 20}, {&reliable, 20}, {&wide, 12}, {&mid, 4}};
  for (const auto& [list, wanted] : lists) {
    std::size_t taken = 0;
    for (const Instance& inst : *list) {
      SamplingProblem problem;
      if (!problem.Prepare(inst.graph, inst.states, inst.numb, nullptr) || problem.IsExact()) {
        continue;
      }
      const double exact = list == &wide || list == &mid
                               ? FrontierValue(inst)
                               : oracle::Reliability(inst.graph, inst.states, inst.numb);
      out.emplace_back(inst, exact);
      if (++taken == wanted) break;
    }
  }
  return out;
}

TEST_P(Coverage, IntervalHoldsTheExactValueInAbout95PercentOfRuns) {
  const auto instances = CoverageInstances();
  ASSERT_EQ(instances.size(), 56u);
  constexpr int kSeeds = 25;
  int runs = 0;
  int misses = 0;
  double errorSum = 0;     // sum of (estimate - exact)
  double varianceSum = 0;  // sum of squared standard errors
  std::vector<int> instanceMisses(instances.size(), 0);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const auto& [inst, exact] = instances[i];
    const CutSearchCache cache(WithStates(inst.graph, inst.states), {});
    for (int s = 0; s < kSeeds; ++s) {
      MonteCarloOptions o =
          Samples(2000, 1000 * i + static_cast<std::uint64_t>(s), GetParam().method);
      o.cache = GetParam().shared ? &cache : nullptr;
      const MonteCarloResult r = Estimate(inst.graph, inst.states, inst.numb, o);
      ++runs;
      if (!(r.low <= exact && exact <= r.high)) {
        ++misses;
        ++instanceMisses[i];
      }
      errorSum += r.value - exact;
      varianceSum += r.stdError * r.stdError;
    }
  }
  // A correct interval fails this test by chance at most once in 10^4 runs of it: the pooled
  // miss count leaves its bounds with probability at most 2e-5 on each side, any instance's
  // count passes its own upper bound with probability at most 5e-5 in all (so that a failure
  // mode of a single instance cannot hide among the others), and |z| > 4.4 below has
  // probability 1.1e-5.
  const auto [low, high] = MissBounds(runs, 2e-5);
  EXPECT_GE(misses, low) << "intervals too wide: " << misses << " misses in " << runs;
  EXPECT_LE(misses, high) << "intervals too narrow: " << misses << " misses in " << runs;
  const int instanceHigh = MissBounds(kSeeds, 5e-5 / static_cast<double>(instances.size())).second;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    EXPECT_LE(instanceMisses[i], instanceHigh)
        << "intervals too narrow on instance " << i << " (" << instances[i].first.family
        << ", Numb " << instances[i].first.numb << ", exact " << instances[i].second << ")";
  }
  // No bias: the summed errors are normal with variance near the summed squared standard
  // errors.
  EXPECT_LE(std::abs(errorSum) / std::sqrt(varianceSum), 4.4);
}

INSTANTIATE_TEST_SUITE_P(Methods, Coverage,
                         ::testing::Values(CoverageCase{"CutMixture", SamplingMethod::CutMixture},
                                           CoverageCase{"SharedCuts", SamplingMethod::CutMixture,
                                                        true},
                                           CoverageCase{"Plain", SamplingMethod::Plain}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace termplace
