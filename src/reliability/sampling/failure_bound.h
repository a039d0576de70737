// A certain lower bound on the failure probability from ways of failing found by the cut search.
#pragma once

#include <functional>
#include <vector>

#include "reliability/sampling/cuts/cut_types.h"

namespace termplace {

/// The probability that at least one of a family of the `ways` fails, a lower bound on the
/// failure probability given present terminals: each way fails for sure with its exact
/// probability, and ways whose vertices (separator and sealed region) are pairwise disjoint
/// fail independently, so together with probability 1 - prod(1 - q_i). The family is chosen
/// greedily, likeliest way first; with `chosen`, the family is returned there. Cost O(sum of the
/// ways' sizes + ways * log ways).
double FailureLowerBound(const std::vector<FailureCut>& ways,
                         std::vector<FailureCut>* chosen = nullptr);

/// An interval of the failure probability q, with q itself, as the samples give it.
struct SampledInterval {
  double low = 0;   ///< lower end of the 95% interval
  double q = 0;     ///< the point estimate
  double high = 0;  ///< upper end of the 95% interval
  /// The samples' interval lay wholly below the certain bound: it was moved up to start at it.
  bool belowBound = false;
};

/// The samples' interval held against a certain lower bound on q:
///  1. an interval wholly below `bound` (the samples missed failures the bound holds, and how
///     many more there are is not known) is moved up to start at it, its width kept and its
///     upper end at most 1, and marked belowBound;
///  2. else its lower end and q, where below the bound, are raised to it.
/// The result never lies below the bound. O(1).
SampledInterval HeldAtBound(SampledInterval sampled, double bound);

/// Redraws for samples that disagree with a certain bound: while the upper end of their
/// interval (`high`) lies below `bound`, draws as many samples again (`drawAgain`), `most`
/// times at most, and none once `stopped` says so. Returns the redraws made. O(most) calls.
int RedrawWhileBelow(double bound, int most, const std::function<double()>& high,
                     const std::function<void()>& drawAgain, const std::function<bool()>& stopped);

}  // namespace termplace
