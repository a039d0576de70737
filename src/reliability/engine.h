// The facade the search and the front ends evaluate layouts through: one graph, one Numb, one
// engine choice. The engines themselves are in layout_engines.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/graph_types.h"
#include "reliability/layout_engines.h"
#include "reliability/network/evaluation.h"
#include "reliability/network/measure_pair.h"
#include "reliability/network/network.h"
#include "reliability/network/stop_flag.h"

namespace termplace {

/// Evaluates terminal layouts of one graph (KAO, FO, PArray) for one Numb with one engine
/// choice. Evaluate is const and may be called from several threads at once: each calling
/// thread gets an EvaluationScratch of its own, kept for its later calls (copies of an evaluator
/// share them).
class LayoutEvaluator {
 public:
  /// Checks the graph's arrays once (Network::Build; Targets is not read) and makes the engine
  /// options.kind names (MakeEngine). For the frontier engine (asked for, or possible under
  /// Auto and Exact) the vertex order is found here, once per graph.
  LayoutEvaluator(const kGraph& graph, std::uint16_t numb, EngineOptions options);

  /// Reliability of `layout` (n + 1 entries, entry v == 1 makes v a terminal) and 1 - R beside
  /// it (Evaluation::unreliability): terminals enter as present, every other vertex with its
  /// PArray probability. A layout without terminals or of the wrong length evaluates to 0.
  /// False with a reason in *err when the graph breaks the contract or the chosen engine
  /// refuses the instance (no fallback was possible).
  [[nodiscard]] bool Evaluate(const massiv& layout, Evaluation* out, std::string* err) const;

  /// Evaluate, watching the run's stop flag `stop` (may be null): every engine reads it at a
  /// fine grain (the frontier sweep every few thousand states, the factoring every
  /// FactoringContext::kStepsBetweenStopChecks levels, Monte Carlo before every block of 1024
  /// samples and between cut searches). When it is raised the evaluation gives up: false with
  /// kStoppedReason in *err and out->stopped set, so that callers tell a stop from a refusal.
  [[nodiscard]] bool Evaluate(const massiv& layout, Evaluation* out, std::string* err,
                              StopFlag stop) const;

  /// Shorthand: the value alone, 0 on refusal.
  double Value(const massiv& layout) const;

  /// The graph being evaluated.
  const kGraph& graph() const { return graph_; }
  /// The Numb of every evaluation.
  std::uint16_t numb() const { return numb_; }
  /// The engine options of every evaluation.
  const EngineOptions& options() const { return options_; }
  /// The checked graph shared by the engines; null when the arrays break the contract.
  const std::shared_ptr<const Network>& network() const { return network_; }

  /// The choice policy's limits (see AutoEngine).
  static constexpr std::uint32_t kAutoFactoringNonTerminals =
      AutoEngine::kAutoFactoringNonTerminals;
  /// See AutoEngine::kExactFrontierWidth.
  static constexpr int kExactFrontierWidth = AutoEngine::kExactFrontierWidth;
  /// See AutoEngine::kExactFactoringNonTerminals.
  static constexpr std::uint32_t kExactFactoringNonTerminals =
      AutoEngine::kExactFactoringNonTerminals;
  /// See AutoEngine::kAutoTrialWidth.
  static constexpr int kAutoTrialWidth = AutoEngine::kAutoTrialWidth;
  /// See AutoEngine::AutoTrialLevels.
  static std::uint64_t AutoTrialLevels(int width) { return AutoEngine::AutoTrialLevels(width); }

 private:
  kGraph graph_;
  std::uint16_t numb_;
  EngineOptions options_;
  std::shared_ptr<const Network> network_;           // null when the arrays break the contract
  std::string networkRefusal_;                       // why
  std::shared_ptr<const ReliabilityEngine> engine_;  // null with network_; copies share it
  struct ScratchPool;                                // one EvaluationScratch per thread
  std::shared_ptr<ScratchPool> scratch_;             // copies share it
};

}  // namespace termplace
