// How a run values its layouts: one interface, the evaluator behind it and decorators around
// it (a test's hook, a front end's count, the tally of estimates).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "model/graph_types.h"
#include "reliability/engine.h"
#include "reliability/network/stop_flag.h"
#include "search/score_result.h"

namespace termplace {

/// How sure an estimate asked for apart from the run's own is to be: its samples, or the
/// relative half-width of its interval of 1 - R, and the sample stream it draws from. Every
/// layout asked at one precision draws from the same stream (common random numbers), so their
/// errors go together and their order is steadier than their values.
struct ScorePrecision {
  std::uint64_t samples = 0;  ///< samples to draw; 0: as many as relError asks
  double relError = 0;        ///< relative half-width of the interval asked for
  std::uint64_t seed = 0;     ///< the sample stream
  auto operator<=>(const ScorePrecision&) const = default;
};

/// Values layouts for a run: each call returns the layout's whole evaluation, the engine's
/// refusal or the stop that cut it short. Safe from several threads at once.
class LayoutScorer {
 public:
  virtual ~LayoutScorer() = default;
  /// The evaluation of `layout` (n + 1 entries, entry v == 1 makes v a terminal).
  virtual ScoreResult Score(const massiv& layout) const = 0;
  /// The evaluation of `layout` estimated at `precision` instead of the run's own; an exact
  /// value stays what it is. A scorer that cannot estimate apart gives Score(layout).
  virtual ScoreResult Rescore(const massiv& layout, const ScorePrecision& precision) const {
    (void)precision;
    return Score(layout);
  }
};

/// Puts a decorator around the scorer a run builds (a test's scripted values, a count): given
/// the inner scorer, returns the one the run scores through. The inner scorer outlives it.
using ScorerWrap = std::function<std::unique_ptr<LayoutScorer>(const LayoutScorer& inner)>;

/// The evaluator as a scorer, watching the run's stop flag. Cost: one evaluation per call; the
/// first Rescore at a precision builds an evaluator for it (the graph checked again, and its
/// vertex order found again where an exact engine may answer), kept for later calls.
class EvaluatorScorer final : public LayoutScorer {
 public:
  /// Scores with `evaluator` (which must outlive it), stopping when `stop` is raised.
  EvaluatorScorer(const LayoutEvaluator& evaluator, StopFlag stop)
      : evaluator_(evaluator), stop_(stop) {}
  ScoreResult Score(const massiv& layout) const override;
  /// With the evaluator's engine choice and the precision's samples, relative error and seed.
  /// An exact engine asked for by name scores as Score does.
  ScoreResult Rescore(const massiv& layout, const ScorePrecision& precision) const override;

 private:
  /// The evaluator for `precision`, built on first use.
  const LayoutEvaluator& At(const ScorePrecision& precision) const;

  const LayoutEvaluator& evaluator_;
  StopFlag stop_;
  mutable std::mutex mutex_;
  mutable std::map<ScorePrecision, std::unique_ptr<LayoutEvaluator>> precise_;
};

/// Calls `before` on the scoring thread, then scores with the inner scorer. Whatever `before`
/// throws reaches the caller as if the evaluation had thrown.
class HookedScorer final : public LayoutScorer {
 public:
  /// `inner` must outlive the decorator.
  HookedScorer(const LayoutScorer& inner, std::function<void()> before)
      : inner_(inner), before_(std::move(before)) {}
  ScoreResult Score(const massiv& layout) const override {
    if (before_) before_();
    return inner_.Score(layout);
  }
  ScoreResult Rescore(const massiv& layout, const ScorePrecision& precision) const override {
    if (before_) before_();
    return inner_.Rescore(layout, precision);
  }

 private:
  const LayoutScorer& inner_;
  std::function<void()> before_;
};

/// The count of a run's evaluations and the tally of their estimates: whether any was one and
/// half the widest interval met, which is how many digits a run may show of its values.
/// Thread-safe; O(1) per call.
class EstimateCount {
 public:
  /// Counts one evaluation that came back (accepted or not); `accepted` is tallied.
  void Count(const ScoreResult& result);
  /// Tallies an accepted evaluation made elsewhere (by another process), without counting it.
  void Tally(const Evaluation& evaluation);
  /// True once an accepted evaluation was an estimate.
  bool estimated() const { return estimated_.load(std::memory_order_relaxed); }
  /// Half the widest interval among the estimates (0 while all were exact).
  double halfWidth() const { return halfWidth_.load(std::memory_order_relaxed); }
  /// Evaluations counted.
  std::uint64_t scored() const { return scored_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> estimated_{false};
  std::atomic<double> halfWidth_{0};
  std::atomic<std::uint64_t> scored_{0};
};

/// Scores with the inner scorer and counts what comes back into an EstimateCount.
class CountingScorer final : public LayoutScorer {
 public:
  /// `inner` and `count` must outlive the decorator.
  CountingScorer(const LayoutScorer& inner, EstimateCount& count) : inner_(inner), count_(count) {}
  ScoreResult Score(const massiv& layout) const override {
    ScoreResult result = inner_.Score(layout);
    count_.Count(result);
    return result;
  }
  /// Not counted: estimates asked apart are reported by whoever asked for them, and a loose
  /// one's interval says nothing of the digits the run's values have.
  ScoreResult Rescore(const massiv& layout, const ScorePrecision& precision) const override {
    return inner_.Rescore(layout, precision);
  }

 private:
  const LayoutScorer& inner_;
  EstimateCount& count_;
};

}  // namespace termplace
