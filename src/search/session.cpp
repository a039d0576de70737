#include "search/session.h"

#include <utility>

#include "input/graph_file.h"
#include "reliability/layout_evaluation.h"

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
  return termplace::WSN(state.WorkGraph, Mas, Numb);
}

double Session::TimeStop(double TimeStart) {
  const double now = clock_.TimeOfDay();
  display_.SetLabel(ResultLabel::ElapsedTime, ElapsedTimeText(TimeStart, now));
  return ElapsedDays(TimeStart, now);
}

void Session::BuildWorkGraph() {
  const Graph& loaded = state.LoadedGraph;
  kGraph& work = state.WorkGraph;
  work.KAO = loaded.KAO;
  work.FO = loaded.FO;
  work.PArray = loaded.PArray;
  work.Targets.resize(work.PArray.size() + 1, 0);
}

std::string Session::RefusalMessage(bool populationNeeded) const {
  // Layouts are sized from the vertex probabilities, one entry per vertex plus entry 0.
  const std::size_t n = state.LoadedGraph.PArray.size();
  if (state.TermCount == 0) {
    return kNoTerminalsMessage;
  }
  // Every layout needs at least one non-terminal: with all vertices terminals there would be
  // nothing to draw, to cross over or to move.
  if (state.TermCount + std::size_t{1} > n) {
    return kTerminalExcessMessage;
  }
  if (populationNeeded && state.PopSize == 0) {
    return kNoPopulationMessage;
  }
  return "";
}

}  // namespace termplace
