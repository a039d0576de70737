// Shortfalls: a sealed region around the terminals left with fewer than Numb non-terminals, and
// the check that turns a found vertex set into a cut or such a shortfall.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

class SamplingProblem;

/// The probabilities that exactly j of the drawn piece vertices region[i], region[i + 1], ...
/// are present, for j < below, at table[i * below + j] (i up to region.size(), the last row for
/// none of them). Their sum over j at i = 0 is the probability that fewer than `below` of the
/// region are present. Cost O(|region| * below).
void ShortfallTable(const SamplingProblem& problem, const std::vector<std::uint32_t>& region,
                    std::uint32_t below, std::vector<double>* table);

/// How many drawn non-terminals beyond Numb a region may hold and still fall short of Numb with
/// probability 1e-9, every one absent with the largest absence probability q: the smallest x
/// with P(Binomial(Numb + x, q) > x) below it, at most `cap`. Cost O(cap * Numb).
std::uint32_t ShortfallReach(const SamplingProblem& problem, std::uint32_t cap);

/// The way of failing of the region `members` (piece vertices holding every terminal, one
/// connected piece of the piece without `boundary`, whose vertices are all drawn) into *out: the
/// boundary absent and the region short of Numb non-terminals; false when it can never be short.
/// Cost O(|members| * Numb).
bool MakeShortfall(const SamplingProblem& problem, const std::vector<std::uint32_t>& members,
                   std::vector<std::uint32_t> boundary, FailureCut* out);

/// Buffers of AddIfCut's event test, kept by a caller that checks many sets of one problem so
/// that the checks allocate nothing.
struct CutCheckScratch {
  std::vector<std::uint8_t> present;  ///< presence with the set absent
  std::vector<std::uint32_t> queue;   ///< the event test's queue
  std::vector<std::uint32_t> seen;    ///< the event test's marks
  std::uint32_t stamp = 0;            ///< the current mark
};

/// Adds `cut` to *cuts when its vertex set is not in *known and its absence alone breaks the
/// event (checked unless `breaks` says it is known to). When the event holds with it absent, its
/// absence seals the first terminal's region with every terminal inside, and that region's
/// shortfall is added instead when the region holds at most `shortLimit` non-terminals (see
/// ShortfallReach). The check runs in `scratch` (null: buffers made for the call).
/// Cost O(size + edges) for the check, plus MakeShortfall's.
void AddIfCut(const SamplingProblem& problem, FailureCut cut, std::vector<FailureCut>* cuts,
              KnownSets* known, bool breaks, std::uint32_t shortLimit = 0,
              CutCheckScratch* scratch = nullptr);

}  // namespace termplace
