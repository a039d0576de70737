// A clock that tests move by hand, shared by the search and window tests.
#pragma once

#include <cmath>

#include "search/clock.h"

namespace termplace::testing {

/// Reads `now` and then moves on by `step` (0: it stands still); times of day wrap at midnight.
/// `reads` counts the readings.
class FakeClock : public Clock {
 public:
  double now = 0.5;  ///< the next reading, a time of day in days
  double step = 0;   ///< how far each reading moves the clock on
  int reads = 0;     ///< readings so far
  /// Returns `now` and moves it on by `step`.
  double TimeOfDay() override {
    const double reading = now;
    now = std::fmod(now + step, 1.0);
    ++reads;
    return reading;
  }
};

}  // namespace termplace::testing
