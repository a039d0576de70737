#include "reliability/engine.h"

#include <algorithm>
#include <atomic>

#include "reliability/factoring.h"
#include "reliability/frontier_engine.h"
#include "reliability/monte_carlo.h"
#include "reliability/prepared_graph.h"

namespace termplace {
namespace {

// Each evaluator gets a number of its own, so that a thread's work copy of the graph is made
// once per evaluator rather than once per layout (an address may be reused, a number is not).
std::uint64_t NextEvaluatorId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// A stopped evaluation: false with the reason, marked so that callers tell it from a refusal.
bool Stopped(Evaluation* out, std::string* err) {
  *out = Evaluation{};
  out->stopped = true;
  if (err) *err = kStoppedReason;
  return false;
}

}  // namespace

std::uint64_t LayoutEvaluator::AutoTrialLevels(int width) {
  if (width < kAutoTrialWidth) return 0;
  return std::uint64_t{1} << std::min(width, kExactFrontierWidth);
}

std::uint64_t LayoutEvaluator::FactoringTrialLevels(std::size_t vertices, std::size_t listed) {
  const std::uint64_t perLevel = std::max<std::uint64_t>(1, vertices + listed);
  return std::max<std::uint64_t>(4096, kFactoringTrialWork / perLevel);
}

const char* EngineName(EngineKind kind) {
  switch (kind) {
    case EngineKind::Auto:
      return "auto";
    case EngineKind::Factoring:
      return "factoring";
    case EngineKind::Frontier:
      return "frontier";
    case EngineKind::MonteCarlo:
      return "mc";
    case EngineKind::Exact:
      return "exact";
  }
  return "auto";
}

bool ParseEngineName(std::string_view text, EngineKind* kind, std::string* err) {
  for (EngineKind k : {EngineKind::Auto, EngineKind::Exact, EngineKind::Factoring,
                       EngineKind::Frontier, EngineKind::MonteCarlo}) {
    if (text == EngineName(k)) {
      *kind = k;
      return true;
    }
  }
  if (err) *err = "unknown engine '" + std::string(text) + "' (auto, exact, factoring, frontier or mc)";
  return false;
}

LayoutEvaluator::LayoutEvaluator(const kGraph& graph, std::uint16_t numb, EngineOptions options)
    : graph_(graph), id_(NextEvaluatorId()), numb_(numb), options_(options) {
  if (options_.kind == EngineKind::Frontier || options_.kind == EngineKind::Auto ||
      options_.kind == EngineKind::Exact) {
    auto engine = std::make_shared<FrontierEngine>();
    engine->SetMemoryBudget(options_.frontierBudgetBytes);
    if (engine->Prepare(graph_.KAO, graph_.FO, &frontierRefusal_)) {
      frontier_ = std::move(engine);
    } else {
      frontierRefusal_ = "the frontier engine cannot take this graph: " + frontierRefusal_;
    }
  }
  if (options_.kind == EngineKind::MonteCarlo || options_.kind == EngineKind::Auto) {
    cutCache_ = MakeCutSearchCache(graph_);
  }
}

bool LayoutEvaluator::EvaluateFrontier(const massiv2& S, const massiv& layout, Evaluation* out,
                                       std::string* err, StopFlag stop, int maxWidth) const {
  FrontierResult result;
  if (!frontier_->Evaluate(layout, S, numb_, &result, err, stop, maxWidth)) {
    out->stopped = result.stopped;
    return false;
  }
  out->value = result.value;
  out->unreliability = result.unreliability;
  out->engine = EngineKind::Frontier;
  out->frontierWidth = result.width;
  return true;
}

bool LayoutEvaluator::Evaluate(const massiv& layout, Evaluation* out, std::string* err) const {
  return Evaluate(layout, out, err, nullptr);
}

bool LayoutEvaluator::Evaluate(const massiv& layout, Evaluation* out, std::string* err,
                               StopFlag stop) const {
  if (options_.kind == EngineKind::MonteCarlo) {
    return EstimateLayout(graph_, layout, numb_, options_, out, err, cutCache_.get(), stop);
  }
  *out = Evaluation{};
  out->engine = EngineKind::Factoring;
  const std::size_t len = layout.size();
  if (len < 2 || graph_.KAO.size() != len || graph_.PArray.size() != len - 1) return true;
  if (StopRaised(stop)) return Stopped(out, err);

  // The state vector as the layout evaluation builds it, one per thread: terminals present,
  // every other vertex at its presence probability.
  thread_local massiv2 S;
  S.assign(len + 1, 0.0);
  std::uint32_t possibleNonTerminals = 0;
  for (std::size_t v = 1; v < len; ++v) {
    S[v] = layout[v] == 1 ? 1.0 : graph_.PArray[v - 1];
    if (layout[v] != 1 && S[v] > 0.0) ++possibleNonTerminals;
  }

  if (options_.kind == EngineKind::Auto || options_.kind == EngineKind::Exact) {
    return EvaluateByPolicy(S, layout, possibleNonTerminals, out, err, stop);
  }
  if (options_.kind == EngineKind::Frontier) {
    if (!frontier_) {
      if (err) *err = frontierRefusal_;
      return false;
    }
    if (EvaluateFrontier(S, layout, out, err, stop, FrontierEngine::kMaxWidth)) return true;
    return out->stopped ? Stopped(out, err) : false;
  }
  if (FactorWithin(S, layout, UINT64_MAX, out, stop)) return true;
  return Stopped(out, err);  // with unlimited levels only the stop flag ends the factoring early
}

bool LayoutEvaluator::EvaluateByPolicy(const massiv2& S, const massiv& layout,
                                       std::uint32_t possibleNonTerminals, Evaluation* out,
                                       std::string* err, StopFlag stop) const {
  // 1. Small pieces: the factoring, quickest there and bit-identical to the plain transcription.
  if (possibleNonTerminals <= kAutoFactoringNonTerminals) {
    return FactorWithin(S, layout, UINT64_MAX, out, stop) || Stopped(out, err);
  }
  // 2. The frontier engine, by orders of magnitude faster wherever the order is narrow. Wide
  // orders: some pieces (dense ones) the factoring finishes in a small fraction of the sweep's
  // time, others (sparse ones) never. It gets a count of levels first, a few per cent of the
  // sweep's expected work; the sweep runs only when they are used up.
  std::string frontierWhy = frontierRefusal_;
  if (frontier_) {
    const std::uint64_t levels = AutoTrialLevels(frontier_->width());
    if (levels != 0 && FactorWithin(S, layout, levels, out, stop)) return true;
    if (out->stopped) return Stopped(out, err);
    if (EvaluateFrontier(S, layout, out, &frontierWhy, stop, kExactFrontierWidth)) return true;
    if (out->stopped) return Stopped(out, err);
  }
  // 3. Mid-size pieces the sweep cannot take: the factoring.
  if (possibleNonTerminals <= kExactFactoringNonTerminals) {
    return FactorWithin(S, layout, UINT64_MAX, out, stop) || Stopped(out, err);
  }
  // 4. A last, short trial of the factoring.
  const std::uint64_t levels = FactoringTrialLevels(graph_.KAO.size(), graph_.FO.size());
  if (FactorWithin(S, layout, levels, out, stop)) return true;
  if (out->stopped) return Stopped(out, err);
  // 5. No exact engine is expected to finish.
  if (options_.kind == EngineKind::Auto) {
    return EstimateLayout(graph_, layout, numb_, options_, out, err, cutCache_.get(), stop);
  }
  *out = Evaluation{};
  if (err) {
    *err = "no exact engine is expected to finish: " + frontierWhy +
           " (the sweep takes at most " + std::to_string(kExactFrontierWidth) +
           "), and the layout leaves " + std::to_string(possibleNonTerminals) +
           " possible non-terminals (the factoring takes at most " +
           std::to_string(kExactFactoringNonTerminals) +
           ", and did not finish a short trial); auto or mc give an estimate";
  }
  return false;
}

kGraph& LayoutEvaluator::WorkGraph() const {
  // Each thread evaluates on its own copy of the graph, made once per evaluator; the factoring
  // writes only the copy's layout.
  thread_local kGraph work;
  thread_local std::uint64_t workOf = 0;
  if (workOf != id_) {
    work.KAO = graph_.KAO;
    work.FO = graph_.FO;
    work.PArray = graph_.PArray;
    work.Targets.assign(graph_.KAO.size(), 0);
    workOf = id_;
  }
  return work;
}

bool LayoutEvaluator::FactorWithin(const massiv2& S, const massiv& layout, std::uint64_t levels,
                                   Evaluation* out, StopFlag stop) const {
  // The same preparation as the plain factoring's (WSN), so a finished run gives its very bits.
  thread_local PreparedGraph prepared;
  thread_local FactoringEngine engine;
  thread_local massiv2 states;
  kGraph& work = WorkGraph();
  for (std::size_t v = 1; v < layout.size(); ++v) work.Targets[v] = layout[v];
  states = S;
  *out = Evaluation{};
  out->engine = EngineKind::Factoring;
  // Arrays the contract refuses measure 0, as in WSN.
  if (!PreparedGraph::Build(work, states, &prepared, nullptr)) return true;
  MeasurePair value;
  if (!engine.EvaluateWithin(prepared, numb_, levels, &value, stop)) {
    out->stopped = engine.stopped();
    return false;
  }
  out->value = value.reliability;
  out->unreliability = value.unreliability;
  return true;
}

double LayoutEvaluator::Value(const massiv& layout) const {
  Evaluation e;
  return Evaluate(layout, &e, nullptr) ? e.value : 0.0;
}

}  // namespace termplace
