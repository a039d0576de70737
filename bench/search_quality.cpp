// How often the default search returns the certified optimum, and at what cost.
//
// For each instance (unit-disk graphs and grids made here from fixed seeds) the optimum is
// certified by evaluating every layout; then the search runs with the window's defaults (pop
// 10, iter 5, mut 0.1) under ten seeds, with and without the local improvement, and the table
// shows how many seeds returned a layout as reliable as the optimum (1 - R within a relative
// 1e-9, so that a grid's mirror images of the optimum count) and the median number of
// evaluations, also as a share of the layout count. With --large it compares, on two networks
// of more than 100 vertices, the default search against the best of ten long runs.
//
//   search_quality [--seeds N] [--only NAME] [--verbose] [--large] [--write DIR]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/layout_score.h"
#include "model/layouts.h"
#include "reliability/engine.h"
#include "search/clock.h"
#include "search/exhaustive.h"
#include "search/random_source.h"
#include "search/run_display.h"
#include "search/session.h"
#include "test_graphs.h"

namespace {

using termplace::Graph;
using termplace::kGraph;
using termplace::LayoutScore;
using termplace::massiv;
using termplace::testing::Edge;

struct Instance {
  std::string name;
  Graph graph;
  std::uint16_t terms;
  std::uint16_t numb;
  double p;
};

bool Connected(std::uint16_t n, const std::vector<Edge>& edges) {
  std::vector<std::vector<std::uint16_t>> adj(n + 1);
  for (const auto& [a, b] : edges) {
    adj[a].push_back(b);
    adj[b].push_back(a);
  }
  std::vector<char> seen(n + 1, 0);
  std::vector<std::uint16_t> stack{1};
  seen[1] = 1;
  std::size_t count = 1;
  while (!stack.empty()) {
    const std::uint16_t v = stack.back();
    stack.pop_back();
    for (std::uint16_t w : adj[v]) {
      if (!seen[w]) {
        seen[w] = 1;
        ++count;
        stack.push_back(w);
      }
    }
  }
  return count == n;
}

Graph ToGraph(std::uint16_t n, const std::vector<Edge>& edges, double p) {
  const kGraph g = termplace::testing::MakeGraphT(n, edges, {}, p);
  return Graph{g.KAO, g.FO, g.PArray};
}

/// A connected unit-disk graph: the first connected draw from the seed.
Graph UnitDisk(std::uint16_t n, double radius, std::uint64_t seed, double p) {
  std::mt19937_64 rng(seed);
  while (true) {
    std::vector<Edge> edges = termplace::testing::UnitDiskEdges(n, radius, rng);
    if (Connected(n, edges)) return ToGraph(n, edges, p);
  }
}

Graph Grid(std::uint16_t rows, std::uint16_t cols, double p) {
  return ToGraph(static_cast<std::uint16_t>(rows * cols), termplace::testing::GridEdges(rows, cols),
                 p);
}

std::vector<Instance> Instances() {
  return {
      {"disk40 T3", UnitDisk(40, 0.26, 11, 0.9), 3, 10, 0.9},
      {"disk45 T2", UnitDisk(45, 0.24, 12, 0.95), 2, 22, 0.95},
      {"disk50 T3", UnitDisk(50, 0.23, 13, 0.95), 3, 25, 0.95},
      {"disk60 T2", UnitDisk(60, 0.2, 14, 0.9), 2, 15, 0.9},
      {"disk70 T2", UnitDisk(70, 0.19, 15, 0.9), 2, 35, 0.9},
      {"disk80 T2", UnitDisk(80, 0.17, 16, 0.95), 2, 20, 0.95},
      {"grid7x7 T3", Grid(7, 7, 0.9), 3, 20, 0.9},
      {"grid8x8 T2", Grid(8, 8, 0.95), 2, 32, 0.95},
      {"grid6x6 T4", Grid(6, 6, 0.9), 4, 9, 0.9},
  };
}

struct Outcome {
  LayoutScore best;
  massiv layout;
  std::uint64_t evaluations = 0;
};

Outcome RunSearch(const Instance& inst, std::uint64_t seed, bool localSearch, std::uint16_t pop,
                  std::uint16_t iter) {
  termplace::SilentDisplay display;
  termplace::RandomSource random(seed);
  termplace::SystemClock clock;
  termplace::Session session(display, random, clock);
  session.state.LoadedGraph = inst.graph;
  session.state.GraphLoaded = true;
  session.state.TermCount = inst.terms;
  session.state.Numb = inst.numb;
  session.state.PopSize = pop;
  session.state.IterSz = iter;
  session.state.MutProb = 0.1;
  session.inputs.localSearch = localSearch;
  termplace::SearchReport report;
  std::string err;
  if (!session.StartGA({}, &report, &err)) {
    std::fprintf(stderr, "%s: %s\n", inst.name.c_str(), err.c_str());
    return {};
  }
  return {{report.best, report.bestUnrel}, report.bestLayout, report.evaluations};
}

std::uint64_t Median(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 10;
  std::string only;
  bool large = false;
  bool verbose = false;
  std::string writeDir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc)
      seeds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--large"))
      large = true;
    else if (!std::strcmp(argv[i], "--verbose"))
      verbose = true;
    else if (!std::strcmp(argv[i], "--write") && i + 1 < argc)
      writeDir = argv[++i];
  }

  if (large) {
    // Out of reach of the certificate: the default search against the best of ten long runs.
    const std::vector<Instance> big = {
        {"disk120 T3", UnitDisk(120, 0.15, 21, 0.95), 3, 30, 0.95},
        {"strip4x30 T3", Grid(4, 30, 0.9), 3, 40, 0.9},
    };
    for (const Instance& inst : big) {
      if (!only.empty() && inst.name.find(only) == std::string::npos) continue;
      LayoutScore longBest;
      for (int s = 0; s < 10; ++s) {
        const Outcome o = RunSearch(inst, 1000 + s, true, 40, 20);
        if (termplace::MoreReliable(o.best, longBest)) longBest = o.best;
      }
      std::vector<double> ratios;
      int reached = 0;
      for (int s = 0; s < seeds; ++s) {
        const Outcome o = RunSearch(inst, 1 + s, true, 10, 5);
        if (o.best.q <= longBest.q * (1 + 1e-9)) ++reached;
        ratios.push_back(o.best.q / longBest.q);
      }
      std::sort(ratios.begin(), ratios.end());
      std::printf("%-12s long-run best Q %.6g; default search: reached it %d/%d, median Q ratio "
                  "%.3g, worst %.3g\n",
                  inst.name.c_str(), longBest.q, reached, seeds, ratios[ratios.size() / 2],
                  ratios.back());
      std::fflush(stdout);
    }
    return 0;
  }

  if (!writeDir.empty()) {
    // The instances as graph files, for the command-line program.
    for (const Instance& inst : Instances()) {
      std::string name = inst.name.substr(0, inst.name.find(' '));
      std::FILE* f = std::fopen((writeDir + "/" + name + ".txt").c_str(), "wb");
      if (!f) return 1;
      for (const massiv* list : {&inst.graph.KAO, &inst.graph.FO}) {
        for (std::size_t i = 0; i < list->size(); ++i)
          std::fprintf(f, i ? " %u" : "%u", (*list)[i]);
        std::fputs("\r\n", f);
      }
      std::fclose(f);
    }
    return 0;
  }
  std::printf("%-12s %4s %2s %4s %5s %8s %12s | %9s %9s %6s | %9s %9s %6s\n", "instance", "n", "T",
              "Numb", "p", "layouts", "optimum Q", "LS hits", "med eval", "share", "GA hits",
              "med eval", "share");
  for (const Instance& inst : Instances()) {
    if (!only.empty() && inst.name.find(only) == std::string::npos) continue;
    kGraph work;
    termplace::FillWorkGraph(inst.graph, work);
    const termplace::LayoutEvaluator evaluator(work, inst.numb, {});
    const std::size_t n = inst.graph.PArray.size();
    const std::uint64_t total =
        termplace::LayoutCountCapped(n, inst.terms, termplace::kMaxExhaustiveLayouts);
    termplace::ExhaustiveResult opt;
    std::string err;
    if (!termplace::ExhaustiveSearch(evaluator, inst.terms, total, 0, nullptr, &opt, &err)) {
      std::fprintf(stderr, "%s: %s\n", inst.name.c_str(), err.c_str());
      continue;
    }
    const LayoutScore optimum{opt.best, opt.bestUnrel};
    int hits[2] = {0, 0};
    std::vector<std::uint64_t> evals[2];
    for (int mode = 0; mode < 2; ++mode) {
      for (int s = 0; s < seeds; ++s) {
        const Outcome o = RunSearch(inst, 1 + s, mode == 0, 10, 5);
        // Mirror images of the optimum (a grid's) have its Q up to the last bits.
        if (o.best.q <= optimum.q * (1 + 1e-9)) ++hits[mode];
        if (verbose) {
          std::printf("  %s seed %d: %s Q %.6g (x%.3g), %llu evaluations\n",
                      mode == 0 ? "local" : "plain", s + 1,
                      termplace::TerminalListText(o.layout, ",").c_str(), o.best.q,
                      o.best.q / optimum.q, static_cast<unsigned long long>(o.evaluations));
        }
        evals[mode].push_back(o.evaluations);
      }
    }
    const double share0 =
        100.0 * static_cast<double>(Median(evals[0])) / static_cast<double>(total);
    const double share1 =
        100.0 * static_cast<double>(Median(evals[1])) / static_cast<double>(total);
    std::printf("%-12s %4zu %2u %4u %5.2f %8llu %12.4g | %6d/%-2d %9llu %5.1f%% | %6d/%-2d %9llu "
                "%5.1f%%  (optimum %s)\n",
                inst.name.c_str(), n, inst.terms, inst.numb, inst.p,
                static_cast<unsigned long long>(total), optimum.q, hits[0], seeds,
                static_cast<unsigned long long>(Median(evals[0])), share0, hits[1], seeds,
                static_cast<unsigned long long>(Median(evals[1])), share1,
                termplace::TerminalListText(opt.bestLayout, ",").c_str());
    std::fflush(stdout);
  }
  return 0;
}
