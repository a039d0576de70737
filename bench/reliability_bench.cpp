// The production engine side by side with the step-by-step transcription.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "reference_reliability.h"
#include "reliability/layout_evaluation.h"
#include "reliability/prepared_graph.h"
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

void BM_Grid7x4_Transcription(benchmark::State& s) { RunOne(s, Grid7x4(), 10, reference::WSNReliability); }
void BM_Grid7x4_Engine(benchmark::State& s) { RunOne(s, Grid7x4(), 10, WSNReliability); }
void BM_Grid5x6_Transcription(benchmark::State& s) { RunOne(s, Grid5x6(), 10, reference::WSNReliability); }
void BM_Grid5x6_Engine(benchmark::State& s) { RunOne(s, Grid5x6(), 10, WSNReliability); }

void BM_Grid7x4Padded_Transcription(benchmark::State& s) { RunOne(s, Grid7x4Padded(), 10, reference::WSNReliability); }
void BM_Grid7x4Padded_Engine(benchmark::State& s) { RunOne(s, Grid7x4Padded(), 10, WSNReliability); }

void BM_Grid9x8_Transcription(benchmark::State& s) { RunOne(s, Grid9x8(), 12, reference::WSNReliability); }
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

}  // namespace
}  // namespace termplace

BENCHMARK_MAIN();
