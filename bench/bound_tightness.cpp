// How tight the certified lower bounds on 1 - R are, and what one costs: on a graph file, for
// random layouts and for the compact and spread layouts of every anchor (the good ones, where
// pruning is decided), the ratio bound / exact 1 - R of the most likely single failure set and
// of the combined bound, and the time per bound of each.
//
//   bound_tightness FILE PROB NUMB TERMS [RANDOM_LAYOUTS] [SEED]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "input/graph_file.h"
#include "reliability/bounds/failure_bounds.h"
#include "reliability/engine.h"
#include "search/local_search.h"

namespace {

using termplace::massiv;

// Sorts its own copy, so the caller's order survives, and picks an element without interpolating:
// the rank is rounded down. With 40 values and q 0.25, 0.25 * 39 = 9.75 gives index 9, the tenth
// smallest. An empty list gives 0, so a row with no usable layouts prints zeros.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Turns the 0/1 layout into ascending vertex numbers. Vertices count from 1, so slot 0 is passed
// over.
std::vector<std::uint16_t> TerminalsOf(const massiv& layout) {
  std::vector<std::uint16_t> terms;
  for (std::size_t v = 1; v < layout.size(); ++v) {
    if (layout[v] == 1) terms.push_back(static_cast<std::uint16_t>(v));
  }
  return terms;
}

void Report(const char* name, const termplace::LayoutEvaluator& evaluator,
            const termplace::FailureBounds& bounds, const std::vector<massiv>& layouts) {
  auto scratch = bounds.MakeScratch();
  std::vector<double> single, combined, singleUs, combinedUs;
  for (const massiv& layout : layouts) {
    termplace::Evaluation e;
    std::string err;
    // The ratios need an exact, nonzero denominator, so layouts that fail, are only estimated or
    // have 1 - R of 0 drop out. The printed count can therefore be smaller than the number of
    // layouts passed in.
    if (!evaluator.Evaluate(layout, &e, &err) || e.estimated || e.unreliability <= 0) continue;
    const std::vector<std::uint16_t> terms = TerminalsOf(layout);
    using Clock = std::chrono::steady_clock;
    // The terminal list is built before the clock starts, so the times cover the two Bound calls
    // alone. Both calls share one scratch, which is also reused from layout to layout.
    auto t0 = Clock::now();
    const double one = bounds.Bound(terms, *scratch, true).q;
    auto t1 = Clock::now();
    const double all = bounds.Bound(terms, *scratch, false).q;
    auto t2 = Clock::now();
    // The relative slack of 1e-12 lets rounding pass when a bound meets the exact value. Anything
    // beyond it ends the whole program with status 1, before this group's summary is printed.
    if (one > e.unreliability * (1 + 1e-12) || all > e.unreliability * (1 + 1e-12)) {
      std::printf("BOUND ABOVE THE EXACT VALUE: %g %g > %g\n", one, all, e.unreliability);
      std::exit(1);
    }
    single.push_back(one / e.unreliability);
    combined.push_back(all / e.unreliability);
    singleUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    combinedUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  std::printf("%-16s %5zu layouts | bound / exact 1 - R, quartiles: one set %.3f %.3f %.3f, "
              "combined %.3f %.3f %.3f | us a bound (median): one set %.1f, combined %.1f\n",
              name, single.size(), Quantile(single, 0.25), Quantile(single, 0.5),
              Quantile(single, 0.75), Quantile(combined, 0.25), Quantile(combined, 0.5),
              Quantile(combined, 0.75), Quantile(singleUs, 0.5), Quantile(combinedUs, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bound_tightness FILE PROB NUMB TERMS [RANDOM_LAYOUTS] [SEED]\n");
    return 2;
  }
  termplace::Graph loaded;
  std::string err;
  if (!termplace::LoadGraphFile(argv[1], std::atof(argv[2]), &loaded, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 2;
  }
  // The targets stay empty here because every layout is handed to Evaluate or Bound separately.
  termplace::kGraph graph{loaded.KAO, loaded.FO, loaded.PArray, {}};
  const auto numb = static_cast<std::uint16_t>(std::atoi(argv[3]));
  const auto terms = static_cast<std::uint16_t>(std::atoi(argv[4]));
  const int randomLayouts = argc > 5 ? std::atoi(argv[5]) : 40;
  std::mt19937_64 rng(argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1);
  // KAO holds one entry more than there are vertices.
  const std::size_t n = graph.KAO.size() - 1;
  const termplace::LayoutEvaluator evaluator(graph, numb,
                                             termplace::EngineOptions{termplace::EngineKind::Auto});
  const termplace::FailureBounds bounds(graph, numb);

  std::vector<massiv> random;
  for (int i = 0; i < randomLayouts; ++i) {
    massiv layout(n + 1, 0);
    // The counter advances only when a free vertex is drawn, so repeats are redrawn and each
    // layout gets exactly terms distinct terminals. This needs terms to be no more than n.
    for (std::uint16_t placed = 0; placed < terms;) {
      const std::size_t v = 1 + rng() % n;
      if (layout[v] == 0) {
        layout[v] = 1;
        ++placed;
      }
    }
    random.push_back(layout);
  }
  std::vector<massiv> grown;
  for (std::size_t a = 1; a <= n; ++a) {
    grown.push_back(
        termplace::CompactLayout(graph.KAO, graph.FO, static_cast<std::uint16_t>(a), terms));
    grown.push_back(
        termplace::SpreadLayout(graph.KAO, graph.FO, static_cast<std::uint16_t>(a), terms));
  }
  // Different anchors can grow the same layout, which would then weigh more than once in the
  // quartiles. Sorting comes first because unique drops only neighbouring duplicates.
  std::sort(grown.begin(), grown.end());
  grown.erase(std::unique(grown.begin(), grown.end()), grown.end());
  Report("random", evaluator, bounds, random);
  Report("compact/spread", evaluator, bounds, grown);
  return 0;
}
