#include "search/layout_scorer.h"

#include <algorithm>
#include <string>

namespace termplace {

ScoreResult EvaluatorScorer::Score(const massiv& layout) const {
  Evaluation evaluation;
  std::string reason;
  if (evaluator_.Evaluate(layout, &evaluation, &reason, stop_)) return ScoreResult(evaluation);
  // A stop is no refusal: the run drops what comes back once it has been asked to stop.
  if (evaluation.stopped) return ScoreResult::Stop();
  return ScoreResult::Refusal(
      reason.empty() ? std::string("the reliability engine refused a layout") : reason);
}

void EstimateCount::Count(const ScoreResult& result) {
  scored_.fetch_add(1, std::memory_order_relaxed);
  if (result.ok()) Tally(result.evaluation);
}

void EstimateCount::Tally(const Evaluation& evaluation) {
  if (!evaluation.estimated) return;
  estimated_.store(true, std::memory_order_relaxed);
  const double half =
      std::max(evaluation.value - evaluation.low, evaluation.high - evaluation.value);
  double widest = halfWidth_.load(std::memory_order_relaxed);
  while (half > widest && !halfWidth_.compare_exchange_weak(widest, half)) {
  }
}

}  // namespace termplace
