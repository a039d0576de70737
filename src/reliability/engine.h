// Choosing the engine that evaluates a layout, and what an evaluation reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/graph_types.h"

namespace termplace {

class FrontierEngine;
class CutSearchCache;
class SampleBlockSpread;

/// The ways a layout's reliability can be computed.
enum class EngineKind {
  Auto,        ///< the engine expected to be fastest, with fallback on refusal
  Factoring,   ///< exact: factoring on vertex states
  Frontier,    ///< exact: sweep over a vertex order with a small frontier
  MonteCarlo,  ///< estimate with a confidence interval
};

/// Name of an engine as written on the command line and in JSON ("auto", "factoring", ...).
const char* EngineName(EngineKind kind);

/// Reads an engine name; false with a reason in *err for an unknown name.
bool ParseEngineName(std::string_view text, EngineKind* kind, std::string* err);

/// How to choose and tune the engine; one value serves a whole run.
struct EngineOptions {
  EngineKind kind = EngineKind::Auto;  ///< engine asked for
  std::uint64_t samples = 0;           ///< Monte Carlo: fixed sample count (0: use relError)
  double relError = 0;                 ///< Monte Carlo: stop at this relative half-width of Q
  std::uint64_t seed = 0;              ///< Monte Carlo: sample stream (the same for a whole run)
  int threads = 1;                     ///< Monte Carlo: threads one estimate may use
  /// Monte Carlo: processes the sample blocks are spread over (null: this one alone); every
  /// process must then run the same estimates in the same order.
  SampleBlockSpread* spread = nullptr;
  /// Auto: when the frontier engine cannot take the piece (too wide, or refused) and the piece
  /// is too large for the factoring to finish in about a second (more than
  /// LayoutEvaluator::kAutoEstimateNonTerminals possible non-terminals), estimate by Monte
  /// Carlo instead; Evaluation::estimated says so. Off: Auto always answers exactly.
  bool allowEstimate = false;
  /// Frontier engine: memory all sweeps of one evaluator may hold at once, over all threads;
  /// a layout whose sweep alone needs more is refused (1 GB).
  std::size_t frontierBudgetBytes = std::size_t{1} << 30;
};

/// One evaluation: the value and how it was obtained.
struct Evaluation {
  double value = 0;                        ///< the reliability (the estimate for Monte Carlo)
  /// 1 - R, computed directly as the probability of the failing outcomes (never as 1 - value),
  /// so that it keeps its relative precision where R rounds to 1. Layouts are ranked by it.
  double unreliability = 1;
  EngineKind engine = EngineKind::Factoring;  ///< engine that produced the value
  int frontierWidth = -1;                  ///< frontier engine: width of its vertex order
  bool estimated = false;                  ///< true for a sampled estimate
  double stdError = 0;                     ///< estimate: standard error
  double low = 0;                          ///< estimate: lower end of the 95% interval
  double high = 0;                         ///< estimate: upper end of the 95% interval
  std::uint64_t samples = 0;               ///< estimate: samples drawn
  double unreliabilityLow = 1;             ///< estimate: lower end of the 95% interval of 1 - R
  double unreliabilityHigh = 1;            ///< estimate: upper end of the 95% interval of 1 - R
};

/// Evaluates terminal layouts of one graph (KAO, FO, PArray) for one Numb with one engine
/// choice. Evaluate is const and may be called from several threads at once.
class LayoutEvaluator {
 public:
  /// Keeps a copy of the graph's arrays; Targets is not read. For the frontier engine (asked
  /// for, or possible under Auto) the vertex order is found here, once per graph.
  LayoutEvaluator(const kGraph& graph, std::uint16_t numb, EngineOptions options);

  /// Reliability of `layout` (n + 1 entries, entry v == 1 makes v a terminal): terminals enter
  /// as present, every other vertex with its PArray probability. A layout without terminals or
  /// of the wrong length evaluates to 0. False with a reason in *err when the chosen engine
  /// refuses the instance (no fallback was possible).
  bool Evaluate(const massiv& layout, Evaluation* out, std::string* err) const;

  /// Shorthand: the value alone, 0 on refusal.
  double Value(const massiv& layout) const;

  /// The graph being evaluated.
  const kGraph& graph() const { return graph_; }
  /// The Numb of every evaluation.
  std::uint16_t numb() const { return numb_; }
  /// The engine options of every evaluation.
  const EngineOptions& options() const { return options_; }

  /// Auto's choice before any refusal: the frontier engine for pieces of more than
  /// kAutoFactoringNonTerminals possible non-terminals whose order is at most
  /// kAutoFrontierWidth wide, the factoring otherwise.
  static constexpr std::uint32_t kAutoFactoringNonTerminals = 14;
  /// See kAutoFactoringNonTerminals.
  static constexpr int kAutoFrontierWidth = 22;
  /// With allowEstimate, Auto estimates instead of factoring pieces of more possible
  /// non-terminals than this that the frontier engine cannot take: factoring a 30-vertex sensor
  /// network's layouts took 0.1 to 1 s, a 40-vertex one's 23 to 56 s.
  static constexpr std::uint32_t kAutoEstimateNonTerminals = 32;
  /// Auto: before sweeping with an order at least this wide, the factoring gets
  /// AutoTrialLevels(width) levels and answers when it finishes within them.
  static constexpr int kAutoTrialWidth = 15;
  /// Levels of the factoring's trial before a sweep of an order `width` wide: 2^width from
  /// width kAutoTrialWidth on (a few per cent of the sweep's time at widths 15-22), else none.
  static std::uint64_t AutoTrialLevels(int width);

 private:
  bool EvaluateFrontier(const massiv2& S, const massiv& layout, Evaluation* out,
                        std::string* err) const;
  // The factoring of `layout` within `levels` levels; false when they do not suffice.
  bool FactorWithin(const massiv2& S, const massiv& layout, std::uint64_t levels,
                    Evaluation* out) const;
  // This thread's copy of the graph for the factoring.
  kGraph& WorkGraph() const;

  kGraph graph_;
  std::uint64_t id_;  // names this evaluator's graph in the per-thread work copies
  std::uint16_t numb_;
  EngineOptions options_;
  std::shared_ptr<const FrontierEngine> frontier_;  // null when not prepared or refused
  std::string frontierRefusal_;                     // why the frontier engine cannot take the graph
  std::shared_ptr<const CutSearchCache> cutCache_;  // estimates: cut searches shared by layouts
};

}  // namespace termplace
