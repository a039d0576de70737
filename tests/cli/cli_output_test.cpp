// Text forms of sampled estimates.
#include "cli/cli_output.h"

#include <gtest/gtest.h>

namespace termplace {
namespace {

TEST(FormatEstimate, HalfWidthRoundedUpToTwoDigitsAndValueToTheSamePlace) {
  struct Case {
    double value, low, high;
    std::uint64_t samples;
    const char* expected;
  };
  // The half-width decides the decimals of both numbers. In the first row 0.99994 - 0.99993 is
  // 0.00001, which takes six decimals to show two digits (0.000010), so the value reads 0.999930.
  // A zero width gives no place to follow, and the value stays 0.25.
  const Case cases[] = {
      {0.99993, 0.99992, 0.99994, 1200000, "0.999930 ± 0.000010 (95%, 1.2e6 samples)"},
      // Asymmetric interval: the larger side is shown.
      {0.9, 0.88, 0.91, 3072, "0.900 ± 0.020 (95%, 3072 samples)"},
      // 0.0123 rounds up to 0.013, never down.
      {0.5, 0.4877, 0.5123, 100000, "0.500 ± 0.013 (95%, 1e5 samples)"},
      {0.25, 0.25, 0.25, 0, "0.25 ± 0 (95%, 0 samples)"},
      {0.5, 0.0, 1.0, 99999, "0.50 ± 0.50 (95%, 99999 samples)"},
  };
  for (const Case& c : cases) {
    Evaluation e;
    e.value = c.value;
    e.low = c.low;
    e.high = c.high;
    e.samples = c.samples;
    EXPECT_EQ(FormatEstimate(e), c.expected);
  }
}

TEST(FormatUnreliabilityEstimate, DigitsFollowTheIntervalRelativeToTheValueBoundBeside) {
  struct Case {
    double q, low, high, bound;
    const char* expected;
  };
  // The bound keeps three digits whatever the interval does: 0.0123456 reads 0.0123 beside ends
  // printed as finely as 0.02009878. Trailing zeros are dropped, so 3.2e-17 stays short although
  // three digits are allowed.
  const Case cases[] = {
      // ~10%: three digits
      {3.2e-17, 2.9e-17, 3.5e-17, 1e-17, "3.2e-17 (95%: 2.9e-17 to 3.5e-17; at least 1e-17)"},
      // ~1e-5
      {0.020099, 0.02009878, 0.0200992, 0.0123456,
       "0.020099 (95%: 0.02009878 to 0.0200992; at least 0.0123)"},
      // no width: three at the least
      {1e-12, 1e-12, 1e-12, 1e-12, "1e-12 (95%: 1e-12 to 1e-12; at least 1e-12)"},
      // nothing found: the bound reads 0
      {0, 0, 3.7e-6, 0, "0 (95%: 0 to 3.7e-06; at least 0)"},
  };
  for (const Case& c : cases) {
    Evaluation e;
    e.unreliability = c.q;
    e.unreliabilityLow = c.low;
    e.unreliabilityHigh = c.high;
    e.unreliabilityBound = c.bound;
    EXPECT_EQ(FormatUnreliabilityEstimate(e), c.expected) << c.q;
  }
}

TEST(FormatSampleCount, WholeBelowOneHundredThousandThenTwoDigits) {
  EXPECT_EQ(FormatSampleCount(0), "0");
  // This value and the next sit on either side of the switch to exponent form. A zero second digit
  // is dropped, hence 1e5 and not 1.0e5.
  EXPECT_EQ(FormatSampleCount(99999), "99999");
  EXPECT_EQ(FormatSampleCount(100000), "1e5");
  EXPECT_EQ(FormatSampleCount(1234567), "1.2e6");
  EXPECT_EQ(FormatSampleCount(9960000), "1e7");  // 9.96 rounds to 10.0
  // The largest unsigned 64-bit value, 2^64 - 1, must still format without overflow.
  EXPECT_EQ(FormatSampleCount(18446744073709551615ULL), "1.8e19");
}

}  // namespace
}  // namespace termplace
