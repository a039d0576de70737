// What an evaluation of a layout reports, and the engine choices that produce it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace termplace {

/// The ways a layout's reliability can be computed.
enum class EngineKind {
  /// The exact value when an exact engine is expected to finish within the budget (see
  /// AutoEngine::kExactFrontierWidth and kExactFactoringNonTerminals), otherwise the Monte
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
[[nodiscard]] bool ParseEngineName(std::string_view text, EngineKind* kind, std::string* err);

class SampleBlockSpread;

/// Told how far a Monte Carlo estimate has got, after each round of its samples, on the thread
/// that called the evaluation.
class SampleProgress {
 public:
  virtual ~SampleProgress() = default;
  /// `samples` drawn so far of about `forecast` in all (0: not known yet): a fixed count, or
  /// where the relative-error rule will stop at the rate its interval narrows (as 1 / sqrt of
  /// the samples), capped at its most.
  virtual void Drawn(std::uint64_t samples, std::uint64_t forecast) = 0;
};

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
  /// Monte Carlo: told how far an estimate has got (null: nobody); a front end's progress.
  SampleProgress* progress = nullptr;
  /// Monte Carlo: the estimate is one to report (a search's finalists), so splitting replicates
  /// are drawn again while their own value lies below the certain bound even at a fixed sample
  /// count, as they are for a relative error (see MonteCarloOptions::sure).
  bool sure = false;
  /// Frontier engine: memory all sweeps of one evaluator may hold at once, over all threads;
  /// a layout whose sweep alone needs more is refused (1 GB).
  std::size_t frontierBudgetBytes = std::size_t{1} << 30;
};

/// One evaluation: the value and how it was obtained.
struct Evaluation {
  double value = 0;  ///< the reliability (the estimate for Monte Carlo)
  /// 1 - R, computed directly as the probability of the failing outcomes (never as 1 - value),
  /// so that it keeps its relative precision where R rounds to 1. Layouts are ranked by it.
  double unreliability = 1;
  EngineKind engine = EngineKind::Factoring;  ///< engine that produced the value
  int frontierWidth = -1;                     ///< frontier engine: width of its vertex order
  bool estimated = false;                     ///< true for a sampled estimate
  double stdError = 0;                        ///< estimate: standard error
  double low = 0;                             ///< estimate: lower end of the 95% interval
  double high = 0;                            ///< estimate: upper end of the 95% interval
  std::uint64_t samples = 0;                  ///< estimate: samples drawn
  double unreliabilityLow = 1;                ///< estimate: lower end of the 95% interval of 1 - R
  double unreliabilityHigh = 1;               ///< estimate: upper end of the 95% interval of 1 - R
  /// Estimate: a certain lower bound on 1 - R, the exact probability of the ways of failing the
  /// engine found; the interval never lies below it.
  double unreliabilityBound = 0;
  /// Estimate: the samples' interval lay below that bound even after more were drawn (they
  /// missed ways of failing the engine found), and was moved up to start at it.
  bool belowBound = false;
  /// The evaluation gave up because the run's stop flag was raised (Evaluate returned false
  /// with kStoppedReason): a stop, not a refusal; the value means nothing.
  bool stopped = false;
};

}  // namespace termplace
