#include "reliability/engine.h"

#include <atomic>

#include "reliability/factoring.h"
#include "reliability/frontier_engine.h"
#include "reliability/layout_evaluation.h"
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

}  // namespace

std::uint64_t LayoutEvaluator::AutoTrialLevels(int width) {
  if (width < kAutoTrialWidth) return 0;
  return std::uint64_t{1} << width;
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
  }
  return "auto";
}

bool ParseEngineName(std::string_view text, EngineKind* kind, std::string* err) {
  for (EngineKind k : {EngineKind::Auto, EngineKind::Factoring, EngineKind::Frontier,
                       EngineKind::MonteCarlo}) {
    if (text == EngineName(k)) {
      *kind = k;
      return true;
    }
  }
  if (err) *err = "unknown engine '" + std::string(text) + "' (auto, factoring, frontier or mc)";
  return false;
}

LayoutEvaluator::LayoutEvaluator(const kGraph& graph, std::uint16_t numb, EngineOptions options)
    : graph_(graph), id_(NextEvaluatorId()), numb_(numb), options_(options) {
  if (options_.kind == EngineKind::Frontier || options_.kind == EngineKind::Auto) {
    auto engine = std::make_shared<FrontierEngine>();
    engine->SetMemoryBudget(options_.frontierBudgetBytes);
    if (engine->Prepare(graph_.KAO, graph_.FO, &frontierRefusal_)) {
      frontier_ = std::move(engine);
    } else {
      frontierRefusal_ = "the frontier engine cannot take this graph: " + frontierRefusal_;
    }
  }
  if (options_.kind == EngineKind::MonteCarlo ||
      (options_.kind == EngineKind::Auto && options_.allowEstimate)) {
    cutCache_ = MakeCutSearchCache(graph_);
  }
}

bool LayoutEvaluator::EvaluateFrontier(const massiv2& S, const massiv& layout, Evaluation* out,
                                       std::string* err) const {
  FrontierResult result;
  if (!frontier_->Evaluate(layout, S, numb_, &result, err)) return false;
  out->value = result.value;
  out->unreliability = result.unreliability;
  out->engine = EngineKind::Frontier;
  out->frontierWidth = result.width;
  return true;
}

bool LayoutEvaluator::Evaluate(const massiv& layout, Evaluation* out, std::string* err) const {
  if (options_.kind == EngineKind::MonteCarlo) {
    return EstimateLayout(graph_, layout, numb_, options_, out, err, cutCache_.get());
  }
  *out = Evaluation{};
  out->engine = EngineKind::Factoring;
  const std::size_t len = layout.size();
  if (len < 2 || graph_.KAO.size() != len || graph_.PArray.size() != len - 1) return true;

  // The state vector as the layout evaluation builds it, one per thread: terminals present,
  // every other vertex at its presence probability.
  thread_local massiv2 S;
  S.assign(len + 1, 0.0);
  std::uint32_t possibleNonTerminals = 0;
  for (std::size_t v = 1; v < len; ++v) {
    S[v] = layout[v] == 1 ? 1.0 : graph_.PArray[v - 1];
    if (layout[v] != 1 && S[v] > 0.0) ++possibleNonTerminals;
  }

  EngineKind kind = options_.kind;
  if (kind == EngineKind::Auto) {
    // The factoring is quickest on small pieces and bit-identical to the plain transcription;
    // past that the frontier engine wins by orders of magnitude wherever its order is narrow.
    const bool frontierFits = frontier_ && frontier_->width() <= kAutoFrontierWidth &&
                              possibleNonTerminals > kAutoFactoringNonTerminals;
    kind = frontierFits ? EngineKind::Frontier : EngineKind::Factoring;
    // Wide orders: some pieces (dense ones) the factoring finishes in a small fraction of the
    // sweep's time, others (sparse ones) never. It gets a count of levels first, a few per cent
    // of the sweep's expected work; the sweep runs only when they are used up.
    if (kind == EngineKind::Frontier) {
      const std::uint64_t levels = AutoTrialLevels(frontier_->width());
      if (levels != 0 && FactorWithin(S, layout, levels, out)) return true;
    }
    if (kind == EngineKind::Frontier && EvaluateFrontier(S, layout, out, nullptr)) return true;
    if (options_.allowEstimate && possibleNonTerminals > kAutoEstimateNonTerminals) {
      return EstimateLayout(graph_, layout, numb_, options_, out, err, cutCache_.get());
    }
    kind = EngineKind::Factoring;  // refused: the factoring always answers
  } else if (kind == EngineKind::Frontier) {
    if (!frontier_) {
      if (err) *err = frontierRefusal_;
      return false;
    }
    return EvaluateFrontier(S, layout, out, err);
  }

  *out = Evaluation{};
  out->engine = EngineKind::Factoring;
  const MeasurePair pair = WSNPair(WorkGraph(), layout, numb_);
  out->value = pair.reliability;
  out->unreliability = pair.unreliability;
  return true;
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
                                   Evaluation* out) const {
  // The same preparation as the plain factoring's, so a finished run gives its very bits.
  thread_local PreparedGraph prepared;
  thread_local FactoringEngine engine;
  thread_local massiv2 states;
  kGraph& work = WorkGraph();
  for (std::size_t v = 1; v < layout.size(); ++v) work.Targets[v] = layout[v];
  states = S;
  if (!PreparedGraph::Build(work, states, &prepared, nullptr)) return false;
  MeasurePair value;
  if (!engine.EvaluateWithin(prepared, numb_, levels, &value)) return false;
  *out = Evaluation{};
  out->engine = EngineKind::Factoring;
  out->value = value.reliability;
  out->unreliability = value.unreliability;
  return true;
}

double LayoutEvaluator::Value(const massiv& layout) const {
  Evaluation e;
  return Evaluate(layout, &e, nullptr) ? e.value : 0.0;
}

}  // namespace termplace
