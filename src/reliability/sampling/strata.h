// Exact sums by strata: on a small piece the states with few absent drawn vertices are summed
// exactly, and only the rest is left to sampling.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/network/sampling_problem.h"

namespace termplace {

/// The split of a small piece's states by the number K of absent drawn vertices: the states of
/// K <= largest are summed exactly, and the rest is sampled from its conditional distribution.
struct Strata {
  std::uint32_t largest = 0;  ///< states with at most this many absent vertices are summed
  double exact = 0;           ///< probability of the failing states among them
  double tail = 0;            ///< P(K > largest)
  /// ways[i][j]: probability that exactly j of drawn vertices i, i + 1, ... are absent.
  std::vector<std::vector<double>> ways;
};

/// The strata of `problem` when they pay: every set of at most s absent drawn vertices is
/// decided exactly, s the largest size (at most half the drawn vertices, at least 2) whose sets
/// number at most 60000 in all, when the unsummed states are at most 5% likely. False when the
/// piece is too large or the tail too likely. Cost O(D^2) for D drawn vertices, plus
/// O(60000 * (size + edges)) for the sum.
bool SplitStrata(const SamplingProblem& problem, Strata* out);

}  // namespace termplace
