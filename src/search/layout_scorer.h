// How a run values its layouts: one interface, the evaluator behind it and decorators around
// it (a test's hook, a front end's count, the tally of estimates).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "model/graph_types.h"
#include "reliability/engine.h"
#include "reliability/network/stop_flag.h"
#include "search/score_result.h"

namespace termplace {

/// Values layouts for a run: each call returns the layout's whole evaluation, the engine's
/// refusal or the stop that cut it short. Safe from several threads at once.
class LayoutScorer {
 public:
  virtual ~LayoutScorer() = default;
  /// The evaluation of `layout` (n + 1 entries, entry v == 1 makes v a terminal).
  virtual ScoreResult Score(const massiv& layout) const = 0;
};

/// Puts a decorator around the scorer a run builds (a test's scripted values, a count): given
/// the inner scorer, returns the one the run scores through. The inner scorer outlives it.
using ScorerWrap = std::function<std::unique_ptr<LayoutScorer>(const LayoutScorer& inner)>;

/// The evaluator as a scorer, watching the run's stop flag. Cost: one evaluation per call.
class EvaluatorScorer final : public LayoutScorer {
 public:
  /// Scores with `evaluator` (which must outlive it), stopping when `stop` is raised.
  EvaluatorScorer(const LayoutEvaluator& evaluator, StopFlag stop)
      : evaluator_(evaluator), stop_(stop) {}
  ScoreResult Score(const massiv& layout) const override;

 private:
  const LayoutEvaluator& evaluator_;
  StopFlag stop_;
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

 private:
  const LayoutScorer& inner_;
  EstimateCount& count_;
};

}  // namespace termplace
