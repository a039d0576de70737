/*
 * Checks that two times of day, both given as fractions of a day, turn into a span and its text.
 * The parameterized cases feed a start and an end to ElapsedTimeText and compare the whole string,
 * and a separate test pins the midnight rule of ElapsedDays. The last test reads the real clock,
 * so it checks only range and resolution, not a value.
 */
#include "search/clock.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

namespace termplace {
namespace {

// Times are fractions of a day, so 3.125 * kSecond added to a start must read as 3 s 125 ms.
constexpr double kSecond = 1.0 / 86'400.0;

struct ElapsedCase {
  const char* name;
  double start;
  double now;
  const char* text;
};

void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.name; }

class ElapsedTimeTextTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTimeTextTest, SplitsTheSpanIntoWholeUnits) {
  const ElapsedCase& c = GetParam();
  EXPECT_EQ(ElapsedTimeText(c.start, c.now), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, ElapsedTimeTextTest,
    ::testing::Values(
        ElapsedCase{"ThreeSeconds", 0.5, 0.5 + 3.125 * kSecond, "Time: 0 h 0 m 3 s 125 ms"},
        ElapsedCase{"BelowHalfAMillisecond", 0.25, 0.25 + 0.0004 * kSecond,
                    "Time: 0 h 0 m 0 s 0 ms"},
        ElapsedCase{"NoLeadingZeros", 0.1, 0.1 + (10 * 3600 + 5 * 60 + 7) * kSecond,
                    "Time: 10 h 5 m 7 s 0 ms"},
        // 23:59:58 to 00:00:01.5 is three and a half seconds, not minus a day.
        ElapsedCase{"PastMidnight", 1.0 - 2 * kSecond, 1.5 * kSecond, "Time: 0 h 0 m 3 s 500 ms"},
        // 3/2048 of a day is exactly 126562.5 ms: the half goes to the even neighbour.
        ElapsedCase{"HalfGoesToEven", 0.0, 3.0 / 2048.0, "Time: 0 h 2 m 6 s 562 ms"},
        ElapsedCase{"HalfGoesUpToEven", 0.0, 1.0 / 2048.0, "Time: 0 h 0 m 42 s 188 ms"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A negative span means midnight was passed: 0.25 - 0.75 is -0.5, plus one day gives 0.5. Equal
// times must stay at zero and not become a full day.
TEST(ElapsedDaysTest, AddsADayOnlyToNegativeSpans) {
  EXPECT_DOUBLE_EQ(ElapsedDays(0.25, 0.75), 0.5);
  EXPECT_DOUBLE_EQ(ElapsedDays(0.75, 0.25), 0.5);
  EXPECT_EQ(ElapsedDays(0.3, 0.3), 0.0);
}

TEST(SystemClockTest, ReadsATimeOfDayInWholeMilliseconds) {
  SystemClock clock;
  const double t = clock.TimeOfDay();
  EXPECT_GE(t, 0.0);
  EXPECT_LT(t, 1.0);
  const double ms = t * 86'400'000.0;
  // Dividing by a day and multiplying back leaves a small rounding error, so the distance to a
  // whole millisecond is compared with a tolerance.
  EXPECT_NEAR(ms, std::round(ms), 1e-6);
}

}  // namespace
}  // namespace termplace
