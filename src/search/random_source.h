// The process's one random source: uniform integers and reals, reseeded from the clock.
#pragma once

#include <cstdint>

namespace termplace {

/// Uniform random numbers for the genetic search.
///
/// Clock mode (the default) reseeds from the clock. Seeded mode makes a run reproducible:
/// every reseed takes the next value of a deterministic sequence derived from the seed.
class RandomSource {
 public:
  /// A source seeded from the clock, reseeding from the clock.
  RandomSource();
  /// A source in seeded mode.
  explicit RandomSource(std::uint64_t seed);

  /// Uniform integer in [0, k); k must be at least 1.
  std::uint32_t Integer(std::uint32_t k);
  /// Uniform real in [0, 1).
  double Real();
  /// Reseed: from the clock, or in seeded mode from the next value of the seed sequence.
  void Reseed();
  /// Switches to seeded mode with this seed (used by the command line's --seed).
  void UseSeed(std::uint64_t seed);
  /// 64 raw random bits.
  std::uint64_t Bits() { return Next(); }

  /// Seed of the stream of one member of one generation of a search run: a well-mixed
  /// function of the three, so that neighbouring members and generations get unrelated streams
  /// and a member's draws do not depend on which thread breeds it or when.
  static std::uint64_t StreamSeed(std::uint64_t runSeed, std::uint64_t generation,
                                  std::uint64_t member);

 private:
  /// Fills the generator state from one 64-bit seed.
  void SetState(std::uint64_t seed);
  /// Next 64 raw random bits.
  std::uint64_t Next();

  bool seeded_ = false;
  std::uint64_t seedSequence_ = 0;  ///< state of the sequence reseeds draw from
  std::uint64_t state_[4] = {};     ///< generator state
};

/// The random source shared by the whole process (seeded from the clock at start-up).
RandomSource& ProcessRandom();

}  // namespace termplace
