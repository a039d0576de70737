// The wide coverage check of the sampled estimate: on many instances whose exact value is known
// (5 x 5 grids and 24-vertex unit-disk graphs at p 0.8 to 0.95, one to three terminals, Numb
// from 1 up to near the piece size), many seeded runs each; prints each instance's miss rate of
// the 95% interval, its exact Q = 1 - R and the mean relative half-width, then the totals.
// An honest interval misses about 5% on every instance; a rate far above it (by the binomial
// spread of `seeds` runs) marks a failure mode the estimate does not see.
// Usage: mc_coverage [INSTANCES=48] [SEEDS=50] [SAMPLES=2000] [METHOD=mixture|plain|shared]
//        [SIDE=5]
// METHOD shared is the mixture with the cut searches an instance's runs share, as the layouts of
// a search share them.
// SIDE sets the grids' side and the unit-disk graphs' size (SIDE^2 - 1 vertices, radius scaled
// to keep the mean degree).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reliability/engine.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/failure_cuts.h"
#include "reliability/sampling/monte_carlo.h"
#include "test_graphs.h"

namespace {

using termplace::kGraph;
using termplace::massiv2;

struct Instance {
  std::string name;
  kGraph graph;
  std::uint16_t numb = 0;
  double exact = 0;
};

double Exact(const kGraph& g, std::uint16_t numb) {
  termplace::EngineOptions o;
  o.kind = termplace::EngineKind::Auto;
  termplace::LayoutEvaluator eval(g, numb, o);
  termplace::Evaluation e;
  std::string err;
  if (!eval.Evaluate(g.Targets, &e, &err)) {
    std::fprintf(stderr, "exact evaluation refused: %s\n", err.c_str());
    std::exit(2);
  }
  return e.value;
}

// Instances that need sampling, alternating grid and unit disk, p cycling 0.8, 0.9, 0.95, and
// Numb spread from 1 to a few below the number of non-terminals.
std::vector<Instance> Instances(int count, int side) {
  std::mt19937_64 rng(2024);
  const double ps[] = {0.8, 0.9, 0.95};
  std::vector<Instance> out;
  for (int k = 0; static_cast<int>(out.size()) < count && k < 100 * count; ++k) {
    const bool grid = k % 2 == 0;
    const double p = ps[(k / 2) % 3];
    const auto n = static_cast<std::uint16_t>(grid ? side * side : side * side - 1);
    const auto s = static_cast<std::uint16_t>(side);
    const auto edges = grid ? termplace::testing::GridEdges(s, s)
                            : termplace::testing::UnitDiskEdges(n, 0.32 * 5 / side, rng);
    const int terms = 1 + static_cast<int>(rng() % 3);
    std::vector<std::uint16_t> terminals;
    while (static_cast<int>(terminals.size()) < terms) {
      const auto t = static_cast<std::uint16_t>(1 + rng() % n);
      if (std::find(terminals.begin(), terminals.end(), t) == terminals.end()) {
        terminals.push_back(t);
      }
    }
    const int others = n - terms;
    const int numbs[] = {1, others / 4, others * 2 / 5, others / 2, others - 6, others - 3};
    Instance inst;
    inst.numb = static_cast<std::uint16_t>(std::max(1, numbs[rng() % 6]));
    inst.graph = termplace::testing::MakeGraphT(n, edges, terminals, p);
    termplace::SamplingProblem problem;
    if (!problem.Prepare(inst.graph, termplace::testing::StatesOf(inst.graph), inst.numb,
                         nullptr) ||
        problem.IsExact()) {
      continue;
    }
    inst.exact = Exact(inst.graph, inst.numb);
    char name[96];
    std::snprintf(name, sizeof name, "%s%d p%.2f T%d Numb%d piece%u", grid ? "grid" : "disk", n, p,
                  terms, inst.numb, problem.Size());
    inst.name = name;
    out.push_back(std::move(inst));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 48;
  const int seeds = argc > 2 ? std::atoi(argv[2]) : 50;
  const std::uint64_t samples = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000;
  const bool plain = argc > 4 && std::strcmp(argv[4], "plain") == 0;
  const bool shared = argc > 4 && std::strcmp(argv[4], "shared") == 0;
  const int side = argc > 5 ? std::atoi(argv[5]) : 5;

  const std::vector<Instance> instances = Instances(count, side);
  int runs = 0;
  int misses = 0;
  int badInstances = 0;
  double errorSum = 0;
  double varianceSum = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Instance& inst = instances[i];
    const massiv2 S = termplace::testing::StatesOf(inst.graph);
    const termplace::CutSearchCache cache(inst.graph, {});
    int miss = 0;
    double relHalf = 0;
    double instanceError = 0;
    double instanceVariance = 0;
    for (int s = 0; s < seeds; ++s) {
      termplace::MonteCarloOptions o;
      o.samples = samples;
      o.seed = 7919 * i + static_cast<std::uint64_t>(s);
      o.method = plain ? termplace::SamplingMethod::Plain : termplace::SamplingMethod::CutMixture;
      o.cache = shared ? &cache : nullptr;
      termplace::MonteCarloResult r;
      std::string err;
      if (!termplace::EstimateReliability(inst.graph, S, inst.numb, o, &r, &err)) {
        std::fprintf(stderr, "refused: %s\n", err.c_str());
        return 2;
      }
      if (!(r.low <= inst.exact && inst.exact <= r.high)) ++miss;
      relHalf += (r.high - r.low) / 2 / std::max(1e-300, 1 - inst.exact);
      instanceError += r.value - inst.exact;
      instanceVariance += r.stdError * r.stdError;
    }
    runs += seeds;
    misses += miss;
    errorSum += instanceError;
    varianceSum += instanceVariance;
    // Above 5% by more than 3.3 binomial standard deviations (one-sided 5e-4).
    const double limit = 0.05 * seeds + 3.3 * std::sqrt(0.05 * 0.95 * seeds);
    const bool bad = miss > limit;
    badInstances += bad ? 1 : 0;
    std::printf("%-3zu %-38s Q=%-10.3g miss %5.1f%%  half-width %.3g of Q  bias z %5.2f%s\n", i,
                inst.name.c_str(), 1 - inst.exact, 100.0 * miss / seeds, relHalf / seeds,
                instanceVariance > 0 ? instanceError / std::sqrt(instanceVariance) : 0.0,
                bad ? "  <-- too narrow" : "");
  }
  std::printf("total: %d misses in %d runs (%.2f%%), %d of %zu instances too narrow, "
              "bias z %.2f\n",
              misses, runs, 100.0 * misses / runs, badInstances, instances.size(),
              varianceSum > 0 ? errorSum / std::sqrt(varianceSum) : 0.0);
  return 0;
}
