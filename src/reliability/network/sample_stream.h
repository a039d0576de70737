// Counter-based random numbers for the sampling estimates.
//
// The draw of vertex v in sample i depends on (seed, i, v) alone, not on the order in which
// samples or vertices are visited. So an estimate is the same whatever the number of threads,
// and two layouts evaluated with the same seed see the same vertex draws in every sample
// (common random numbers): their difference is far less noisy than their separate estimates.
#pragma once

#include <cstdint>

#include "model/mix_bits.h"

namespace termplace {

/// Key of sample `index` under `seed`; the draws of that sample are derived from it.
inline std::uint64_t SampleKey(std::uint64_t seed, std::uint64_t index) {
  return MixBits(seed ^ MixBits(index * kSplitMixGamma + 0x632be59bd9b4e019ULL));
}

/// Uniform 64-bit draw number `slot` of a sample (slot: a vertex number, or 0 for the
/// sample's own choices). Draws of one key form a SplitMix64 sequence.
inline std::uint64_t SampleDraw(std::uint64_t key, std::uint64_t slot) {
  return MixBits(key + (slot + 1) * kSplitMixGamma);
}

/// A 64-bit draw as a double uniform in [0, 1), from its top 53 bits.
inline double UnitInterval(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

/// The draw threshold of presence probability p in (0, 1): a vertex is present when its
/// 64-bit draw is below it, which happens with probability p (to within 2^-64).
inline std::uint64_t PresenceThreshold(double p) {
  return static_cast<std::uint64_t>(p * 0x1.0p64);
}

}  // namespace termplace
