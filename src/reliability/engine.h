// Choosing the engine that evaluates a layout, and what an evaluation reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/graph_types.h"
#include "reliability/measure_pair.h"
#include "reliability/stop_flag.h"

namespace termplace {

class FrontierEngine;
class CutSearchCache;

/// The ways a layout's reliability can be computed.
enum class EngineKind {
  /// The exact value when an exact engine is expected to finish within the budget (see
  /// LayoutEvaluator::kExactFrontierWidth and kExactFactoringNonTerminals), otherwise the Monte
  /// Carlo estimate, always marked as one. The same for every front end.
  Auto,
  Factoring,   ///< exact: factoring on vertex states
  Frontier,    ///< exact: sweep over a vertex order with a small frontier
  MonteCarlo,  ///< estimate with a confidence interval
  /// Exact only: Auto's exact engines under the same budget, and a refusal with its reason
  /// where neither is expected to finish (instead of running without end).
  Exact,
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
  /// No longer read: Auto estimates wherever no exact engine is expected to finish, in every
  /// front end, and Exact asks for an exact value only. Kept so that older callers compile.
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
  /// The evaluation gave up because the run's stop flag was raised (Evaluate returned false
  /// with kStoppedReason): a stop, not a refusal; the value means nothing.
  bool stopped = false;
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

  /// Evaluate, watching the run's stop flag `stop` (may be null): every engine reads it at a
  /// fine grain (the frontier sweep every few thousand states, the factoring every
  /// FactoringContext::kStepsBetweenStopChecks levels, Monte Carlo before every block of 1024
  /// samples and between cut searches). When it is raised the evaluation gives up: false with
  /// kStoppedReason in *err and out->stopped set, so that callers tell a stop from a refusal.
  bool Evaluate(const massiv& layout, Evaluation* out, std::string* err, StopFlag stop) const;

  /// Shorthand: the value alone, 0 on refusal.
  double Value(const massiv& layout) const;

  /// The graph being evaluated.
  const kGraph& graph() const { return graph_; }
  /// The Numb of every evaluation.
  std::uint16_t numb() const { return numb_; }
  /// The engine options of every evaluation.
  const EngineOptions& options() const { return options_; }

  /// The policy of Auto and Exact, one for every front end. The budget: an exact engine is
  /// expected to finish within about 5 s on one core.
  ///  1. Pieces of at most kAutoFactoringNonTerminals possible non-terminals: the factoring
  ///     (milliseconds).
  ///  2. Otherwise the frontier engine, when the order of the layout's piece is at most
  ///     kExactFrontierWidth wide and the sweep stays within the memory budget; for wide orders
  ///     of the whole graph the factoring first gets AutoTrialLevels(width) levels.
  ///  3. Otherwise the factoring, when the piece has at most kExactFactoringNonTerminals
  ///     possible non-terminals.
  ///  4. Otherwise the factoring gets FactoringTrialLevels() levels (some pieces it finishes
  ///     at once however large, such as adjacent terminals with a small Numb) and answers when
  ///     it finishes within them.
  ///  5. Otherwise Auto estimates by Monte Carlo (Evaluation::estimated), and Exact refuses
  ///     with the reason.
  static constexpr std::uint32_t kAutoFactoringNonTerminals = 14;
  /// Widest order of a piece swept under the budget: sweeps took 0.7 s at width 16 and 13 s
  /// at width 19 (100-vertex unit-disk graph), work growing 3-4 times per unit of width.
  static constexpr int kExactFrontierWidth = 18;
  /// Most possible non-terminals the factoring takes under the budget when the frontier
  /// engine cannot: a 30-vertex sensor network's layouts took 0.1 to 1 s, a 40-vertex one's
  /// 23 to 56 s.
  static constexpr std::uint32_t kExactFactoringNonTerminals = 32;
  /// Before sweeping with an order at least this wide, the factoring gets
  /// AutoTrialLevels(width) levels and answers when it finishes within them.
  static constexpr int kAutoTrialWidth = 15;
  /// Levels of the factoring's trial before a sweep of an order `width` wide: 2^width from
  /// width kAutoTrialWidth to kExactFrontierWidth (a few per cent of the sweep's time), 2^18
  /// past it, none below.
  static std::uint64_t AutoTrialLevels(int width);
  /// Work of the last trial (step 4 above), in vertex and list entries read: about 0.1-0.5 s.
  static constexpr std::uint64_t kFactoringTrialWork = std::uint64_t{1} << 26;
  /// Levels of that trial on a graph of `vertices` vertices and `listed` list entries, each
  /// level reading about all of them: kFactoringTrialWork / (vertices + listed), at least
  /// 4096.
  static std::uint64_t FactoringTrialLevels(std::size_t vertices, std::size_t listed);

 private:
  bool EvaluateFrontier(const massiv2& S, const massiv& layout, Evaluation* out,
                        std::string* err, StopFlag stop, int maxWidth) const;
  // Auto and Exact: the policy above.
  bool EvaluateByPolicy(const massiv2& S, const massiv& layout,
                        std::uint32_t possibleNonTerminals, Evaluation* out, std::string* err,
                        StopFlag stop) const;
  // The factoring of `layout` within `levels` levels; false when they do not suffice or the
  // stop flag was raised (out->stopped then).
  bool FactorWithin(const massiv2& S, const massiv& layout, std::uint64_t levels,
                    Evaluation* out, StopFlag stop) const;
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
