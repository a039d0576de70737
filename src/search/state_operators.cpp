/*
 * Runs the genetic operators one at a time on a run state, turning its plain reliabilities into
 * the scores that the shared operator functions work on. WSN, Crossover and Mutation all evaluate
 * through Score, so a wrapper given at construction affects each of them. Selection leaves its
 * parents in the state, while Crossover and Mutation take their layouts and reliabilities from the
 * caller.
 */
#include "search/state_operators.h"

#include <memory>
#include <utility>

#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/genetic_operators.h"
#include "search/run_report.h"

namespace termplace {

StateOperators::StateOperators(RunState& state, RandomSource& random, ScorerWrap wrap)
    : state_(state), random_(random), wrap_(std::move(wrap)) {}

namespace {

/// The reliability the operators see: WSN on the run state's work graph.
class WorkGraphScorer final : public LayoutScorer {
 public:
  WorkGraphScorer(kGraph& graph, std::uint16_t numb) : graph_(graph), numb_(numb) {}
  ScoreResult Score(const massiv& layout) const override {
    return ScoreOfReliability(termplace::WSN(graph_, layout, numb_));
  }

 private:
  // Not const, because WSN writes the layout into the graph's Targets even from a const Score; two
  // scorings on one graph must not overlap.
  kGraph& graph_;
  std::uint16_t numb_;
};

}  // namespace

ScoreResult StateOperators::Score(const massiv& Mas, std::uint16_t Numb) {
  const WorkGraphScorer plain(state_.WorkGraph, Numb);
  if (!wrap_) return plain.Score(Mas);
  // The wrapper is applied anew on each call, around a local scorer, so nothing may keep a
  // reference to `plain` after the return.
  return wrap_(plain)->Score(Mas);
}

double StateOperators::WSN(const massiv& Mas, std::uint16_t Numb) {
  return Score(Mas, Numb).score.r;
}

bool StateOperators::TerminalLayout(massiv& MasD, std::uint16_t n, std::string* err) {
  if (DrawLayout(random_, MasD, n)) return true;
  if (err) *err = kTerminalExcessMessage;
  return false;
}

std::uint16_t StateOperators::CountTerms(const massiv& Mas) const { return CountNonZero(Mas); }

// Draw order per offspring m: the tournament for A, then the tournament for B.
void StateOperators::Selection(const massiv2& aProb) {
  random_.Reseed();
  const std::uint16_t size = state_.PopSize;
  // Both lists are resized and zeroed first, so a population size of 0 leaves them empty.
  state_.ParentA.assign(size, 0);
  state_.ParentB.assign(size, 0);
  for (std::size_t m = 0; m < size; ++m) {
    state_.ParentA[m] = Tournament(random_, aProb, size);
    state_.ParentB[m] = Tournament(random_, aProb, size);
  }
}

// The operators as the run state names them, with reliabilities alone: 1 - R stands for each
// layout's unreliability.
void StateOperators::Crossover(const massiv& AmasD, const massiv& BmasD, massiv& CmasD,
                               double AProb, double BProb, double& CProb) {
  const LayoutValue evaluate = [this](const massiv& layout) {
    return Score(layout, state_.Numb).score;
  };
  LayoutScore child = ScoreOfReliability(CProb);
  CrossoverLayouts(random_, evaluate, state_.TermCount, AmasD, BmasD, CmasD,
                   ScoreOfReliability(AProb), ScoreOfReliability(BProb), child);
  CProb = child.r;
}

void StateOperators::Mutation(massiv& MasD, double MProb, double& AProb) {
  const LayoutValue evaluate = [this](const massiv& layout) {
    return Score(layout, state_.Numb).score;
  };
  // AProb is read as well as written: on entry it must hold the reliability of MasD, the score
  // that moves are judged against.
  LayoutScore score = ScoreOfReliability(AProb);
  MutateLayout(random_, evaluate, MasD, MProb, score);
  AProb = score.r;
}

}  // namespace termplace
