#include "search/session.h"

#include <utility>

#include <tbb/info.h>

#include "input/graph_file.h"
#include "model/float_text.h"
#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/genetic_operators.h"

namespace termplace {

Session::Session(RunDisplay& display, RandomSource& random, Clock& clock, LocaleFormat format)
    : locale(std::move(format)), display_(display), random_(random), clock_(clock) {}

std::uint16_t BestIndex(const massiv2& a) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] > a[best]) {
      best = i;
    }
  }
  return static_cast<std::uint16_t>(best);
}

void Swap(std::uint16_t& a, std::uint16_t& b) {
  const std::uint16_t former = a;
  a = b;
  b = former;
}

std::string Session::InitData(const std::string& edit1Text) {
  const FieldCommit commit = InitRunState(state, edit1Text, locale);
  if (commit.message) {
    display_.ShowMessage(*commit.message);
  }
  return commit.fieldText.value_or(edit1Text);
}

FieldCommit Session::CommitField(ParameterField field, const std::string& text,
                                 bool stagnationTicked) {
  FieldCommit commit = CommitParameterField(state, field, text, locale, stagnationTicked);
  if (commit.message) {
    display_.ShowMessage(*commit.message);
  }
  // The vertex probability is every vertex's: a loaded graph takes a new value at once.
  if (field == ParameterField::Probability && commit.ran && state.GraphLoaded) {
    state.LoadedGraph.PArray.assign(state.LoadedGraph.PArray.size(), state.VertProb);
  }
  return commit;
}

bool Session::LoadGraph(const std::string& path, std::string* err) {
  Graph graph;
  if (!LoadGraphFile(path, state.VertProb, &graph, err)) return false;
  state.LoadedGraph = std::move(graph);
  state.GraphLoaded = true;
  return true;
}

double Session::WSN(const massiv& Mas, std::uint16_t Numb) {
  if (evaluator_ != nullptr && Numb == evaluator_->numb()) {
    Evaluation evaluation;
    std::string reason;
    if (evaluator_->Evaluate(Mas, &evaluation, &reason)) {
      if (evaluation.estimated) estimated_.store(true, std::memory_order_relaxed);
      return evaluation.value;
    }
    std::lock_guard<std::mutex> lock(refusalMutex_);
    if (refusal_.empty()) {
      refusal_ = reason.empty() ? std::string("the reliability engine refused a layout") : reason;
    }
    return 0;
  }
  return termplace::WSN(state.WorkGraph, Mas, Numb);
}

Session::CommandEvaluator::CommandEvaluator(Session& session, const LayoutEvaluator& evaluator)
    : session_(session) {
  session_.evaluator_ = &evaluator;
  session_.estimated_.store(false, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(session_.refusalMutex_);
  session_.refusal_.clear();
}

Session::CommandEvaluator::~CommandEvaluator() { session_.evaluator_ = nullptr; }

std::string Session::ReliabilityText(double p) const {
  // The mark is the command's, not the value's: a run that estimated some layouts marks every
  // reliability it shows from then on, so no estimate is ever shown as exact.
  return (CommandEstimated() ? "\u2248" : "") + FloatText(p, locale);
}

std::string Session::EngineRefusal() const {
  std::lock_guard<std::mutex> lock(refusalMutex_);
  return refusal_;
}

int Session::PoolSize() const { return threads > 0 ? threads : tbb::info::default_concurrency(); }

double Session::TimeStop(double TimeStart) {
  const double now = clock_.TimeOfDay();
  display_.SetLabel(ResultLabel::ElapsedTime, ElapsedTimeText(TimeStart, now));
  return ElapsedDays(TimeStart, now);
}

void Session::BuildWorkGraph() { FillWorkGraph(state.LoadedGraph, state.WorkGraph); }

std::string Session::RefusalMessage(bool populationNeeded) const {
  // Layouts are sized from the vertex probabilities, one entry per vertex plus entry 0.
  const std::size_t n = state.LoadedGraph.PArray.size();
  // Every layout needs at least one non-terminal: with all vertices terminals there would be
  // nothing to draw, to cross over or to move.
  if (!TerminalCountFits(state.TermCount, n)) {
    return state.TermCount == 0 ? kNoTerminalsMessage : kTerminalExcessMessage;
  }
  if (populationNeeded && state.PopSize == 0) {
    return kNoPopulationMessage;
  }
  return "";
}

// The session's operators: the process's random source and the session's evaluation.

void Session::TerminalLayout(massiv& MasD, std::uint16_t n) {
  if (!DrawLayout(random_, MasD, n)) {
    display_.ShowMessage(kTerminalExcessMessage);
  }
}

std::uint16_t Session::CountTerms(const massiv& Mas) const { return CountNonZero(Mas); }

// Draw order per offspring m: the tournament for A, then the tournament for B.
void Session::Selection(const massiv2& aProb) {
  random_.Reseed();
  const std::uint16_t size = state.PopSize;
  state.ParentA.assign(size, 0);
  state.ParentB.assign(size, 0);
  for (std::size_t m = 0; m < size; ++m) {
    state.ParentA[m] = Tournament(random_, aProb, size);
    state.ParentB[m] = Tournament(random_, aProb, size);
  }
}

void Session::Crossover(const massiv& AmasD, const massiv& BmasD, massiv& CmasD, double AProb,
                        double BProb, double& CProb) {
  const LayoutValue evaluate = [this](const massiv& layout) { return WSN(layout, state.Numb); };
  CrossoverLayouts(random_, evaluate, state.TermCount, AmasD, BmasD, CmasD, AProb, BProb, CProb);
}

void Session::Mutation(massiv& MasD, double MProb, double& AProb) {
  const LayoutValue evaluate = [this](const massiv& layout) { return WSN(layout, state.Numb); };
  MutateLayout(random_, evaluate, MasD, MProb, AProb);
}

}  // namespace termplace
