// Times the layout evaluator on one generated graph under each engine choice, where Auto's
// choice is hard: orders 15-23 wide, on dense random graphs (the factoring may finish quickly)
// and on sparse unit-disk graphs (it does not).
//   grey_zone rnd|ud N DENSITY_OR_RADIUS SEED KINDS
// KINDS is a string of a (auto), f (factoring), r (frontier); terminals 1, N/2, N; Numb 5;
// p 0.9. Prints preparation and evaluation wall times, the engine that answered and the value.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "reliability/engine.h"
#include "test_graphs.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace termplace;
  if (argc != 6) {
    std::fprintf(stderr, "usage: grey_zone rnd|ud N DENSITY_OR_RADIUS SEED KINDS\n");
    return 2;
  }
  const int n = std::atoi(argv[2]);
  const double density = std::atof(argv[3]);
  const int seed = std::atoi(argv[4]);
  if (n < 3 || n > 2000) {
    std::fprintf(stderr, "N must be 3..2000\n");
    return 2;
  }
  std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
  std::vector<testing::Edge> edges;
  if (std::strcmp(argv[1], "ud") == 0) {
    edges = testing::UnitDiskEdges(static_cast<std::uint16_t>(n), density, rng);
  } else {
    std::bernoulli_distribution edge(density);
    for (int a = 1; a <= n; ++a) {
      for (int b = a + 1; b <= n; ++b) {
        if (edge(rng)) edges.emplace_back(a, b);
      }
    }
  }
  const kGraph g = testing::MakeGraphT(static_cast<std::uint16_t>(n), edges, {}, 0.9);
  massiv layout(static_cast<std::size_t>(n) + 1, 0);
  layout[1] = layout[static_cast<std::size_t>(n / 2)] = layout[static_cast<std::size_t>(n)] = 1;
  for (const char* k = argv[5]; *k != '\0'; ++k) {
    EngineOptions options;
    options.kind = *k == 'a'   ? EngineKind::Auto
                   : *k == 'f' ? EngineKind::Factoring
                               : EngineKind::Frontier;
    const double start = Now();
    const LayoutEvaluator evaluator(g, 5, options);
    const double prepared = Now();
    Evaluation e;
    std::string err;
    const bool ok = evaluator.Evaluate(layout, &e, &err);
    const double done = Now();
    std::printf("%s n=%d %.2f seed=%d %s: prepare %.3f s, evaluate %.4f s, %s%s width %d, %.15g\n",
                argv[1], n, density, seed, EngineName(options.kind), prepared - start,
                done - prepared, ok ? "" : "refused, ", EngineName(e.engine), e.frontierWidth,
                e.value);
  }
  return 0;
}
