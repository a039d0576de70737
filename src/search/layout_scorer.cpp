/*
 * Turns an evaluator's answers into score results and tallies them. Score and Rescore both end in
 * ScoreWith, which sorts an answer into value, stop or refusal; Rescore may take its evaluator
 * from the cache that At fills. Count passes accepted results on to Tally, whose atomics let
 * threads report without a lock.
 */
#include "search/layout_scorer.h"

#include <algorithm>
#include <string>

namespace termplace {

namespace {

ScoreResult ScoreWith(const LayoutEvaluator& evaluator, const massiv& layout, StopFlag stop) {
  Evaluation evaluation;
  std::string reason;
  if (evaluator.Evaluate(layout, &evaluation, &reason, stop)) return ScoreResult(evaluation);
  // A stop is no refusal: the run drops what comes back once it has been asked to stop.
  if (evaluation.stopped) return ScoreResult::Stop();
  return ScoreResult::Refusal(
      reason.empty() ? std::string("the reliability engine refused a layout") : reason);
}

}  // namespace

ScoreResult EvaluatorScorer::Score(const massiv& layout) const {
  return ScoreWith(evaluator_, layout, stop_);
}

// Building happens under the lock, so threads asking for the same precision share one evaluator.
// The reference outlives the lock because the map holds pointers and a filled slot is not
// replaced.
const LayoutEvaluator& EvaluatorScorer::At(const ScorePrecision& precision) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<LayoutEvaluator>& slot = precise_[precision];
  if (!slot) {
    EngineOptions options = evaluator_.options();
    options.relError = precision.relError;
    options.samples = precision.samples;
    options.seed = precision.seed;
    // Estimates at a precision of their own are the finalists', the run's answer.
    options.sure = true;
    slot = std::make_unique<LayoutEvaluator>(evaluator_.graph(), evaluator_.numb(), options);
  }
  return *slot;
}

ScoreResult EvaluatorScorer::Rescore(const massiv& layout, const ScorePrecision& precision) const {
  const EngineKind kind = evaluator_.options().kind;
  if (kind != EngineKind::Auto && kind != EngineKind::MonteCarlo) return Score(layout);
  return ScoreWith(At(precision), layout, stop_);
}

void EstimateCount::Count(const ScoreResult& result) {
  scored_.fetch_add(1, std::memory_order_relaxed);
  if (result.ok()) Tally(result.evaluation);
}

void EstimateCount::Tally(const Evaluation& evaluation) {
  if (!evaluation.estimated) return;
  estimated_.store(true, std::memory_order_relaxed);
  // The longer side counts, as the interval may be lopsided: 0.93 within 0.90 to 0.94 gives 0.03.
  const double half =
      std::max(evaluation.value - evaluation.low, evaluation.high - evaluation.value);
  double widest = halfWidth_.load(std::memory_order_relaxed);
  // A failed exchange reloads widest, so a wider value stored meanwhile by another thread ends the
  // loop and is kept.
  while (half > widest && !halfWidth_.compare_exchange_weak(widest, half)) {
  }
}

}  // namespace termplace
