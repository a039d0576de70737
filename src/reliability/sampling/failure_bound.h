// A certain lower bound on the failure probability from ways of failing found by the cut search.
#pragma once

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

}  // namespace termplace
