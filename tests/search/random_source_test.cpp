#include "search/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace termplace {
namespace {

std::vector<std::uint32_t> Draws(RandomSource& source, int count) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(source.Integer(1'000'000'007u));
  }
  return out;
}

TEST(RandomSourceTest, SeededModeIsReproducibleAcrossReseeds) {
  RandomSource a(42);
  RandomSource b(42);
  const auto first = Draws(a, 8);
  EXPECT_EQ(first, Draws(b, 8));

  // A reseed starts a new sequence, the same one in every source with the same seed.
  a.Reseed();
  b.Reseed();
  const auto second = Draws(a, 8);
  EXPECT_EQ(second, Draws(b, 8));
  EXPECT_NE(first, second);

  // Switching a source to a seed starts over from that seed's first sequence.
  RandomSource c(7);
  c.UseSeed(42);
  EXPECT_EQ(first, Draws(c, 8));

  RandomSource other(43);
  EXPECT_NE(first, Draws(other, 8));
}

TEST(RandomSourceTest, ClockReseedsInQuickSuccessionDiffer) {
  // Reseeds within one clock tick must still start different sequences, or consecutive
  // generations of a fast search would repeat each other's draws.
  RandomSource source;
  std::vector<std::vector<std::uint32_t>> sequences;
  for (int i = 0; i < 5; ++i) {
    source.Reseed();
    sequences.push_back(Draws(source, 4));
  }
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    for (std::size_t j = i + 1; j < sequences.size(); ++j) {
      EXPECT_NE(sequences[i], sequences[j]) << i << " " << j;
    }
  }
  RandomSource again;
  EXPECT_NE(Draws(again, 4), sequences.front());
}

TEST(RandomSourceTest, IntegerStaysInRange) {
  RandomSource source(1);
  for (std::uint32_t k : {1u, 2u, 3u, 7u, 1000u, 65535u, 4'294'967'295u}) {
    for (int i = 0; i < 2000; ++i) {
      ASSERT_LT(source.Integer(k), k) << k;
    }
  }
}

TEST(RandomSourceTest, IntegerIsUnbiased) {
  RandomSource source(2);
  // Small range: every value about equally often (6 sigma is about 550 here).
  std::vector<int> counts(6, 0);
  for (int i = 0; i < 60'000; ++i) {
    ++counts[source.Integer(6)];
  }
  for (int c : counts) {
    EXPECT_NEAR(c, 10'000, 550);
  }
  // A range of 3 * 2^30 is where shortcuts show: a plain modulo gives the values below 2^30
  // half the draws instead of a third, and multiply-and-shift without redraws gives the
  // multiples of 3 half the draws.
  const std::uint32_t k = 3u << 30;
  int low = 0;
  int multiplesOfThree = 0;
  const int draws = 30'000;
  for (int i = 0; i < draws; ++i) {
    const std::uint32_t v = source.Integer(k);
    low += v < (1u << 30) ? 1 : 0;
    multiplesOfThree += v % 3 == 0 ? 1 : 0;
  }
  EXPECT_NEAR(low, draws / 3, 600);
  EXPECT_NEAR(multiplesOfThree, draws / 3, 600);
}

TEST(RandomSourceTest, RealIsInUnitIntervalWithFullPrecision) {
  RandomSource source(3);
  double sum = 0;
  bool lowBitSeen = false;
  const int draws = 20'000;
  for (int i = 0; i < draws; ++i) {
    const double r = source.Real();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    sum += r;
    // With 53 random bits, r * 2^53 is odd about half the time; 32 bits would never give that.
    lowBitSeen = lowBitSeen || std::fmod(std::ldexp(r, 53), 2.0) == 1.0;
  }
  EXPECT_NEAR(sum / draws, 0.5, 0.01);
  EXPECT_TRUE(lowBitSeen);
}

TEST(RandomSourceTest, ProcessRandomIsOneObject) { EXPECT_EQ(&ProcessRandom(), &ProcessRandom()); }

}  // namespace
}  // namespace termplace
