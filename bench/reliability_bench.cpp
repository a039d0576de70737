// The production engine side by side with the step-by-step transcription.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "input/graph_file.h"
#include "reference_reliability.h"
#include "reliability/engine.h"
#include "reliability/frontier/frontier_engine.h"
#include "reliability/layout_evaluation.h"
#include "reliability/network/prepared_graph.h"
#include "reliability/wsn_reliability.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::GridEdges;
using testing::MakeGraph;
using testing::PathEdges;
using testing::StatesOf;

template <class Eval>
void RunOne(benchmark::State& state, const kGraph& g, std::uint16_t numb, Eval eval) {
  const massiv2 S0 = StatesOf(g);
  double value = 0;
  for (auto _ : state) {
    massiv2 S = S0;
    value = eval(g, S, numb);
    benchmark::DoNotOptimize(value);
  }
  state.counters["value"] = value;
}

const kGraph& Grid7x4() {
  static const kGraph g = MakeGraph(28, GridEdges(7, 4), {1, 28}, 0.9);
  return g;
}
const kGraph& Grid5x6() {
  static const kGraph g = MakeGraph(30, GridEdges(5, 6), {1, 30}, 0.9);
  return g;
}

// The 7 x 4 grid among 40 vertices that stand alone: past 64 vertices the engine searches lists
// instead of word masks.
const kGraph& Grid7x4Padded() {
  static const kGraph g = MakeGraph(68, GridEdges(7, 4), {1, 28}, 0.9);
  return g;
}

// A 9 x 8 grid (72 vertices) with terminals 1 and 10 (diagonal neighbours), Numb 12.
const kGraph& Grid9x8() {
  static const kGraph g = MakeGraph(72, GridEdges(9, 8), {1, 10}, 0.9);
  return g;
}

void BM_Grid7x4_Transcription(benchmark::State& s) {
  RunOne(s, Grid7x4(), 10, reference::WSNReliability);
}
void BM_Grid7x4_Engine(benchmark::State& s) { RunOne(s, Grid7x4(), 10, WSNReliability); }
void BM_Grid5x6_Transcription(benchmark::State& s) {
  RunOne(s, Grid5x6(), 10, reference::WSNReliability);
}
void BM_Grid5x6_Engine(benchmark::State& s) { RunOne(s, Grid5x6(), 10, WSNReliability); }

void BM_Grid7x4Padded_Transcription(benchmark::State& s) {
  RunOne(s, Grid7x4Padded(), 10, reference::WSNReliability);
}
void BM_Grid7x4Padded_Engine(benchmark::State& s) {
  RunOne(s, Grid7x4Padded(), 10, WSNReliability);
}

void BM_Grid9x8_Transcription(benchmark::State& s) {
  RunOne(s, Grid9x8(), 12, reference::WSNReliability);
}
void BM_Grid9x8_Engine(benchmark::State& s) { RunOne(s, Grid9x8(), 12, WSNReliability); }

// Preparing the 9 x 8 grid alone (checks, offsets, reverse lists): the fixed cost of each
// evaluation before any engine runs.
void BM_Grid9x8_Prepare(benchmark::State& state) {
  const massiv2 S = StatesOf(Grid9x8());
  PreparedGraph prepared;
  for (auto _ : state) {
    const bool ok = PreparedGraph::Build(Grid9x8(), S, &prepared, nullptr);
    benchmark::DoNotOptimize(ok);
  }
}

BENCHMARK(BM_Grid7x4_Transcription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid7x4_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid5x6_Transcription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid5x6_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid7x4Padded_Transcription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid7x4Padded_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid9x8_Transcription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid9x8_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid9x8_Prepare)->Unit(benchmark::kMicrosecond);

// What the genetic search does: many layouts of 3 terminals on a 4 x 5 grid, p = 0.9, Numb = 4.
constexpr int kGaVertices = 20;

std::vector<massiv> GaLayouts() {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> pick(1, kGaVertices);
  std::vector<massiv> layouts;
  for (int k = 0; k < 100; ++k) {
    massiv layout(kGaVertices + 1, 0);
    for (int placed = 0; placed < 3;) {
      const int v = pick(rng);
      if (layout[v] == 0) {
        layout[v] = 1;
        ++placed;
      }
    }
    layouts.push_back(layout);
  }
  return layouts;
}

template <class Eval>
void RunGa(benchmark::State& state, Eval eval) {
  kGraph g = MakeGraph(kGaVertices, GridEdges(4, 5), {}, 0.9);
  const std::vector<massiv> layouts = GaLayouts();
  for (auto _ : state) {
    double sum = 0;
    for (const massiv& layout : layouts) {
      g.Targets = layout;
      massiv2 S = StatesOf(g);
      sum += eval(g, S, 4);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * layouts.size()));
}

void BM_GaGrid4x5_Transcription(benchmark::State& s) { RunGa(s, reference::WSNReliability); }
void BM_GaGrid4x5_Engine(benchmark::State& s) { RunGa(s, WSNReliability); }
BENCHMARK(BM_GaGrid4x5_Transcription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaGrid4x5_Engine)->Unit(benchmark::kMillisecond);

// The engine through WSN, as the search calls it, on the same layouts.
void BM_GaGrid4x5_WSN(benchmark::State& state) {
  kGraph g = MakeGraph(kGaVertices, GridEdges(4, 5), {}, 0.9);
  const std::vector<massiv> layouts = GaLayouts();
  for (auto _ : state) {
    double sum = 0;
    for (const massiv& layout : layouts) sum += WSN(g, layout, 4);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * layouts.size()));
}
BENCHMARK(BM_GaGrid4x5_WSN)->Unit(benchmark::kMillisecond);

// Long paths with terminals at both ends: deep factoring that only the engine can take.
void BM_LongPath_Engine(benchmark::State& state) {
  const auto n = static_cast<std::uint16_t>(state.range(0));
  const auto length = static_cast<std::uint16_t>(n < 32768 ? n : 32768);  // 16-bit offsets
  const kGraph g = MakeGraph(n, PathEdges(length), {1, length}, 0.9999);
  RunOne(state, g, 10, WSNReliability);
}
BENCHMARK(BM_LongPath_Engine)->Arg(2000)->Arg(20000)->Arg(65534)->Unit(benchmark::kMillisecond);

// ---- The frontier engine beside the factoring ----

// A rows x cols grid at p = 0.9 with T terminals at corners and centre: T 2 {1, n},
// T 3 {1, centre, n}, T 4 {1, cols, centre, n}.
kGraph GridWithTerminals(int rows, int cols, int T) {
  const auto n = static_cast<std::uint16_t>(rows * cols);
  const auto centre = static_cast<std::uint16_t>((rows / 2) * cols + cols / 2 + 1);
  std::vector<std::uint16_t> terminals = {1, n};
  if (T >= 3) terminals.push_back(centre);
  if (T >= 4) terminals.push_back(static_cast<std::uint16_t>(cols));
  return testing::MakeGraphT(
      n, GridEdges(static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(cols)), terminals,
      0.9);
}

// A unit-disk graph of n vertices at `radius` (the first connected one from seed 1 on), p 0.9,
// terminals 1, n / 2 and n.
kGraph UnitDisk(std::uint16_t n, double radius = 0.2) {
  for (std::uint64_t seed = 1;; ++seed) {
    std::mt19937_64 rng(seed);
    kGraph g = testing::MakeGraphT(n, testing::UnitDiskEdges(n, radius, rng),
                                   {1, static_cast<std::uint16_t>(n / 2), n}, 0.9);
    FrontierEngine engine;
    std::string err;
    if (!engine.Prepare(g.KAO, g.FO, &err)) continue;
    // Connected: every vertex reached from vertex 1.
    std::vector<char> seen(n, 0);
    std::vector<std::uint32_t> stack{0};
    seen[0] = 1;
    std::size_t reached = 1;
    while (!stack.empty()) {
      const std::uint32_t u = stack.back();
      stack.pop_back();
      for (std::uint32_t w : engine.graph().neighbours(u)) {
        if (!seen[w]) {
          seen[w] = 1;
          ++reached;
          stack.push_back(w);
        }
      }
    }
    if (reached == n) return g;
  }
}

// One evaluation per iteration; the order is found once, outside the timing, as the layout
// evaluator does per graph, and the sweeps reuse one scratch, as its workers do. Counters:
// value, frontier width, most states in one layer.
void RunFrontier(benchmark::State& state, const kGraph& g, std::uint16_t numb) {
  FrontierEngine engine;
  FrontierScratch scratch;
  std::string err;
  if (!engine.Prepare(g.KAO, g.FO, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  const massiv2 S = StatesOf(g);
  FrontierResult result;
  double value = 0;
  for (auto _ : state) {
    if (!engine.Evaluate(scratch, g.Targets, S, numb, &result, &err)) {
      state.counters["width"] = result.width;
      state.SkipWithError(err.c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
    value = result.value;
  }
  state.counters["value"] = value;
  state.counters["width"] = result.width;
  state.counters["states"] = static_cast<double>(result.peakStates);
}

// 10 x 10 grid, T 2, 3 and 4, Numb 10 and 50. On the 2-core machine at load 4-5: 0.15-0.19 s
// CPU at Numb 10, 0.19-0.25 s at Numb 50, about 25 thousand states per layer.
void BM_Frontier_Grid10x10(benchmark::State& s) {
  RunFrontier(s, GridWithTerminals(10, 10, static_cast<int>(s.range(0))),
              static_cast<std::uint16_t>(s.range(1)));
}
BENCHMARK(BM_Frontier_Grid10x10)
    ->ArgsProduct({{2, 3, 4}, {10, 50}})
    ->ArgNames({"T", "Numb"})
    ->Unit(benchmark::kMillisecond);

// The widest grids: 12 x 12 with T 3 and Numb 20 (2.7-3.5 s CPU, 216 thousand states in the
// widest layer), 13 x 13 with T 2 and Numb 20 (12-15 s, 636 thousand).
void BM_Frontier_Grid12x12_T3_Numb20(benchmark::State& s) {
  RunFrontier(s, GridWithTerminals(12, 12, 3), 20);
}
void BM_Frontier_Grid13x13_T2_Numb20(benchmark::State& s) {
  RunFrontier(s, GridWithTerminals(13, 13, 2), 20);
}
BENCHMARK(BM_Frontier_Grid12x12_T3_Numb20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frontier_Grid13x13_T2_Numb20)->Iterations(1)->Unit(benchmark::kMillisecond);

// 7 x 5 grid with 3 terminals, Numb 5: both engines (frontier 0.15 ms, factoring 3.7 s).
void BM_Grid7x5_T3_Factoring(benchmark::State& s) {
  RunOne(s, GridWithTerminals(7, 5, 3), 5, WSNReliability);
}
void BM_Grid7x5_T3_Frontier(benchmark::State& s) { RunFrontier(s, GridWithTerminals(7, 5, 3), 5); }
BENCHMARK(BM_Grid7x5_T3_Factoring)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid7x5_T3_Frontier)->Unit(benchmark::kMillisecond);

// Unit-disk networks of 100, 150 and 200 vertices at radius 0.2, Numb 10: the time, or the
// refusal with the width (100: width 16, 0.7 s; 150: width 29 and 200: width 46, refused).
void BM_Frontier_UnitDisk(benchmark::State& s) {
  RunFrontier(s, UnitDisk(static_cast<std::uint16_t>(s.range(0))), 10);
}
BENCHMARK(BM_Frontier_UnitDisk)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Finding the order, once per graph (30-40 ms for either).
void BM_Frontier_Prepare(benchmark::State& s) {
  const kGraph g = s.range(0) == 0 ? GridWithTerminals(12, 12, 3) : UnitDisk(100);
  for (auto _ : s) {
    FrontierEngine engine;
    std::string err;
    benchmark::DoNotOptimize(engine.Prepare(g.KAO, g.FO, &err));
  }
}
BENCHMARK(BM_Frontier_Prepare)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"grid12_ud100"})
    ->Unit(benchmark::kMillisecond);

// Where Auto's choice turns: both engines on connected unit-disk graphs of 6 to 27 vertices at
// radius 0.35, T 3 (3 to 24 non-terminals), Numb 5; the frontier engine's order found once,
// outside the timing. Measured: at 6 non-terminals factoring 0.7 us, frontier 1.2 us; at 9,
// 3.0 and 2.2 us; at 12, 12 and 5.5 us; at 24, 32 ms and 0.17 ms.
void BM_Choice_Factoring(benchmark::State& s) {
  RunOne(s, UnitDisk(static_cast<std::uint16_t>(s.range(0)), 0.35), 5, WSNReliability);
}
void BM_Choice_Frontier(benchmark::State& s) {
  RunFrontier(s, UnitDisk(static_cast<std::uint16_t>(s.range(0)), 0.35), 5);
}
BENCHMARK(BM_Choice_Factoring)->DenseRange(6, 27, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Choice_Frontier)->DenseRange(6, 27, 3)->Unit(benchmark::kMicrosecond);

// The evaluations of a genetic search on examples/sensors30.txt (T 3, Numb 5, p 0.9): 20 random
// layouts through the layout evaluator, factoring against auto (2.6 s against 0.3 ms).
void RunSensors30(benchmark::State& state, EngineKind kind) {
  Graph loaded;
  std::string err;
  if (!LoadGraphFile(TERMPLACE_EXAMPLES_DIR "/sensors30.txt", 0.9, &loaded, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  const kGraph g{loaded.KAO, loaded.FO, loaded.PArray, massiv(loaded.KAO.size(), 0)};
  EngineOptions options;
  options.kind = kind;
  const LayoutEvaluator evaluator(g, 5, options);
  std::mt19937_64 rng(30);
  std::uniform_int_distribution<int> pick(1, static_cast<int>(loaded.KAO.size()) - 1);
  std::vector<massiv> layouts;
  for (int k = 0; k < 20; ++k) {
    massiv layout(loaded.KAO.size(), 0);
    for (int placed = 0; placed < 3;) {
      const int v = pick(rng);
      if (layout[v] == 0) {
        layout[v] = 1;
        ++placed;
      }
    }
    layouts.push_back(layout);
  }
  for (auto _ : state) {
    double sum = 0;
    for (const massiv& layout : layouts) sum += evaluator.Value(layout);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * layouts.size()));
}
void BM_Sensors30_20Layouts_Factoring(benchmark::State& s) {
  RunSensors30(s, EngineKind::Factoring);
}
void BM_Sensors30_20Layouts_Auto(benchmark::State& s) { RunSensors30(s, EngineKind::Auto); }
BENCHMARK(BM_Sensors30_20Layouts_Factoring)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sensors30_20Layouts_Auto)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace termplace

BENCHMARK_MAIN();
