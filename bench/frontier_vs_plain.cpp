// The frontier engine side by side with the plain sweep of plain_sweep.h, on one core: grids,
// the layouts of examples/sensors100.txt and unit-disk graphs of frontier width 19 to 22.
// Each instance runs as Plain/<name> (the yardstick, its own greedy order), Engine/<name> (R and
// 1 - R, the engine's order) and EngineR/<name> (R alone). Counters: the value, the width, the
// most states in one layer and the states per layer on average (steps of the sweep). Every run
// checks its value against the other sweep's: a difference past 1e-12 fails the benchmark.
//
//   taskset -c 3 build/bench/frontier_vs_plain --benchmark_filter=Grid10
//   build/bench/frontier_vs_plain --layers=Grid13x13   # states after each step, both sweeps,
//                                                      # and each layout's widest layer
//   build/bench/frontier_vs_plain --memory-gb=8        # the engine's budget (default 1 GiB)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/graph_file.h"
#include "plain_sweep.h"
#include "reliability/frontier/frontier_engine.h"
#include "reliability/network/plain_graph.h"
#include "test_graphs.h"

namespace termplace {
namespace {

// One instance: a graph and the layouts evaluated per iteration, all with one Numb.
struct Instance {
  std::string name;
  kGraph graph;                                     // PArray holds p for every vertex
  std::vector<std::vector<std::uint16_t>> layouts;  // terminals, 1-based
  std::uint16_t numb = 0;
};

std::vector<std::uint8_t> TerminalFlags(std::size_t n, const std::vector<std::uint16_t>& terms) {
  std::vector<std::uint8_t> flags(n, 0);
  for (std::uint16_t t : terms) flags[t - 1] = 1;
  return flags;
}

// Terminals at the corners and the centre of a rows x cols grid: T 3 {1, centre, n},
// T 4 {1, cols, centre, n}.
Instance Grid(int rows, int cols, int T, std::uint16_t numb) {
  const auto n = static_cast<std::uint16_t>(rows * cols);
  const auto centre = static_cast<std::uint16_t>((rows / 2) * cols + cols / 2 + 1);
  std::vector<std::uint16_t> terms = {1, centre, n};
  if (T >= 4) terms.push_back(static_cast<std::uint16_t>(cols));
  Instance in;
  in.name = "Grid" + std::to_string(rows) + "x" + std::to_string(cols) + "_T" + std::to_string(T) +
            "_Numb" + std::to_string(numb);
  in.graph = testing::MakeGraphT(
      n, testing::GridEdges(static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(cols)), {},
      0.9);
  in.layouts = {terms};
  in.numb = numb;
  return in;
}

// A graph file at p 0.9 with `count` layouts of T terminals drawn from `seed`.
bool FromFile(const std::string& path, const std::string& name, int T, std::uint16_t numb,
              int count, std::uint64_t seed, Instance* out) {
  Graph g;
  std::string err;
  if (!LoadGraphFile(path, 0.9, &g, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return false;
  }
  const std::size_t n = g.KAO.size() - 1;
  out->name = name;
  out->graph.KAO = g.KAO;
  out->graph.FO = g.FO;
  out->graph.PArray = g.PArray;
  out->graph.Targets.assign(n + 1, 0);
  out->numb = numb;
  std::mt19937_64 rng(seed);
  for (int k = 0; k < count; ++k) {
    std::vector<std::uint16_t> terms;
    while (static_cast<int>(terms.size()) < T) {
      const auto v = static_cast<std::uint16_t>(1 + rng() % n);
      if (std::find(terms.begin(), terms.end(), v) == terms.end()) terms.push_back(v);
    }
    out->layouts.push_back(terms);
  }
  return true;
}

// The engine's memory budget: --memory-gb=N, else the engine's default.
std::size_t& MemoryBudget() {
  static std::size_t bytes = FrontierEngine::kDefaultBudgetBytes;
  return bytes;
}

std::vector<Instance>& Instances() {
  static std::vector<Instance> all;
  return all;
}

// The values each side found, by instance and layout, for the cross-check.
std::map<std::string, std::vector<double>>& Values(const std::string& side) {
  static std::map<std::string, std::map<std::string, std::vector<double>>> values;
  return values[side];
}

// Fails the run when the other side has values for this instance that differ past 1e-12.
bool Agrees(benchmark::State& state, const Instance& in, const std::string& side,
            const std::string& other, const std::vector<double>& values) {
  Values(side)[in.name] = values;
  const auto it = Values(other).find(in.name);
  if (it == Values(other).end()) return true;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::fabs(values[k] - it->second[k]) > 1e-12) {
      const std::string why = side + " and " + other + " differ on layout " + std::to_string(k);
      state.SkipWithError(why.c_str());
      return false;
    }
  }
  return true;
}

void Plain(benchmark::State& state, const Instance& in) {
  PlainGraph g;
  std::string err;
  if (!PlainGraphFromLists(in.graph.KAO, in.graph.FO, &g, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  const std::vector<std::uint32_t> order = yardstick::GreedyOrder(g);
  const std::vector<double> p(in.graph.PArray.begin(), in.graph.PArray.end());
  std::vector<double> values;
  yardstick::PlainSweepResult last;
  std::size_t total = 0, steps = 0;
  for (auto _ : state) {
    values.clear();
    total = steps = 0;
    for (const auto& terms : in.layouts) {
      last = yardstick::PlainSweep(g, order, TerminalFlags(g.size(), terms), p, in.numb);
      if (!last.complete) {
        const std::string why = "the plain sweep passes " + std::to_string(last.peakStates) +
                                " states in one layer (width " + std::to_string(last.width) + ")";
        state.SkipWithError(why.c_str());
        return;
      }
      values.push_back(static_cast<double>(last.reliability));
      for (std::size_t s : last.states) total += s;
      steps += last.states.size();
    }
  }
  if (!Agrees(state, in, "plain", "engine", values)) return;
  state.counters["value"] = values.front();
  state.counters["width"] = last.width;
  state.counters["peak-states"] = static_cast<double>(last.peakStates);
  state.counters["states/layer"] = static_cast<double>(total) / static_cast<double>(steps);
}

void Engine(benchmark::State& state, const Instance& in, bool unreliability) {
  FrontierEngine engine;
  FrontierScratch scratch;
  std::string err;
  if (!engine.Prepare(in.graph.KAO, in.graph.FO, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  engine.SetMemoryBudget(MemoryBudget());
  engine.SetUnreliability(unreliability);
  const std::size_t n = engine.vertexCount();
  std::vector<massiv> targets;
  std::vector<massiv2> states;
  for (const auto& terms : in.layouts) {
    massiv t(n + 1, 0);
    massiv2 S(n + 2, 0.0);
    for (std::size_t v = 1; v <= n; ++v) S[v] = in.graph.PArray[v - 1];
    for (std::uint16_t v : terms) {
      t[v] = 1;
      S[v] = 1.0;
    }
    targets.push_back(t);
    states.push_back(S);
  }
  std::vector<double> values;
  FrontierResult result;
  std::size_t total = 0, steps = 0, peak = 0;
  for (auto _ : state) {
    values.clear();
    total = steps = peak = 0;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      if (!engine.Evaluate(scratch, targets[k], states[k], in.numb, &result, &err)) {
        state.SkipWithError(err.c_str());
        return;
      }
      values.push_back(result.value);
      total += result.totalStates;
      steps += result.steps;
      peak = std::max(peak, result.peakStates);
    }
  }
  if (!Agrees(state, in, "engine", "plain", values)) return;
  state.counters["value"] = values.front();
  if (unreliability) state.counters["unreliability"] = result.unreliability;
  state.counters["width"] = result.width;
  state.counters["peak-states"] = static_cast<double>(peak);
  state.counters["states/layer"] = static_cast<double>(total) / static_cast<double>(steps);
}

void MakeInstances() {
  auto& all = Instances();
  all.push_back(Grid(10, 10, 3, 10));
  all.push_back(Grid(10, 10, 4, 40));
  all.push_back(Grid(11, 11, 3, 20));
  all.push_back(Grid(13, 13, 3, 20));
  Instance in;
  if (FromFile(std::string(TERMPLACE_EXAMPLES_DIR) + "/sensors100.txt", "Sensors100_T3_Numb10x8", 3,
               10, 8, 1, &in)) {
    all.push_back(std::move(in));
  }
  // Unit-disk graphs written by tools/make_unit_disk_graph.py at build time, by their width.
  for (const char* file :
       {"ud100_r020_s1_w19", "ud100_r022_s10_w20", "ud100_r022_s1_w21", "ud100_r023_s13_w22"}) {
    Instance u;
    if (FromFile(std::string(TERMPLACE_BENCH_GRAPHS_DIR) + "/" + file + ".txt",
                 std::string("UnitDisk_") + file + "_T3_Numb10", 3, 10, 1, 1, &u)) {
      all.push_back(std::move(u));
    }
  }
}

// --layers=NAME: the states after each step of both sweeps on the first layout of the
// instances whose name holds NAME, one line per step, then the engine's widest layer and its
// states over all layers for every layout, instead of the benchmarks.
int PrintLayers(const std::string& part) {
  for (const Instance& in : Instances()) {
    if (in.name.find(part) == std::string::npos) continue;
    PlainGraph g;
    std::string err;
    if (!PlainGraphFromLists(in.graph.KAO, in.graph.FO, &g, &err)) return 1;
    const std::vector<double> p(in.graph.PArray.begin(), in.graph.PArray.end());
    FrontierEngine engine;
    FrontierScratch scratch;
    if (!engine.Prepare(in.graph.KAO, in.graph.FO, &err)) return 1;
    engine.SetMemoryBudget(MemoryBudget());
    for (std::size_t k = 0; k < in.layouts.size(); ++k) {
      massiv t(g.size() + 1, 0);
      massiv2 S(g.size() + 2, 0.0);
      for (std::size_t v = 1; v <= g.size(); ++v) S[v] = 0.9;
      for (std::uint16_t v : in.layouts[k]) {
        t[v] = 1;
        S[v] = 1.0;
      }
      FrontierResult result;
      if (!engine.Evaluate(scratch, t, S, in.numb, &result, &err)) {
        std::printf("%s layout %zu: %s\n", in.name.c_str(), k, err.c_str());
        continue;
      }
      const std::vector<std::size_t>& layers = scratch.LayerSizes();
      if (k == 0) {
        const auto flags = TerminalFlags(g.size(), in.layouts.front());
        const auto plain = yardstick::PlainSweep(g, yardstick::GreedyOrder(g), flags, p, in.numb);
        std::printf("%s: step plain engine frontier\n", in.name.c_str());
        SweepPlan plan;
        std::vector<std::uint32_t> position;
        plan.Build(g, engine.order(), position);
        for (std::size_t i = 0; i < std::max(layers.size(), plain.states.size()); ++i) {
          std::printf("%zu %zu %zu %d\n", i + 1, i < plain.states.size() ? plain.states[i] : 0,
                      i < layers.size() ? layers[i] : 0,
                      i < plan.steps.size() ? int{plan.steps[i].after} : -1);
        }
      }
      std::printf("%s layout %zu: width %d, widest layer %zu, states %zu\n", in.name.c_str(), k,
                  result.width, result.peakStates, result.totalStates);
    }
  }
  return 0;
}

}  // namespace
}  // namespace termplace

int main(int argc, char** argv) {
  termplace::MakeInstances();
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--memory-gb=", 12) == 0) {
      termplace::MemoryBudget() = static_cast<std::size_t>(std::atof(argv[a] + 12) * (1 << 30));
    }
  }
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--layers=", 9) == 0) return termplace::PrintLayers(argv[a] + 9);
  }
  for (const auto& in : termplace::Instances()) {
    benchmark::RegisterBenchmark(("Plain/" + in.name).c_str(), termplace::Plain, in)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("Engine/" + in.name).c_str(), termplace::Engine, in, true)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("EngineR/" + in.name).c_str(), termplace::Engine, in, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
