/*
 * Evaluates terminal layouts of one graph through an engine chosen at construction. The
 * constructor checks the graph and makes the engine; if the check refuses, the reason is kept and
 * every later Evaluate answers from it. Otherwise Evaluate bundles the network, layout, Numb, stop
 * flag and the calling thread's scratch into a query for the engine. The name functions convert
 * between engine kinds and their text.
 */
#include "reliability/engine.h"

#include <tbb/enumerable_thread_specific.h>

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
    case EngineKind::Exact:
      return "exact";
  }
  return "auto";
}

bool ParseEngineName(std::string_view text, EngineKind* kind, std::string* err) {
  // Compares with EngineName's own output, so both directions share one spelling. The match is
  // case-sensitive, and *kind is left untouched when nothing matches.
  for (EngineKind k : {EngineKind::Auto, EngineKind::Exact, EngineKind::Factoring,
                       EngineKind::Frontier, EngineKind::MonteCarlo}) {
    if (text == EngineName(k)) {
      *kind = k;
      return true;
    }
  }
  if (err) {
    *err = "unknown engine '" + std::string(text) + "' (auto, exact, factoring, frontier or mc)";
  }
  return false;
}

// The search's workers (oneTBB threads, or the caller's) each keep the scratch of their
// evaluations here, made on a thread's first call.
struct LayoutEvaluator::ScratchPool {
  tbb::enumerable_thread_specific<EvaluationScratch> perThread;
};

LayoutEvaluator::LayoutEvaluator(const kGraph& graph, std::uint16_t numb, EngineOptions options)
    : graph_(graph), numb_(numb), options_(options), scratch_(std::make_shared<ScratchPool>()) {
  if (Network::Build(graph_, &network_, &networkRefusal_)) {
    engine_ = MakeEngine(network_, options_);
  } else {
    // With no network the engine stays null too, and that null is what Evaluate tests.
    network_.reset();
  }
}

bool LayoutEvaluator::Evaluate(const massiv& layout, Evaluation* out, std::string* err) const {
  return Evaluate(layout, out, err, nullptr);
}

bool LayoutEvaluator::Evaluate(const massiv& layout, Evaluation* out, std::string* err,
                               StopFlag stop) const {
  if (!engine_) {
    *out = Evaluation{};
    // No engine ran, so a kind is filled in for the report: Monte Carlo if asked for, factoring
    // for every other choice.
    out->engine =
        options_.kind == EngineKind::MonteCarlo ? EngineKind::MonteCarlo : EngineKind::Factoring;
    // A layout of the wrong length measures 0 whatever the graph, as before the check.
    if (layout.size() != graph_.KAO.size()) return true;
    if (err) *err = networkRefusal_;
    return false;
  }
  // local() creates this thread's scratch on first use and returns the same one later, so
  // concurrent calls do not share buffers.
  const LayoutQuery query{network_, layout, numb_, stop, &scratch_->perThread.local()};
  return engine_->Evaluate(query, out, err);
}

double LayoutEvaluator::Value(const massiv& layout) const {
  Evaluation e;
  // Passing null for the error drops the reason, so a refusal cannot be told from a true
  // reliability of 0.
  return Evaluate(layout, &e, nullptr) ? e.value : 0.0;
}

}  // namespace termplace
