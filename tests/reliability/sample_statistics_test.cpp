// The statistics of the sampling estimate: the 95% interval in closed-form cases, the merge of
// block sums, and the threads that draw the blocks (each once, own scratch, errors reach the
// caller).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "reliability/sampling/sample_blocks.h"
#include "reliability/sampling/sample_statistics.h"

namespace termplace {
namespace {

SampleBlockSums SumsOf(const std::vector<double>& samples) {
  SampleBlockSums s;
  for (double x : samples) AddSample(s, x);
  return s;
}

SampleBlockSums Counts(std::uint64_t n, std::uint64_t k) {
  SampleBlockSums s;
  s.count = n;
  s.failures = k;
  s.mean = static_cast<double>(k) / static_cast<double>(n);
  return s;
}

TEST(FailureInterval, WilsonIntervalOfFailureCounts) {
  const double z2 = kZ95 * kZ95;
  struct Case {
    std::uint64_t n, k;
    double low, high;
  };
  const Case cases[] = {
      // No failure: [0, z^2 / (n + z^2)], not the empty interval of the normal rule.
      {1000, 0, 0.0, z2 / (1000 + z2)},
      // All failures: [n / (n + z^2), 1].
      {200, 200, 200 / (200 + z2), 1.0},
      // Half: centred on 1/2 with half-width z / (n + z^2) * sqrt(n / 4 + z^2 / 4).
      {100, 50, 0.5 - kZ95 / (100 + z2) * std::sqrt(25 + z2 / 4),
       0.5 + kZ95 / (100 + z2) * std::sqrt(25 + z2 / 4)},
  };
  for (const Case& c : cases) {
    double low = -1;
    double high = -1;
    FailureInterval(Counts(c.n, c.k), false, 0.0, 1.0, &low, &high);
    EXPECT_NEAR(low, c.low, 1e-15) << c.n << " " << c.k;
    EXPECT_NEAR(high, c.high, 1e-15) << c.n << " " << c.k;
  }
}

TEST(FailureInterval, NormalIntervalOfWeightedMeanThenOffsetAndScale) {
  // Weights 0, 0, 2, 4: mean 1.5, sample variance 11/3, standard error sqrt(11/12).
  const SampleBlockSums s = SumsOf({0.0, 0.0, 2.0, 4.0});
  ASSERT_EQ(s.failures, 2u);
  const double se = std::sqrt(11.0 / 12.0);
  // Q's ends are clamped to [0, 1] before the strata's offset and scale apply.
  double low = -1;
  double high = -1;
  SampleBlockSums small = s;
  small.mean = 0.5;
  FailureInterval(small, true, 0.0, 1.0, &low, &high);
  EXPECT_DOUBLE_EQ(low, 0.0);
  EXPECT_DOUBLE_EQ(high, 1.0);
  SampleBlockSums rare = s;
  rare.mean = 3e-3;
  rare.m2 = 3 * 1e-6 * 4;  // standard error 1e-3 over 4 samples
  FailureInterval(rare, true, 0.02, 0.5, &low, &high);
  EXPECT_NEAR(low, 0.02 + 0.5 * (3e-3 - kZ95 * 1e-3), 1e-15);
  EXPECT_NEAR(high, 0.02 + 0.5 * (3e-3 + kZ95 * 1e-3), 1e-15);
  EXPECT_NEAR(s.m2 / 3 / 4, se * se, 1e-15);
  // An offset near 1 never lifts the upper end past 1.
  FailureInterval(rare, true, 0.999999, 1.0, &low, &high);
  EXPECT_EQ(high, 1.0);
  // A single sample has no spread: the interval is the point.
  FailureInterval(SumsOf({0.25}), true, 0.0, 1.0, &low, &high);
  EXPECT_EQ(low, 0.25);
  EXPECT_EQ(high, 0.25);
}

TEST(MergeBlockSums, MergedBlocksMatchOneSequence) {
  std::vector<double> all;
  std::vector<SampleBlockSums> blocks(5);
  for (int b = 0; b < 5; ++b) {
    for (int i = 0; i < 7 + b; ++i) {
      const double x = (i * 7 + b) % 5 == 0 ? 1.0 + 0.1 * b : 0.0;
      all.push_back(x);
      AddSample(blocks[static_cast<std::size_t>(b)], x);
    }
  }
  SampleBlockSums merged;
  MergeBlockSums(merged, SampleBlockSums{});  // an empty block (another process's) changes nothing
  for (const SampleBlockSums& b : blocks) {
    MergeBlockSums(merged, b);
    MergeBlockSums(merged, SampleBlockSums{});
  }
  const SampleBlockSums one = SumsOf(all);
  EXPECT_EQ(merged.count, one.count);
  EXPECT_EQ(merged.failures, one.failures);
  EXPECT_NEAR(merged.mean, one.mean, 1e-15);
  EXPECT_NEAR(merged.m2, one.m2, 1e-13);
  // The central sums against their definition.
  double m2 = 0;
  double m3 = 0;
  double m4 = 0;
  for (double x : all) {
    const double d = x - one.mean;
    m2 += d * d;
    m3 += d * d * d;
    m4 += d * d * d * d;
  }
  for (const SampleBlockSums* s : {static_cast<const SampleBlockSums*>(&merged), &one}) {
    EXPECT_NEAR(s->m2, m2, 1e-12);
    EXPECT_NEAR(s->m3, m3, 1e-12);
    EXPECT_NEAR(s->m4, m4, 1e-12);
  }
}

// The heavy-tailed interval adds to the variance its own standard error: for 0, 0, 0, 8 (mean
// 2) the sample variance is 16 and the fourth central moment (3 * 2^4 + 6^4) / 4.
TEST(HeavyTailedInterval, VarianceRaisedByItsOwnStandardError) {
  const SampleBlockSums s = SumsOf({0.0, 0.0, 0.0, 8.0});
  const double variance = 16;                     // (3 * 4 + 36) / 3
  const double fourth = (3 * 16.0 + 1296.0) / 4;  // (3 * 2^4 + 6^4) / 4
  const double spread = std::sqrt((fourth - variance * variance) / 4);
  const double se = std::sqrt((variance + spread) / 4);
  SampleBlockSums rare = s;
  const double k = 1e-3 / 2;  // scale the samples down so that the ends stay inside [0, 1]
  rare.mean = s.mean * k;
  rare.m2 = s.m2 * k * k;
  rare.m3 = s.m3 * k * k * k;
  rare.m4 = s.m4 * k * k * k * k;
  double low = -1;
  double high = -1;
  HeavyTailedInterval(rare, 0.0, 1.0, &low, &high);
  EXPECT_NEAR(low, std::max(0.0, 2 * k - kZ95 * se * k), 1e-15);
  EXPECT_NEAR(high, 2 * k + kZ95 * se * k, 1e-15);
  // Wider than the normal interval of the same sums.
  double normalLow = -1;
  double normalHigh = -1;
  FailureInterval(rare, true, 0.0, 1.0, &normalLow, &normalHigh);
  EXPECT_GT(high, normalHigh);
}

TEST(ForEachBlock, EveryBlockOnceOnItsOwnSlot) {
  for (int threads : {0, 1, 2, 3}) {
    for (std::uint64_t count : {0u, 1u, 2u, 97u}) {
      std::vector<std::atomic<int>> calls(count);
      std::vector<std::atomic<int>> busy(static_cast<std::size_t>(std::max(1, threads)));
      std::atomic<bool> shared{false};
      ForEachBlock(count, threads, [&](std::uint64_t b, std::size_t slot) {
        ASSERT_LT(slot, busy.size());
        if (busy[slot].fetch_add(1) != 0) shared = true;
        ++calls[b];
        busy[slot].fetch_sub(1);
      });
      EXPECT_FALSE(shared) << threads << " " << count;
      for (std::uint64_t b = 0; b < count; ++b) {
        EXPECT_EQ(calls[b].load(), 1) << threads << " " << count << " " << b;
      }
    }
  }
}

TEST(ForEachBlock, AnExceptionInABlockReachesTheCaller) {
  for (int threads : {1, 2, 4}) {
    EXPECT_THROW(ForEachBlock(64, threads,
                              [](std::uint64_t b, std::size_t) {
                                if (b == 17) throw std::runtime_error("block 17");
                              }),
                 std::runtime_error)
        << threads;
  }
}

}  // namespace
}  // namespace termplace
