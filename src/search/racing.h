// Ranking the finalists of a search whose values are estimates: layouts whose intervals of
// 1 - R overlap are estimated again, more tightly, before one of them is called the best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/graph_types.h"
#include "reliability/network/evaluation.h"

namespace termplace {

/// Estimates a batch of layouts again, more tightly at each `round` (0, 1, ...: each round's
/// interval about half as wide as the last one's), into (*out)[i]; exact values come back as
/// they are. Deterministic: a layout's estimate depends on the layout and `round` alone, never on
/// the threads or processes that make it. False when the run was stopped or refused before
/// every layout was estimated.
using PreciseBatch = std::function<bool(const std::vector<massiv>& layouts, int round,
                                        std::vector<Evaluation>* out)>;

/// How hard a race tries to tell its finalists apart.
struct RaceRules {
  int rounds = 2;  ///< rounds of estimates made again at most
};

/// How a race ended.
struct RaceResult {
  std::size_t best = 0;  ///< index of the finalist called the best
  /// The latest evaluation of every finalist (the given one where it was not estimated again).
  std::vector<Evaluation> evaluations;
  /// Finalists, by index in increasing order, that the best cannot be told from at the end:
  /// their interval of 1 - R reaches down to the best's upper end (for exact values: the same
  /// 1 - R, within kUnreliabilityTolerance). Empty exactly when the best is clear.
  std::vector<std::size_t> tiedWith;
  int rounds = 0;               ///< rounds of estimates made again
  std::uint64_t estimates = 0;  ///< layouts estimated again, over all rounds
  bool stopped = false;  ///< a batch was cut short: the ranking is that of the last whole round
};

/// The interval of 1 - R an evaluation stands for: its 95% interval for an estimate, the value
/// itself for an exact one.
double UnreliabilityLowOf(const Evaluation& evaluation);
/// See UnreliabilityLowOf.
double UnreliabilityHighOf(const Evaluation& evaluation);

/// Races the finalists (distinct layouts, with their evaluations `first`):
///  1. the leader is the finalist of smallest 1 - R (the first listed among equals, by
///     MoreReliable); its rivals are those whose interval reaches down to the leader's upper end;
///  2. with no rival, or none of the leader and its rivals an estimate, or rules.rounds rounds
///     made, the race ends;
///  3. else the leader and its rivals are estimated again in the next round, the others drop
///     out, and the race goes on at 1.
/// The best is the last leader; its ties are counted against every finalist's latest
/// evaluation, those that dropped out included. Deterministic in the estimates alone.
/// Cost: at most rules.rounds batches of the leader and its rivals; an estimate of half the
/// width costs about four times the samples.
RaceResult RaceFinalists(const std::vector<massiv>& finalists, const std::vector<Evaluation>& first,
                         const PreciseBatch& estimate, const std::function<bool()>& keepGoing,
                         RaceRules rules = {});

}  // namespace termplace
