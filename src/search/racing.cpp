/*
 * Picks the best of several finalists whose values may be estimates, spending further estimates
 * only on those still in doubt. Each round finds the leader, keeps the finalists that overlap it
 * and replaces their evaluations with tighter ones. The loop ends when the doubt is gone, the
 * rounds are used up or the run stops, and the ranking is then read from the latest evaluations.
 */
#include "search/racing.h"

#include "model/layout_score.h"

namespace termplace {
namespace {

LayoutScore ScoreOf(const Evaluation& evaluation) {
  return LayoutScore{evaluation.value, evaluation.unreliability};
}

/// Index of the finalist of smallest 1 - R, the first listed among equals.
std::size_t Leader(const std::vector<Evaluation>& evaluations) {
  std::size_t leader = 0;
  for (std::size_t i = 1; i < evaluations.size(); ++i) {
    if (MoreReliable(ScoreOf(evaluations[i]), ScoreOf(evaluations[leader]))) leader = i;
  }
  return leader;
}

/// Whether finalist `other` cannot be told from `leader`.
bool Rivals(const Evaluation& leader, const Evaluation& other) {
  // The leader is never the worse of the two, so not being more reliable means a tie.
  if (!leader.estimated && !other.estimated) return !MoreReliable(ScoreOf(leader), ScoreOf(other));
  // With a leader reaching up to 0.014, a finalist starting at 0.013 is a rival and one starting
  // at 0.015 is not. An exact value counts as an interval of zero width.
  return UnreliabilityLowOf(other) <= UnreliabilityHighOf(leader);
}

}  // namespace

double UnreliabilityLowOf(const Evaluation& evaluation) {
  return evaluation.estimated ? evaluation.unreliabilityLow : evaluation.unreliability;
}

double UnreliabilityHighOf(const Evaluation& evaluation) {
  return evaluation.estimated ? evaluation.unreliabilityHigh : evaluation.unreliability;
}

RaceResult RaceFinalists(const std::vector<massiv>& finalists, const std::vector<Evaluation>& first,
                         const PreciseBatch& estimate, const std::function<bool()>& keepGoing,
                         RaceRules rules) {
  RaceResult result;
  result.evaluations = first;
  if (finalists.empty() || first.size() != finalists.size()) return result;
  std::vector<char> racing(finalists.size(), 1);
  for (;;) {
    const std::size_t leader = Leader(result.evaluations);
    const Evaluation& lead = result.evaluations[leader];
    std::vector<std::size_t> field{leader};
    bool anyEstimate = lead.estimated;
    for (std::size_t i = 0; i < finalists.size(); ++i) {
      // Dropping out is final for rivals, but Leader still ranks every finalist, so a dropped one
      // can lead again if new estimates push the others up.
      if (i == leader || !racing[i]) continue;
      if (Rivals(lead, result.evaluations[i])) {
        field.push_back(i);
        anyEstimate = anyEstimate || result.evaluations[i].estimated;
      } else {
        racing[i] = 0;
      }
    }
    if (field.size() == 1 || !anyEstimate || result.rounds >= rules.rounds) break;
    if (keepGoing && !keepGoing()) {
      result.stopped = true;
      break;
    }
    std::vector<massiv> batch;
    for (const std::size_t i : field) batch.push_back(finalists[i]);
    // Filled apart from the result, so a batch cut short leaves the last whole round's evaluations
    // untouched.
    std::vector<Evaluation> again(batch.size());
    if (!estimate(batch, result.rounds, &again)) {
      result.stopped = true;
      break;
    }
    for (std::size_t k = 0; k < field.size(); ++k) result.evaluations[field[k]] = again[k];
    result.estimates += batch.size();
    ++result.rounds;
  }
  result.best = Leader(result.evaluations);
  for (std::size_t i = 0; i < finalists.size(); ++i) {
    if (i != result.best && Rivals(result.evaluations[result.best], result.evaluations[i])) {
      result.tiedWith.push_back(i);
    }
  }
  return result;
}

}  // namespace termplace
