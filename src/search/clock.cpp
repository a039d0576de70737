#include "search/clock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace termplace {
namespace {

constexpr double kMsPerDay = 86'400'000.0;

/// x rounded to the nearest whole number, an exact half going to the even neighbour; done
/// by hand so that the result does not depend on the floating-point rounding mode.
double RoundHalfEven(double x) {
  const double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5) {
    return below + 1;
  }
  if (fraction < 0.5) {
    return below;
  }
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

double SystemClock::TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Whole seconds and the milliseconds within the second, also for times before the epoch.
  auto seconds = sinceEpoch / 1000;
  auto millis = sinceEpoch % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const auto wholeSeconds = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&wholeSeconds, &local) == nullptr) {
    return 0;
  }
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  const std::int64_t msOfDay =
      ((static_cast<std::int64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + second) * 1000 +
      millis;
  return static_cast<double>(msOfDay) / kMsPerDay;
}

double ElapsedDays(double start, double now) {
  const double d = now - start;
  // Both are times of day: a span that comes out negative ran past midnight.
  return d < 0 ? d + 1.0 : d;
}

std::string ElapsedTimeText(double start, double now) {
  const double ms = RoundHalfEven(ElapsedDays(start, now) * kMsPerDay);
  // Spans outside one day come only from readings that are not times of day; keep them
  // inside what the integer split can hold.
  std::int64_t total = 0;
  if (ms > 0) {
    total = ms < 1e15 ? static_cast<std::int64_t>(ms) : std::int64_t{1'000'000'000'000'000};
  }
  const std::int64_t hours = total / 3'600'000;
  const std::int64_t minutes = (total / 60'000) % 60;
  const std::int64_t seconds = (total % 60'000) / 1'000;
  const std::int64_t millis = total % 1'000;
  return "Time: " + std::to_string(hours) + " h " + std::to_string(minutes) + " m " +
         std::to_string(seconds) + " s " + std::to_string(millis) + " ms";
}

}  // namespace termplace
