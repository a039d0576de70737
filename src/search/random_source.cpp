#include "search/random_source.h"

#include <atomic>
#include <chrono>

#include "model/mix_bits.h"

namespace termplace {
namespace {

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

/// Counts clock reseeds across the whole process.
std::atomic<std::uint64_t> clockReseeds{0};

/// A seed from the clock. The search reseeds at the start of every generation, and on a small
/// graph many generations fit into one tick of the clock; a seed from the time alone would
/// then restart the same sequence generation after generation, so every such generation
/// would pick the same parents and make the same moves. Mixing in a running count of reseeds
/// gives every reseed its own seed even within one tick.
std::uint64_t ClockSeed() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::uint64_t count = clockReseeds.fetch_add(1, std::memory_order_relaxed);
  std::uint64_t x =
      static_cast<std::uint64_t>(wall) ^ RotateLeft(static_cast<std::uint64_t>(steady), 32);
  std::uint64_t mixed = SplitMixNext(x);
  std::uint64_t y = mixed ^ (count * kSplitMixGamma);
  return SplitMixNext(y);
}

}  // namespace

RandomSource::RandomSource() { Reseed(); }

RandomSource::RandomSource(std::uint64_t seed) { UseSeed(seed); }

void RandomSource::UseSeed(std::uint64_t seed) {
  seeded_ = true;
  seedSequence_ = seed;
  Reseed();
}

void RandomSource::Reseed() {
  if (seeded_) {
    SetState(SplitMixNext(seedSequence_));
  } else {
    SetState(ClockSeed());
  }
}

void RandomSource::SetState(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (std::uint64_t& word : state_) {
    word = SplitMixNext(x);
  }
  // xoshiro256** must not start from the all-zero state; splitmix64 practically never gives
  // four zeros, but guard anyway.
  if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) {
    state_[0] = kSplitMixGamma;
  }
}

// xoshiro256**: small, fast, and passes the usual statistical test batteries.
std::uint64_t RandomSource::Next() {
  const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

// Multiply-and-shift maps 32 random bits onto [0, k); the low word of the product tells when
// the draw falls into the short, over-represented stretch, and such draws are redrawn, so
// every value of [0, k) has exactly the same chance.
std::uint32_t RandomSource::Integer(std::uint32_t k) {
  if (k == 0) {
    return 0;
  }
  std::uint64_t product = (Next() >> 32) * k;
  auto low = static_cast<std::uint32_t>(product);
  if (low < k) {
    const std::uint32_t threshold = (0U - k) % k;  // 2^32 mod k
    while (low < threshold) {
      product = (Next() >> 32) * k;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

// The top 53 bits fill the significand of a double exactly: 2^53 equally likely values
// k / 2^53, the largest just below 1.
double RandomSource::Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

std::uint64_t RandomSource::StreamSeed(std::uint64_t runSeed, std::uint64_t generation,
                                       std::uint64_t member) {
  std::uint64_t x = runSeed;
  x = SplitMixNext(x) ^ generation;
  x = SplitMixNext(x) ^ member;
  return SplitMixNext(x);
}

RandomSource& ProcessRandom() {
  static RandomSource source;
  return source;
}

}  // namespace termplace
