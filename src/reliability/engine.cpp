#include "reliability/engine.h"

#include "reliability/layout_evaluation.h"
#include "reliability/monte_carlo.h"

namespace termplace {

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
    : graph_(graph), numb_(numb), options_(options) {}

bool LayoutEvaluator::Evaluate(const massiv& layout, Evaluation* out, std::string* err) const {
  if (options_.kind == EngineKind::MonteCarlo) {
    return EstimateLayout(graph_, layout, numb_, options_, out, err);
  }
  // Factoring alone for now; each thread evaluates on its own copy of the graph's layout.
  thread_local kGraph work;
  work.KAO = graph_.KAO;
  work.FO = graph_.FO;
  work.PArray = graph_.PArray;
  work.Targets.assign(graph_.KAO.size(), 0);
  *out = Evaluation{};
  out->engine = EngineKind::Factoring;
  out->value = WSN(work, layout, numb_);
  return true;
}

double LayoutEvaluator::Value(const massiv& layout) const {
  Evaluation e;
  return Evaluate(layout, &e, nullptr) ? e.value : 0.0;
}

}  // namespace termplace
