// The genetic operators as the run state names them, one at a time over one run state: the
// steps a search is made of, for whoever drives them by hand. A search itself (GeneticRun)
// runs them in parallel on streams of its own.
#pragma once

#include <cstdint>
#include <string>

#include "model/graph_types.h"
#include "model/run_state.h"
#include "search/layout_scorer.h"
#include "search/random_source.h"
#include "search/score_result.h"

namespace termplace {

/// The operators over `state`, drawing from `random` (both must outlive it), with the
/// reliabilities of WSN on the work graph, or of the scorer `wrap` puts around it.
class StateOperators {
 public:
  StateOperators(RunState& state, RandomSource& random, ScorerWrap wrap = {});

  /// Reliability of layout Mas on WorkGraph (writing Mas into WorkGraph.Targets), or through
  /// the wrapped scorer when one is given.
  double WSN(const massiv& Mas, std::uint16_t Numb);
  /// Reliability and unreliability of layout Mas as WSN gives them, with Q = 1 - R.
  ScoreResult Score(const massiv& Mas, std::uint16_t Numb);
  /// Draws n terminals at random into entries 1..V of MasD; false with kTerminalExcessMessage
  /// in *err, and MasD as it was, when n > V.
  [[nodiscard]] bool TerminalLayout(massiv& MasD, std::uint16_t n, std::string* err);
  /// Number of non-zero entries of Mas.
  std::uint16_t CountTerms(const massiv& Mas) const;
  /// Tournament selection of PopSize parent pairs into ParentA and ParentB.
  void Selection(const massiv2& aProb);
  /// Child of A and B into CmasD with its reliability in CProb (never worse than a parent).
  void Crossover(const massiv& AmasD, const massiv& BmasD, massiv& CmasD, double AProb,
                 double BProb, double& CProb);
  /// Random terminal moves in MasD, kept only when the reliability does not drop.
  void Mutation(massiv& MasD, double MProb, double& AProb);

 private:
  RunState& state_;
  RandomSource& random_;
  ScorerWrap wrap_;
};

}  // namespace termplace
