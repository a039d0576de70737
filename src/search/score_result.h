// What a command's evaluation of one layout gives back: its score, or why it has none.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "model/layout_score.h"
#include "reliability/network/evaluation.h"

namespace termplace {

/// The score of a layout as a command evaluates it, with the engine's refusal or the stop that
/// cut it short returned beside it: a refused or stopped evaluation has no score (R 0, Q 1), and
/// whoever asked ends its command with the first refusal it meets.
struct ScoreResult {
  ScoreResult() = default;
  /// An accepted score without more to say of it (an exact value).
  ScoreResult(LayoutScore accepted) : score(accepted) {
    evaluation.value = accepted.r;
    evaluation.unreliability = accepted.q;
  }
  /// An accepted evaluation, with how it was obtained (an estimate's interval included).
  ScoreResult(const Evaluation& accepted)
      : score{accepted.value, accepted.unreliability}, evaluation(accepted) {}
  /// The engine refused the layout, for `reason`.
  static ScoreResult Refusal(std::string reason) {
    ScoreResult result;
    result.refusal = std::move(reason);
    return result;
  }
  /// The evaluation was cut short by a stop (which is no refusal).
  static ScoreResult Stop() {
    ScoreResult result;
    result.stopped = true;
    return result;
  }

  LayoutScore score;      ///< the layout's score; R 0, Q 1 when refused or stopped
  Evaluation evaluation;  ///< the whole evaluation behind the score
  std::string refusal;    ///< the engine's reason; not empty exactly when it refused the layout
  bool stopped = false;   ///< cut short by a stop: the score is not the layout's

  /// True when the engine refused the layout.
  bool refused() const { return !refusal.empty(); }
  /// True when the score is the layout's: neither refused nor stopped.
  bool ok() const { return !refused() && !stopped; }
};

/// The first refusal met by the evaluations of one parallel step, kept for the thread that
/// runs the step to report once the step has ended. Safe from several threads; O(1) per call
/// apart from copying the reason.
class FirstRefusal {
 public:
  /// Keeps `result`'s refusal when it is one and none was kept before.
  void Offer(const ScoreResult& result) {
    if (!result.refused()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!met_.load(std::memory_order_relaxed)) reason_ = result.refusal;
    met_.store(true, std::memory_order_release);
  }
  /// True once a refusal was met: the step's other evaluations may be skipped.
  bool Met() const { return met_.load(std::memory_order_acquire); }
  /// The first refusal's reason (empty when none was met); read after the step has ended.
  const std::string& Reason() const { return reason_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> met_{false};
  std::string reason_;
};

}  // namespace termplace
