// The splitting estimate and the certain bound: the replicates are unbiased whatever the levels,
// the event time is where the event starts to hold, the pilot's ways of failing fail for sure,
// disjoint ways combine, and the estimate never reads below its bound nor as a bare zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "brute_force_oracle.h"
#include "reliability/engine.h"
#include "reliability/network/sample_stream.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/failure_bound.h"
#include "reliability/sampling/monte_carlo.h"
#include "reliability/sampling/splitting.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::CycleEdges;
using testing::Edge;
using testing::GridEdges;
using testing::MakeGraph;
using testing::MakeGraphT;
using testing::PathEdges;
using testing::StatesOf;

struct SmallCase {
  const char* name;
  kGraph graph;
  std::uint16_t numb;
};

// Small graphs of every kind of failure: a path cut anywhere, a grid whose corners are cut off
// or left short, a cycle with a large Numb, and lists with an edge named one way only.
std::vector<SmallCase> SmallCases() {
  std::vector<SmallCase> cases;
  cases.push_back({"path", MakeGraph(6, PathEdges(6), {1, 6}, 0.7), 1});
  cases.push_back({"grid", MakeGraph(9, GridEdges(3, 3), {1, 9}, 0.6), 3});
  cases.push_back({"cycle", MakeGraph(8, CycleEdges(8), {1, 5}, 0.8), 5});
  kGraph star = MakeGraph(7, {{1, 2}, {2, 3}, {3, 4}, {1, 5}, {5, 6}, {6, 4}, {2, 6}, {7, 3}},
                          {1, 4, 7}, 0.75);
  cases.push_back({"three terminals", star, 2});
  return cases;
}

SamplingProblem Prepared(const kGraph& g, std::uint16_t numb) {
  SamplingProblem problem;
  std::string err;
  EXPECT_TRUE(problem.Prepare(g, StatesOf(g), numb, &err)) << err;
  EXPECT_FALSE(problem.IsExact());
  return problem;
}

// The mean of the replicates is q, whatever the levels: the pilot's, none but the last (plain
// sampling), or ones placed by hand far from where a pilot would put them. A kernel that did
// not leave the conditional law unchanged, or a wrong weight, moves the mean by many standard
// errors.
TEST(SplittingSampler, ReplicatesAreUnbiasedForAnyLevels) {
  const std::vector<std::vector<double>> levelSets = {
      {}, {1.0}, {0.5, 1.0}, {0.1, 0.2, 0.4, 0.7, 0.9, 1.0}};
  for (const SmallCase& c : SmallCases()) {
    const SamplingProblem problem = Prepared(c.graph, c.numb);
    const double q = oracle::Unreliability(c.graph, StatesOf(c.graph), c.numb);
    for (const std::vector<double>& levels : levelSets) {
      SplittingSampler sampler(problem, 7);
      if (levels.empty()) {
        ASSERT_TRUE(sampler.PlaceLevels(256, 2, nullptr));
      } else {
        sampler.SetLevels(levels);
      }
      SplittingSampler::Scratch s = sampler.NewScratch();
      const SampleBlockSums sums = sampler.Block(0, 20000, s);
      const double n = static_cast<double>(sums.count);
      const double se = std::sqrt(sums.m2 / (n - 1) / n);
      EXPECT_LE(std::abs(sums.mean - q), 4.4 * se) << c.name << " with " << sampler.Levels().size()
                                                   << " levels: " << sums.mean << " vs " << q;
    }
  }
}

// Levels so close that nearly every state passes each one: without a cap a replicate's states
// double level after level. A small cap thins them to a uniform choice, weighted up, and the
// mean is still q while no replicate carries more than the cap.
TEST(SplittingSampler, PopulationCapKeepsTheMeanAndBoundsTheStates) {
  std::vector<double> dense;
  for (int k = 1; k <= 40; ++k) dense.push_back(k / 40.0);
  for (const SmallCase& c : SmallCases()) {
    const SamplingProblem problem = Prepared(c.graph, c.numb);
    const double q = oracle::Unreliability(c.graph, StatesOf(c.graph), c.numb);
    SplittingSampler sampler(problem, 11);
    sampler.SetLevels(dense);
    constexpr std::size_t kCap = 4;
    sampler.SetPopulationCap(kCap);
    SplittingSampler::Scratch s = sampler.NewScratch();
    SampleBlockSums sums;
    std::size_t most = 0;
    for (std::uint64_t i = 0; i < 20000; ++i) {
      AddSample(sums, sampler.Replicate(i, s));
      most = std::max(most, s.population.size());
    }
    const double n = static_cast<double>(sums.count);
    const double se = std::sqrt(sums.m2 / (n - 1) / n);
    EXPECT_LE(std::abs(sums.mean - q), 4.4 * se) << c.name << ": " << sums.mean << " vs " << q;
    EXPECT_LE(most, kCap * problem.Drawn().size()) << c.name;
  }
}

// S is the first arrival time at which the event holds: it fails with the vertices arrived
// before S and holds with those arrived by S.
TEST(SplittingSampler, EventTimeIsWhereTheEventStartsToHold) {
  std::mt19937_64 rng(3);
  for (const SmallCase& c : SmallCases()) {
    const SamplingProblem problem = Prepared(c.graph, c.numb);
    const SplittingSampler sampler(problem, 1);
    SplittingSampler::Scratch s = sampler.NewScratch();
    std::vector<std::uint32_t> queue(problem.Size());
    std::vector<std::uint32_t> seen(problem.Size(), 0);
    std::uint32_t stamp = 0;
    std::exponential_distribution<double> time(1.0);
    for (int k = 0; k < 200; ++k) {
      std::vector<double> times(problem.Drawn().size());
      for (double& t : times) t = time(rng);
      const double at = sampler.EventTime(times.data(), s);
      ASSERT_TRUE(std::isfinite(at)) << c.name;
      const auto holdsAt = [&](bool inclusive) {
        std::vector<std::uint8_t> present = problem.FixedPresence();
        for (std::size_t i = 0; i < times.size(); ++i) {
          present[problem.Drawn()[i]] = (inclusive ? times[i] <= at : times[i] < at) ? 1 : 0;
        }
        return problem.Holds(present.data(), queue.data(), seen.data(), ++stamp);
      };
      EXPECT_TRUE(holdsAt(true)) << c.name;
      EXPECT_FALSE(holdsAt(false)) << c.name;
    }
  }
}

// Every way the pilot reports fails for sure with its stated probability: with a cut's
// vertices absent the event fails; with a shortfall's boundary absent, any below - 1 of its
// region present (the rest of the graph present) it fails too.
TEST(SplittingSampler, PilotWaysFailForSureWithTheirProbability) {
  std::mt19937_64 rng(11);
  std::vector<SmallCase> cases = SmallCases();
  cases.push_back({"grid 6x6", MakeGraph(36, GridEdges(6, 6), {8, 29}, 0.9), 12});
  for (const SmallCase& c : cases) {
    const SamplingProblem problem = Prepared(c.graph, c.numb);
    SplittingSampler sampler(problem, 5);
    ASSERT_TRUE(sampler.PlaceLevels(256, 2, nullptr));
    const std::vector<FailureCut> ways = sampler.PilotWays();
    EXPECT_FALSE(ways.empty()) << c.name;
    std::vector<std::uint32_t> queue(problem.Size());
    std::vector<std::uint32_t> seen(problem.Size(), 0);
    std::uint32_t stamp = 0;
    for (const FailureCut& way : ways) {
      double absence = 1;
      for (std::uint32_t v : way.vertices) absence *= 1 - problem.Probability(v);
      EXPECT_NEAR(way.absence, absence, 1e-15 * absence) << c.name;
      EXPECT_LE(way.probability, absence * (1 + 1e-12)) << c.name;
      for (int trial = 0; trial < 8; ++trial) {
        std::vector<std::uint8_t> present(problem.Size(), 1);
        for (std::uint32_t v : way.vertices) present[v] = 0;
        if (!way.region.empty()) {
          std::vector<std::uint32_t> region = way.region;
          std::shuffle(region.begin(), region.end(), rng);
          for (std::size_t i = way.below > 0 ? way.below - 1 : 0; i < region.size(); ++i) {
            present[region[i]] = 0;
          }
        }
        EXPECT_FALSE(problem.Holds(present.data(), queue.data(), seen.data(), ++stamp)) << c.name;
      }
    }
  }
}

FailureCut Way(std::vector<std::uint32_t> vertices, double probability,
               std::vector<std::uint32_t> region = {}) {
  FailureCut c;
  c.vertices = std::move(vertices);
  c.region = std::move(region);
  c.probability = probability;
  c.absence = probability;
  return c;
}

TEST(FailureLowerBound, DisjointWaysCombineOverlappingOnesKeepTheLikelier) {
  struct Case {
    const char* name;
    std::vector<FailureCut> ways;
    double bound;
  };
  const Case cases[] = {
      {"none", {}, 0.0},
      {"one", {Way({1, 2}, 0.01)}, 0.01},
      {"disjoint", {Way({1}, 0.1), Way({2, 3}, 0.2)}, 1 - 0.9 * 0.8},
      {"overlapping: the likelier", {Way({1, 2}, 0.1), Way({2, 3}, 0.3)}, 0.3},
      {"a region overlaps a cut",
       {Way({1}, 0.2, {4, 5}), Way({5}, 0.1), Way({6}, 0.05)},
       1 - 0.8 * 0.95},
      {"far below rounding", {Way({1}, 1e-30), Way({2}, 2e-30)}, 3e-30},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(FailureLowerBound(c.ways), c.bound, 1e-15 * c.bound) << c.name;
  }
}

// Samples that disagree with the certain bound: the interval they give is held at it, moved up
// whole where it lies wholly below, and the flag says so.
TEST(HeldAtBound, TheIntervalNeverLiesBelowTheBound) {
  struct Case {
    const char* name;
    SampledInterval sampled;
    double bound;
    SampledInterval held;
  };
  const Case cases[] = {
      {"above: as it is", {2e-9, 3e-9, 4e-9}, 1e-9, {2e-9, 3e-9, 4e-9, false}},
      {"reaching below: cut at it", {0.5e-9, 2e-9, 3e-9}, 1e-9, {1e-9, 2e-9, 3e-9, false}},
      {"estimate below too: raised", {0.2e-9, 0.8e-9, 3e-9}, 1e-9, {1e-9, 1e-9, 3e-9, false}},
      {"upper end at the bound: not below",
       {0.5e-9, 0.7e-9, 1e-9},
       1e-9,
       {1e-9, 1e-9, 1e-9, false}},
      {"wholly below: moved up, width kept",
       {1e-12, 2e-12, 5e-12},
       1e-9,
       {1e-9, 1e-9, 1e-9 + 4e-12, true}},
      {"no failure seen: a zero interval moved to the bound",
       {0, 0, 0},
       1e-20,
       {1e-20, 1e-20, 1e-20, true}},
      {"wholly below near 1: the upper end stays at 1",
       {0.2, 0.3, 0.6},
       0.7,
       {0.7, 0.7, 1.0, true}},
  };
  for (const Case& c : cases) {
    const SampledInterval held = HeldAtBound(c.sampled, c.bound);
    EXPECT_DOUBLE_EQ(held.low, c.held.low) << c.name;
    EXPECT_DOUBLE_EQ(held.q, c.held.q) << c.name;
    EXPECT_DOUBLE_EQ(held.high, c.held.high) << c.name;
    EXPECT_EQ(held.belowBound, c.held.belowBound) << c.name;
    EXPECT_GE(held.low, c.bound) << c.name;
    EXPECT_LE(held.low, held.q) << c.name;
    EXPECT_LE(held.q, held.high) << c.name;
  }
}

// The redraws before an interval is moved: as many samples again while the upper end lies below
// the bound, three times at most, none once the run is stopped.
TEST(RedrawWhileBelow, DrawsAgainUntilTheSamplesReachTheBoundOrTheLimit) {
  struct Case {
    const char* name;
    std::vector<double> highs;  // the upper end after 0, 1, 2, ... redraws
    bool stopped;
    int redraws;
  };
  const Case cases[] = {
      {"reaches it at once", {2.0}, false, 0},
      {"reaches it after two", {0.1, 0.5, 1.5, 9.0}, false, 2},
      {"never: three and no more", {0.1, 0.2, 0.3, 0.4, 0.5}, false, 3},
      {"stopped", {0.1, 0.2}, true, 0},
  };
  for (const Case& c : cases) {
    int drawn = 0;
    const int redraws = RedrawWhileBelow(
        1.0, 3, [&] { return c.highs.at(static_cast<std::size_t>(drawn)); }, [&] { ++drawn; },
        [&] { return c.stopped; });
    EXPECT_EQ(redraws, c.redraws) << c.name;
    EXPECT_EQ(drawn, c.redraws) << c.name;
  }
}

// The frontier engine's exact evaluation of g's layout.
Evaluation FrontierExact(const kGraph& g, std::uint16_t numb) {
  EngineOptions options;
  options.kind = EngineKind::Frontier;
  const LayoutEvaluator exact(g, numb, options);
  Evaluation truth;
  std::string err;
  EXPECT_TRUE(exact.Evaluate(g.Targets, &truth, &err)) << err;
  return truth;
}

// A pocket holding both terminals and three non-terminals, joined to a 6 x 6 grid through two
// vertices: with those two absent the terminals' piece holds at most three non-terminals, short
// of Numb 10. That way of failing (0.1^2) outweighs every other, and the bound must hold it.
kGraph Pocket(double p) {
  std::vector<Edge> edges = GridEdges(6, 6);  // vertices 1..36
  // Pocket: terminals 37, 38 and non-terminals 39, 40, 41; separator 42, 43.
  const std::vector<Edge> pocket = {{37, 39}, {39, 40}, {40, 38}, {38, 41}, {41, 37},
                                    {39, 42}, {41, 43}, {42, 1},  {43, 2}};
  edges.insert(edges.end(), pocket.begin(), pocket.end());
  return MakeGraph(43, edges, {37, 38}, p);
}

TEST(EstimateBound, TheBoundHoldsTheLikeliestWayAndTheIntervalNeverLiesBelowIt) {
  const kGraph g = Pocket(0.9);
  const Evaluation truth = FrontierExact(g, 10);
  std::string err;
  for (std::uint64_t seed : {0u, 1u, 2u}) {
    for (std::uint64_t samples : {0u, 16u}) {  // a coarse run too: its bound is as certain
      MonteCarloOptions o;
      o.seed = seed;
      o.samples = samples;
      o.threads = 2;
      MonteCarloResult r;
      ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 10, o, &r, &err)) << err;
      EXPECT_GE(r.unreliabilityBound, 0.01 * (1 - 1e-9)) << seed;
      EXPECT_LE(r.unreliabilityBound, truth.unreliability) << seed;
      EXPECT_GE(r.unreliabilityLow, r.unreliabilityBound) << seed;
      EXPECT_GE(r.unreliability, r.unreliabilityBound) << seed;
      EXPECT_GE(r.unreliabilityHigh, r.unreliability) << seed;
    }
  }
}

// A 7 x 7 grid with diagonals at p 0.7: a terminal's piece fails in many ways of like
// probability (its eight neighbours absent, or one of them present and the ring past it absent,
// and so on), whose sets of absent vertices nest and cross, so that the ways' bound holds one of
// them: 1.3% of the exact 1 - R for terminals 17, 25, 33 and 26% for 25 alone. The pieces the
// terminals can be left in are disjoint events and add up: the bound holds a fifth to two
// thirds of it.
std::vector<Edge> DiagonalGrid7() {
  std::vector<Edge> edges = GridEdges(7, 7);
  for (std::uint16_t r = 0; r + 1 < 7; ++r) {
    for (std::uint16_t c = 0; c < 7; ++c) {
      const auto v = static_cast<std::uint16_t>(r * 7 + c + 1);
      if (c + 1 < 7) edges.emplace_back(v, static_cast<std::uint16_t>(v + 8));
      if (c > 0) edges.emplace_back(v, static_cast<std::uint16_t>(v + 6));
    }
  }
  return edges;
}

TEST(EstimateBound, ThePiecesOfADenseGraphBoundItClosely) {
  const std::vector<Edge> edges = DiagonalGrid7();
  struct Case {
    std::vector<std::uint16_t> terms;
    double share;  // of the exact 1 - R the bound holds at least
  };
  for (const Case& c : {Case{{17, 25, 33}, 0.15}, Case{{25}, 0.5}}) {
    const kGraph g = MakeGraphT(49, edges, c.terms, 0.7);
    const Evaluation truth = FrontierExact(g, 10);
    std::string err;
    for (std::uint64_t seed : {1u, 2u}) {
      MonteCarloOptions o;
      o.seed = seed;
      o.samples = 16;
      MonteCarloResult r;
      ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 10, o, &r, &err)) << err;
      EXPECT_LE(r.unreliabilityBound, truth.unreliability) << c.terms.size() << " " << seed;
      EXPECT_GE(r.unreliabilityBound, c.share * truth.unreliability)
          << c.terms.size() << " " << seed;
      EXPECT_GE(r.unreliabilityLow, r.unreliabilityBound) << c.terms.size() << " " << seed;
    }
  }
}

// Sixteen replicates on that grid often come out below the bound: they met none of the rare
// large replicates. A sure estimate then draws as many again (once or more), and only then; an
// estimate that was not below is the same bits either way.
TEST(EstimateBound, SureEstimatesBelowTheBoundAreDrawnAgain) {
  const kGraph g = MakeGraphT(49, DiagonalGrid7(), {17, 25, 33}, 0.7);
  int held = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    MonteCarloOptions o;
    o.seed = seed;
    o.samples = 16;
    MonteCarloResult coarse;
    MonteCarloResult sure;
    std::string err;
    ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 10, o, &coarse, &err)) << err;
    o.sure = true;
    ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 10, o, &sure, &err)) << err;
    if (coarse.unreliability <= coarse.unreliabilityBound * (1 + 1e-9)) {  // held at it
      ++held;
      EXPECT_GT(sure.samples, coarse.samples) << seed;
    } else {
      EXPECT_EQ(sure.samples, coarse.samples) << seed;
      EXPECT_EQ(sure.unreliability, coarse.unreliability) << seed;
    }
  }
  EXPECT_GT(held, 0) << "no seed came out below the bound";
}

// Two replicates are too few to meet the failures of the bound's likeliest ways on some seeds:
// their interval, narrow and wholly below the bound, tells nothing of the rest, so plain samples
// take over, and the interval they give, the bound's ways summed exactly, holds the truth. The
// flag says it happened.
TEST(EstimateBound, SamplesBelowTheBoundGiveWayToPlainSamples) {
  const kGraph g = MakeGraph(36, GridEdges(6, 6), {8, 29}, 0.99);
  const Evaluation truth = FrontierExact(g, 10);
  std::string err;
  int below = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    MonteCarloOptions o;
    o.seed = seed;
    o.samples = 2;
    MonteCarloResult r;
    ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 10, o, &r, &err)) << err;
    EXPECT_GE(r.unreliabilityLow, r.unreliabilityBound) << seed;
    EXPECT_GE(r.unreliability, r.unreliabilityLow) << seed;
    EXPECT_GE(r.unreliabilityHigh, r.unreliability) << seed;
    if (!r.belowBound) continue;
    ++below;
    EXPECT_LE(r.unreliabilityLow, truth.unreliability) << seed;
    EXPECT_GE(r.unreliabilityHigh, truth.unreliability) << seed;
  }
  EXPECT_GT(below, 0) << "no seed met the samples that fall below the bound";
}

// Same seed, same bits, on any number of threads; another seed, other draws.
TEST(EstimateSplitting, SameSeedSameBitsOnAnyThreadCount) {
  const kGraph g = MakeGraph(49, GridEdges(7, 7), {9, 41}, 0.95);
  MonteCarloOptions o;
  o.samples = 100;  // not a multiple of the block size
  o.seed = 42;
  std::string err;
  MonteCarloResult one;
  ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 20, o, &one, &err)) << err;
  EXPECT_EQ(one.samples, 100u);
  EXPECT_GT(one.failures, 0u);
  for (int threads : {2, 3, 8}) {
    o.threads = threads;
    MonteCarloResult r;
    ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 20, o, &r, &err)) << err;
    EXPECT_EQ(r.unreliability, one.unreliability) << threads;
    EXPECT_EQ(r.unreliabilityLow, one.unreliabilityLow) << threads;
    EXPECT_EQ(r.unreliabilityHigh, one.unreliabilityHigh) << threads;
    EXPECT_EQ(r.unreliabilityBound, one.unreliabilityBound) << threads;
  }
  o.seed = 43;
  MonteCarloResult other;
  ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 20, o, &other, &err)) << err;
  EXPECT_NE(other.unreliability, one.unreliability);
}

// Where the samples meet no failure the estimate is not a bare zero: plain samples of a
// reliable piece give an upper end above 0, and the bound lifts the value and lower end.
TEST(EstimateSplitting, NoFailureSeenIsNoZeroWidthZero) {
  const kGraph g = MakeGraph(49, GridEdges(7, 7), {9, 41}, 0.99);
  for (SamplingMethod method : {SamplingMethod::Plain, SamplingMethod::Splitting}) {
    MonteCarloOptions o;
    o.samples = 3;
    o.method = method;
    MonteCarloResult r;
    std::string err;
    ASSERT_TRUE(EstimateReliability(g, StatesOf(g), 5, o, &r, &err)) << err;
    EXPECT_GT(r.unreliabilityHigh, r.unreliabilityLow);
    EXPECT_GT(r.unreliability, 0.0);
    EXPECT_GT(r.unreliabilityBound, 0.0);
    EXPECT_GE(r.unreliabilityLow, r.unreliabilityBound);
  }
}

// The splitting interval holds the exact 1 - R in about 95% of runs on pieces too large for
// the strata (7 x 7 grids and 45-vertex unit-disk graphs, p 0.9 and 0.95, Numb from 5 to 25).
// A correct interval fails this by chance about once in 10^4 runs of it: 20 misses of 160 lie
// 4.3 standard deviations above the expected 8. No bias either: the mean relative error stays
// within 4.4 standard errors.
TEST(SplittingCoverage, IntervalHoldsTheExactValueInAbout95PercentOfRuns) {
  std::mt19937_64 rng(17);
  struct Case {
    kGraph graph;
    std::uint16_t numb;
    double exact;
  };
  std::vector<Case> cases;
  const std::uint16_t numbs[] = {5, 15, 25};
  for (int k = 0; static_cast<int>(cases.size()) < 8 && k < 100; ++k) {
    const bool grid = k % 2 == 0;
    const auto n = static_cast<std::uint16_t>(grid ? 49 : 45);
    const std::vector<Edge> edges = grid ? GridEdges(7, 7) : testing::UnitDiskEdges(n, 0.25, rng);
    const auto a = static_cast<std::uint16_t>(1 + rng() % n);
    const auto b = static_cast<std::uint16_t>(1 + (a + rng() % (n - 1)) % n);
    Case c{MakeGraph(n, edges, {a, b}, k % 4 < 2 ? 0.9 : 0.95), numbs[k % 3], 0};
    SamplingProblem problem;
    if (!problem.Prepare(c.graph, StatesOf(c.graph), c.numb, nullptr) || problem.IsExact() ||
        problem.Drawn().size() <= 32) {
      continue;
    }
    const Evaluation truth = FrontierExact(c.graph, c.numb);
    if (truth.unreliability > 1e-3) continue;  // not rare: plain samples
    c.exact = truth.unreliability;
    cases.push_back(std::move(c));
  }
  ASSERT_EQ(cases.size(), 8u);
  int runs = 0;
  int misses = 0;
  double errorSum = 0;     // sum of (estimate - exact) / exact
  double varianceSum = 0;  // sum of squared relative standard errors
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
      MonteCarloOptions o;
      o.samples = 1000;
      o.seed = 100 * i + seed;
      o.threads = 2;
      MonteCarloResult r;
      std::string err;
      ASSERT_TRUE(
          EstimateReliability(cases[i].graph, StatesOf(cases[i].graph), cases[i].numb, o, &r, &err))
          << err;
      ++runs;
      if (!(r.unreliabilityLow <= cases[i].exact && cases[i].exact <= r.unreliabilityHigh)) {
        ++misses;
      }
      errorSum += (r.unreliability - cases[i].exact) / cases[i].exact;
      const double se = (r.unreliabilityHigh - r.unreliabilityLow) / (2 * kZ95) / cases[i].exact;
      varianceSum += se * se;
    }
  }
  EXPECT_LE(misses, 20) << "intervals too narrow: " << misses << " misses in " << runs;
  EXPECT_LE(std::abs(errorSum) / std::sqrt(varianceSum), 4.4);
}

}  // namespace
}  // namespace termplace
