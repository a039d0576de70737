/*
 * Folds the central sums of sample blocks into one total and turns that total into 95% bounds on
 * offset + scale * mean. The plain interval reads only the counts, the weighted one the mean and
 * m2, and the heavy-tailed one m4 as well. m3 is carried because updating m4 needs it.
 */
#include "reliability/sampling/sample_statistics.h"

#include <algorithm>
#include <cmath>

namespace termplace {

void MergeBlockSums(SampleBlockSums& total, const SampleBlockSums& b) {
  if (b.count == 0) return;
  const double n1 = static_cast<double>(total.count);
  const double n2 = static_cast<double>(b.count);
  const double n = n1 + n2;
  const double delta = b.mean - total.mean;
  const double d2 = delta * delta;
  // The new sums stay in locals until all are computed, since m3 and m4 read the old m2 and m3 of
  // `total`. Merging a lone 1 into a lone 0 gives delta 1, m2 0.5 and m4 0.125.
  const double m2 = total.m2 + b.m2 + d2 * n1 * n2 / n;
  const double m3 = total.m3 + b.m3 + d2 * delta * n1 * n2 * (n1 - n2) / (n * n) +
                    3 * delta * (n1 * b.m2 - n2 * total.m2) / n;
  const double m4 = total.m4 + b.m4 +
                    d2 * d2 * n1 * n2 * (n1 * n1 - n1 * n2 + n2 * n2) / (n * n * n) +
                    6 * d2 * (n1 * n1 * b.m2 + n2 * n2 * total.m2) / (n * n) +
                    4 * delta * (n1 * b.m3 - n2 * total.m3) / n;
  total.mean += delta * n2 / n;
  total.m2 = m2;
  total.m3 = m3;
  total.m4 = m4;
  total.count += b.count;
  total.failures += b.failures;
}

void FailureInterval(const SampleBlockSums& sums, bool weighted, double offset, double scale,
                     double* lowQ, double* highQ) {
  const double n = static_cast<double>(sums.count);
  double low = 0;
  double high = 0;
  if (!weighted) {
    const double k = static_cast<double>(sums.failures);
    const double z2 = kZ95 * kZ95;
    const double centre = (k + z2 / 2) / (n + z2);
    // The z2 / 4 term keeps the width above zero without failures: k = 0, n = 100 gives [0, about
    // 0.037].
    const double half = kZ95 / (n + z2) * std::sqrt(k * (n - k) / n + z2 / 4);
    low = std::max(0.0, centre - half);
    high = std::min(1.0, centre + half);
  } else {
    // One sample has no variance estimate, so the interval shrinks to the mean.
    const double se = sums.count > 1 ? std::sqrt(sums.m2 / (n - 1) / n) : 0.0;
    low = std::max(0.0, sums.mean - kZ95 * se);
    high = std::min(1.0, sums.mean + kZ95 * se);
  }
  *lowQ = std::min(1.0, offset + scale * low);
  *highQ = std::min(1.0, offset + scale * high);
}

void HeavyTailedInterval(const SampleBlockSums& sums, double offset, double scale, double* lowQ,
                         double* highQ) {
  const double n = static_cast<double>(sums.count);
  double se = 0;
  if (sums.count > 1) {
    const double variance = sums.m2 / (n - 1);
    const double fourth = sums.m4 / n;
    // The difference can be negative in small samples: for 0 and 1 it is 0.0625 - 0.25, so it is
    // clamped before the root.
    const double spread = std::sqrt(std::max(0.0, fourth - variance * variance) / n);
    se = std::sqrt((variance + spread) / n);
  }
  const double low = std::max(0.0, sums.mean - kZ95 * se);
  const double high = std::min(1.0, sums.mean + kZ95 * se);
  *lowQ = std::min(1.0, offset + scale * low);
  *highQ = std::min(1.0, offset + scale * high);
}

}  // namespace termplace
