// Sampled estimates side by side: the cut mixture against plain sampling on one layout, each given
// the same wall-clock time. For each method the sample count doubles until one run takes at least
// the given seconds; that run's estimate of Q = 1 - R, its 95% half-width relative to Q, and its
// samples per second are printed, then the samples plain sampling would need for the mixture's
// half-width.
// Usage: mc_compare FILE P NUMB T1,T2,... [SECONDS=10] [THREADS=2] [SEED=1]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "input/graph_file.h"
#include "reliability/sampling/monte_carlo.h"

namespace {

struct Run {
  termplace::MonteCarloResult r;
  double seconds = 0;
};

Run Timed(const termplace::kGraph& g, const termplace::massiv2& S, std::uint16_t numb,
          termplace::MonteCarloOptions o, double seconds) {
  Run run;
  for (o.samples = 4096;; o.samples *= 2) {
    const auto start = std::chrono::steady_clock::now();
    std::string err;
    if (!termplace::EstimateReliability(g, S, numb, o, &run.r, &err)) {
      std::fprintf(stderr, "refused: %s\n", err.c_str());
      std::exit(2);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.seconds >= seconds || run.r.exact) return run;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: mc_compare FILE P NUMB T1,T2,... [SECONDS] [THREADS] [SEED]\n");
    return 2;
  }
  const double p = std::strtod(argv[2], nullptr);
  const auto numb = static_cast<std::uint16_t>(std::strtol(argv[3], nullptr, 10));
  const double seconds = argc > 5 ? std::strtod(argv[5], nullptr) : 10.0;
  const int threads = argc > 6 ? static_cast<int>(std::strtol(argv[6], nullptr, 10)) : 2;
  const std::uint64_t seed = argc > 7 ? std::strtoull(argv[7], nullptr, 10) : 1;

  termplace::Graph graph;
  std::string err;
  if (!termplace::LoadGraphFile(argv[1], p, &graph, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 2;
  }
  termplace::kGraph g{graph.KAO, graph.FO, graph.PArray, termplace::massiv(graph.KAO.size(), 0)};
  std::stringstream list(argv[4]);
  for (std::string item; std::getline(list, item, ',');) g.Targets.at(std::stoul(item)) = 1;
  termplace::massiv2 S(g.KAO.size() + 1, 0.0);
  for (std::size_t v = 1; v < g.KAO.size(); ++v) S[v] = g.Targets[v] == 1 ? 1.0 : p;

  double widths[2] = {0, 0};
  double samples[2] = {0, 0};
  double qs[2] = {0, 0};
  const char* names[2] = {"cut mixture", "plain"};
  for (int m = 0; m < 2; ++m) {
    termplace::MonteCarloOptions o;
    o.threads = threads;
    o.seed = seed;
    o.method = m == 0 ? termplace::SamplingMethod::CutMixture : termplace::SamplingMethod::Plain;
    const Run run = Timed(g, S, numb, o, seconds);
    const double q = 1 - run.r.value;
    const double half = std::max(run.r.value - run.r.low, run.r.high - run.r.value);
    widths[m] = half;
    qs[m] = q;
    samples[m] = static_cast<double>(run.r.samples);
    std::printf("%-12s Q=%.4g  95%% half-width %.3g (%.3g of Q)  samples %llu  failures %llu  "
                "%.2f s  %.3g samples/s\n",
                names[m], q, half, q > 0 ? half / q : 0.0,
                static_cast<unsigned long long>(run.r.samples),
                static_cast<unsigned long long>(run.r.failures), run.seconds,
                static_cast<double>(run.r.samples) / run.seconds);
  }
  // Plain sampling's variance per sample is Q (1 - Q): the samples it needs for the mixture's
  // half-width h are z^2 Q (1 - Q) / h^2, with Q from the mixture.
  if (widths[0] > 0 && qs[0] > 0) {
    const double z = 1.959963984540054;
    const double plainNeeded = z * z * qs[0] * (1 - qs[0]) / (widths[0] * widths[0]);
    std::printf("plain sampling needs %.3g samples for the mixture's half-width: %.3g times the "
                "mixture's %.3g\n",
                plainNeeded, plainNeeded / samples[0], samples[0]);
  }
  return 0;
}
