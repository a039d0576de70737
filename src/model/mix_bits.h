// The SplitMix64 mixer: the one bit mixer of the sampling estimate, the cut search and the
// search's random source.
#pragma once

#include <cstdint>

namespace termplace {

/// Increment of the SplitMix64 sequence: 2^64 over the golden ratio, odd.
inline constexpr std::uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ULL;

/// The 64-bit finaliser of SplitMix64: a bijection that spreads every input bit over the output.
/// Cost O(1).
inline std::uint64_t MixBits(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

/// One step of the SplitMix64 sequence: advances `x` by kSplitMixGamma and returns it mixed.
/// Cost O(1).
inline std::uint64_t SplitMixNext(std::uint64_t& x) {
  x += kSplitMixGamma;
  return MixBits(x);
}

}  // namespace termplace
