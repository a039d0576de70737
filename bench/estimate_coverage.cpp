// Coverage of the sampled estimate where the truth is known: graphs of 60 to 200 vertices whose
// vertex order is narrow enough for the frontier engine, p 0.9 to 0.99, 1 - R spread over the
// decades from 1e-3 to 1e-30. Each instance is estimated once (the Monte Carlo engine, as auto
// and mc use it) and compared with the frontier engine's exact 1 - R: whether the 95% interval
// holds it, by what factor the estimate misses it, and whether the certain bound stays below it.
// Usage: estimate_coverage [INSTANCES=100] [REL_ERROR=0.1] [THREADS=4] [SEED=1] [RUNS=1]
//        [SKIP=0] [ONLY=INSTANCES]
// Prints one line per estimate, then the totals. RUNS estimates each instance from as many
// seeds (the spread of one instance's estimates), SKIP leaves out the first instances, ONLY
// estimates no more than that many after them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "reliability/engine.h"
#include "test_graphs.h"

namespace {

using termplace::kGraph;
using termplace::massiv;
using termplace::testing::Edge;

// Graphs with a narrow order: grid strips of 3 to 6 rows with some diagonals, and unit-disk
// graphs in a strip one unit high.
std::vector<Edge> StripEdges(std::uint16_t rows, std::uint16_t cols, std::mt19937_64& rng) {
  std::vector<Edge> edges = termplace::testing::GridEdges(rows, cols);
  std::bernoulli_distribution diagonal(0.3);
  for (std::uint16_t r = 0; r + 1 < rows; ++r) {
    for (std::uint16_t c = 0; c + 1 < cols; ++c) {
      if (!diagonal(rng)) continue;
      const auto a = static_cast<std::uint16_t>(r * cols + c + 1);
      edges.emplace_back(a, static_cast<std::uint16_t>(a + cols + 1));
    }
  }
  return edges;
}

std::vector<Edge> DiskStripEdges(std::uint16_t n, double length, double radius,
                                 std::mt19937_64& rng) {
  std::uniform_real_distribution<double> along(0, length);
  std::uniform_real_distribution<double> across(0, 1);
  std::vector<std::pair<double, double>> at(n);
  for (auto& p : at) p = {along(rng), across(rng)};
  std::vector<Edge> edges;
  for (std::uint16_t a = 0; a < n; ++a) {
    for (std::uint16_t b = a + 1; b < n; ++b) {
      const double dx = at[a].first - at[b].first;
      const double dy = at[a].second - at[b].second;
      if (dx * dx + dy * dy <= radius * radius) {
        edges.emplace_back(static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(b + 1));
      }
    }
  }
  return edges;
}

struct Outcome {
  bool covered = false;
  double miss = 1;  // estimate over exact or its inverse, at least 1
  bool boundAbove = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const double relError = argc > 2 ? std::atof(argv[2]) : 0.1;
  const int threads = argc > 3 ? std::atoi(argv[3]) : 4;
  const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  const int runs = argc > 5 ? std::atoi(argv[5]) : 1;
  const int skip = argc > 6 ? std::atoi(argv[6]) : 0;
  const int only = argc > 7 ? std::atoi(argv[7]) : count;
  int instances = 0;
  std::mt19937_64 rng(seed);
  const double ps[] = {0.9, 0.95, 0.97, 0.99};
  // Nine bins of three decades each, from 1e-3 down to 1e-30, filled evenly.
  constexpr int kBins = 9;
  std::vector<int> filled(kBins, 0);
  const int perBin = (count + kBins - 1) / kBins;
  std::vector<Outcome> outcomes;
  int tried = 0;
  std::printf("%-30s %4s %5s %2s %4s %12s %12s %12s %12s %12s %s %7s %9s %8s\n", "instance", "n",
              "p", "T", "Numb", "exact", "estimate", "low", "high", "bound", "cover", "miss",
              "samples", "seconds");
  while (instances < std::min(count, skip + only) && tried < 200 * count) {
    ++tried;
    // Grid strips, sparse disk strips (about 9 vertices per unit of length) and dense ones (14
    // to 20, p 0.99 and a small Numb), whose terminals are sealed off only by many absences.
    const int family = static_cast<int>(rng() % 3);
    std::uint16_t n = 0;
    std::vector<Edge> edges;
    std::string name;
    double p = ps[rng() % 4];
    std::uint16_t numbCap = 0;
    if (family > 0) {
      n = static_cast<std::uint16_t>(60 + rng() % 141);
      const double perLength = family == 1 ? 9.0 : 14.0 + static_cast<double>(rng() % 7);
      const double radius = 0.45 + 0.05 * static_cast<double>(rng() % 4);
      edges = DiskStripEdges(n, n / perLength, radius, rng);
      name = std::string(family == 1 ? "disk-strip" : "dense-strip") + " r" +
             std::to_string(radius).substr(0, 4) + " d" + std::to_string(perLength).substr(0, 2);
      if (family == 2) {
        p = 0.99;
        numbCap = 10;
      }
    } else {
      const auto rows = static_cast<std::uint16_t>(3 + rng() % 4);
      const auto cols = static_cast<std::uint16_t>((60 + rng() % 141) / rows);
      n = static_cast<std::uint16_t>(rows * cols);
      edges = StripEdges(rows, cols, rng);
      name = "strip " + std::to_string(rows) + "x" + std::to_string(cols);
    }
    const int terms = 2 + static_cast<int>(rng() % 3);
    std::vector<std::uint16_t> terminals;
    while (static_cast<int>(terminals.size()) < terms) {
      const auto t = static_cast<std::uint16_t>(1 + rng() % n);
      if (std::find(terminals.begin(), terminals.end(), t) == terminals.end()) {
        terminals.push_back(t);
      }
    }
    const auto numb = static_cast<std::uint16_t>(1 + rng() % (numbCap > 0 ? numbCap : n / 2));
    const kGraph graph = termplace::testing::MakeGraphT(n, edges, terminals, p);
    const massiv layout = graph.Targets;

    termplace::EngineOptions exactOptions;
    exactOptions.kind = termplace::EngineKind::Frontier;
    exactOptions.frontierBudgetBytes = std::size_t{3} << 30;
    const termplace::LayoutEvaluator exact(graph, numb, exactOptions);
    termplace::Evaluation truth;
    std::string err;
    if (!exact.Evaluate(layout, &truth, &err)) continue;  // too wide: another graph
    const double q = truth.unreliability;
    if (!(q <= 1e-3 && q >= 1e-30)) continue;
    const int bin = std::min(kBins - 1, static_cast<int>(-std::log10(q) - 3) / 3);
    if (filled[bin] >= perBin) continue;
    ++filled[bin];

    if (instances++ < skip) continue;
    for (int run = 0; run < runs; ++run) {
      termplace::EngineOptions mcOptions;
      mcOptions.kind = termplace::EngineKind::MonteCarlo;
      mcOptions.relError = relError;
      mcOptions.threads = threads;
      mcOptions.seed = outcomes.size() + static_cast<std::uint64_t>(skip * runs);
      const termplace::LayoutEvaluator mc(graph, numb, mcOptions);
      termplace::Evaluation e;
      const auto start = std::chrono::steady_clock::now();
      if (!mc.Evaluate(layout, &e, &err)) {
        std::fprintf(stderr, "estimate refused: %s\n", err.c_str());
        return 2;
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      Outcome o;
      o.covered = e.unreliabilityLow <= q && q <= e.unreliabilityHigh;
      o.miss = e.unreliability > 0 ? std::max(e.unreliability / q, q / e.unreliability) : INFINITY;
      o.boundAbove = e.unreliabilityBound > q;
      outcomes.push_back(o);
      std::printf(
          "%-30s %4u %5.2f %2d %4u %12.4e %12.4e %12.4e %12.4e %12.4e %5s %7.3f %9llu %8.2f\n",
          name.c_str(), n, p, terms, numb, q, e.unreliability, e.unreliabilityLow,
          e.unreliabilityHigh, e.unreliabilityBound, o.covered ? "yes" : "NO", o.miss,
          static_cast<unsigned long long>(e.samples), seconds);
      std::fflush(stdout);
    }
  }
  int covered = 0;
  int boundAbove = 0;
  double worst = 1;
  for (const Outcome& o : outcomes) {
    covered += o.covered ? 1 : 0;
    boundAbove += o.boundAbove ? 1 : 0;
    worst = std::max(worst, o.miss);
  }
  std::printf("instances: %zu\ncovered: %d\nworst miss factor: %.3f\nbound above exact: %d\n",
              outcomes.size(), covered, worst, boundAbove);
  return 0;
}
