// The genetic operators as plain functions of a random stream and an evaluation, so that each
// member of a generation can be bred on its own stream, on any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "model/graph_types.h"
#include "model/layout_rules.h"
#include "model/layout_score.h"
#include "search/random_source.h"

namespace termplace {

/// Reliability and unreliability of a layout as the search sees it.
using LayoutValue = std::function<LayoutScore(const massiv&)>;

/// Score of member i of parallel arrays of reliabilities and unreliabilities: R 0 for an index
/// `probs` does not hold, Q 1 - R for one `unrel` does not hold.
LayoutScore ScoreAt(const massiv2& probs, const massiv2& unrel, std::size_t i);

/// Number of non-zero entries of Mas.
std::uint16_t CountNonZero(const massiv& Mas);

/// Draws n distinct terminals uniformly into entries 1..V of MasD (entry 0 untouched) by
/// redrawing taken positions. With n == V the layout is left as it is; with n > V there is no
/// such layout: false, and the layout is left as it is.
bool DrawLayout(RandomSource& random, massiv& MasD, std::uint16_t n);

/// DrawLayout under `rules`: the fixed terminals, and the other n - fixed terminals drawn
/// uniformly among the free sites (redrawing taken ones; every free site when they are just
/// enough). Without rules it is DrawLayout, draw for draw. False, the layout left as it is,
/// when no layout of n terminals follows the rules. Cost O(V) plus the draws.
bool DrawLayout(RandomSource& random, massiv& MasD, std::uint16_t n, const LayoutRules& rules);

/// One tournament of two: draws two members of [0, size) and returns the more reliable one (see
/// MoreReliable), the second draw on a tie. Members missing from probs count as 0.
std::uint16_t Tournament(RandomSource& random, const massiv2& probs, std::uint16_t size);

/// Tournament with each member's unreliability beside its reliability (see ScoreAt).
std::uint16_t Tournament(RandomSource& random, const massiv2& probs, const massiv2& unrel,
                         std::uint16_t size);

/// Child of A and B into CmasD: the positions the parents share, the missing terminals (up to
/// termCount) drawn among the positions where they differ. Parents that follow layout rules
/// give a child that does: both hold every fixed terminal and neither a vertex off the free
/// sites, so the positions where they differ are free sites. The child is evaluated once; when it
/// is worse than either parent the better parent (B on a tie) takes its place with its own
/// reliability. Layouts are compared with MoreReliable. Cost: O(V) plus the evaluation.
void CrossoverLayouts(RandomSource& random, const LayoutValue& evaluate, std::uint16_t termCount,
                      const massiv& AmasD, const massiv& BmasD, massiv& CmasD,
                      const LayoutScore& AProb, const LayoutScore& BProb, LayoutScore& CProb);

/// V trials, each moving a terminal to a free vertex with probability MProb; the result is
/// evaluated once and kept unless worse than AProb (then MasD is restored). Under `rules` only
/// terminals on free sites move, and only to free sites (the draws are among the free sites,
/// the same draws as without rules when every vertex is one). Cost: O(V) draws expected per
/// move on a layout that is neither nearly empty nor nearly full, plus the evaluation.
void MutateLayout(RandomSource& random, const LayoutValue& evaluate, massiv& MasD, double MProb,
                  LayoutScore& AProb, const LayoutRules& rules = {});

}  // namespace termplace
