// The local clock, read as a time of day, and elapsed-time text.
#pragma once

#include <string>

namespace termplace {

/// Source of the local time of day, as a fraction of a day with millisecond resolution.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Local time of day in days (0.5 is noon), rounded down to whole milliseconds.
  virtual double TimeOfDay() = 0;
};

/// The real local clock.
class SystemClock : public Clock {
 public:
  double TimeOfDay() override;
};

/// Days elapsed from `start` to `now`, both times of day; a run that passed midnight
/// (now < start) has one day added.
double ElapsedDays(double start, double now);

/// "Time: 0 h 0 m 3 s 125 ms": the span from `start` to `now` split into whole units.
std::string ElapsedTimeText(double start, double now);

}  // namespace termplace
