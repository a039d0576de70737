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
  double m3 = 0;               ///< sum of cubed deviations from the mean
  double m4 = 0;               ///< sum of deviations from the mean to the fourth power
};

/// Two-sided 95% quantile of the normal distribution.
inline constexpr double kZ95 = 1.959963984540054;

/// Merges block `b` into `total` by the pairwise updates of the central sums (Chan, Golub and
/// LeVeque for the second, Pebay for the third and fourth); merging the blocks in a fixed order
/// gives the same bits however they were drawn. Cost O(1).
void MergeBlockSums(SampleBlockSums& total, const SampleBlockSums& b);

/// Adds sample x (a weighted failure indicator) to `sums`: the merge of a block of one. Cost O(1).
inline void AddSample(SampleBlockSums& sums, double x) {
  SampleBlockSums one;
  one.count = 1;
  one.failures = x != 0.0 ? 1 : 0;
  one.mean = x;
  MergeBlockSums(sums, one);
}

/// The 95% interval [*lowQ, *highQ] of Q = offset + scale * mean: Wilson's score interval of the
/// failure count when `weighted` is false (sound with few or no failures), the normal interval of
/// the weighted mean otherwise; both ends clamped to [0, 1]. Cost O(1).
void FailureInterval(const SampleBlockSums& sums, bool weighted, double offset, double scale,
                     double* lowQ, double* highQ);

/// The normal 95% interval of a weighted mean whose samples are heavy-tailed (most 0, a few
/// large), with the variance raised by one standard error of its own estimate,
/// sqrt((m4 / n - s^4) / n): there the sample variance is most often below the true one, and
/// the plain normal interval too narrow. Ends clamped to [0, 1] as in FailureInterval. Cost O(1).
void HeavyTailedInterval(const SampleBlockSums& sums, double offset, double scale, double* lowQ,
                         double* highQ);

}  // namespace termplace
