// The run's stop flag as the engines read it.
#pragma once

#include <atomic>

namespace termplace {

/// A run's stop flag: an evaluation that finds it raised gives up at its next check and says so.
/// Null when the evaluation cannot be stopped.
using StopFlag = const std::atomic<bool>*;

/// The reason an evaluation that gave up for its stop flag returns.
inline constexpr const char* kStoppedReason = "the evaluation was stopped";

/// True when the flag is given and raised. O(1).
inline bool StopRaised(StopFlag stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace termplace
