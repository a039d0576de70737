// The sums of sample blocks and the 95% interval drawn from them.
#pragma once

#include <cstdint>

namespace termplace {

/// Sums of one block of samples.
struct SampleBlockSums {
  std::uint64_t count = 0;     ///< samples drawn
  std::uint64_t failures = 0;  ///< samples in which the event failed
  double mean = 0;             ///< mean weighted failure indicator
  double m2 = 0;               ///< sum of squared deviations from the mean
};

/// Two-sided 95% quantile of the normal distribution.
inline constexpr double kZ95 = 1.959963984540054;

/// Adds sample x (a weighted failure indicator) to `sums` by Welford's update. Cost O(1).
inline void AddSample(SampleBlockSums& sums, double x) {
  ++sums.count;
  if (x != 0.0) ++sums.failures;
  const double delta = x - sums.mean;
  sums.mean += delta / static_cast<double>(sums.count);
  sums.m2 += delta * (x - sums.mean);
}

/// Merges block `b` into `total` by Chan's pairwise update; merging the blocks in a fixed order
/// gives the same bits however they were drawn. Cost O(1).
void MergeBlockSums(SampleBlockSums& total, const SampleBlockSums& b);

/// The 95% interval [*lowQ, *highQ] of Q = offset + scale * mean: Wilson's score interval of the
/// failure count when `weighted` is false (sound with few or no failures), the normal interval of
/// the weighted mean otherwise; both ends clamped to [0, 1]. Cost O(1).
void FailureInterval(const SampleBlockSums& sums, bool weighted, double offset, double scale,
                     double* lowQ, double* highQ);

}  // namespace termplace
