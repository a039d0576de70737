// The session: its run state, the parameter fields, the load and the two run commands, "One
// Layout" and "Start GA" (whose steps are GeneticRun's).
#include "search/session.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/network_file.h"
#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/genetic_operators.h"
#include "search/genetic_run.h"
#include "text/float_text.h"

namespace termplace {

Session::Session(RunDisplay& display, RandomSource& random, Clock& clock, LocaleFormat format)
    : locale(std::move(format)), display_(display), random_(random), clock_(clock) {}

void Swap(std::uint16_t& a, std::uint16_t& b) {
  const std::uint16_t former = a;
  a = b;
  b = former;
}

FieldCommit Session::InitData(const std::string& edit1Text) {
  return InitRunState(state, edit1Text, locale);
}

bool Session::CommitField(ParameterField field, const std::string& text, bool stagnationTicked,
                          FieldCommit* commit, std::string* err) {
  if (!CommitParameterField(state, field, text, locale, stagnationTicked, commit, err)) {
    return false;
  }
  // The vertex probability is that of every vertex without its own: a loaded graph takes a
  // new value at once.
  if (field == ParameterField::Probability && commit->ran && state.GraphLoaded) GiveVertProb();
  return true;
}

bool Session::CommitFieldForRun(ParameterField field, const std::string& text, FieldCommit* commit,
                                std::string* err) {
  if (!termplace::CommitFieldForRun(state, field, text, locale, commit, err)) return false;
  if (field == ParameterField::Probability && state.GraphLoaded) GiveVertProb();
  return true;
}

bool Session::LoadGraph(const std::string& path, std::string* err) {
  LoadOptions options;
  options.fallback = state.VertProb;
  return LoadGraph(path, options, err);
}

bool Session::LoadGraph(const std::string& path, const LoadOptions& options, std::string* err) {
  NetworkFile file;
  if (!LoadNetworkFile(path, options, &file, err)) return false;
  state.LoadedGraph = file.graph;
  state.GraphLoaded = true;
  inputs.rules = LayoutRules{};  // marks are of the graph they were made on
  network = std::move(file);
  return true;
}

void Session::GiveVertProb() {
  massiv2& p = state.LoadedGraph.PArray;
  for (std::size_t v = 0; v < p.size(); ++v) {
    p[v] = v < network.ownP.size() && network.ownP[v] > 0 ? network.ownP[v] : state.VertProb;
  }
}

std::string UnreachableNumbWarning(std::size_t vertices, std::uint16_t terms, std::uint16_t numb) {
  const std::size_t nonTerminals = vertices > terms ? vertices - terms : 0;
  if (numb <= nonTerminals) return {};
  return "Numb " + std::to_string(numb) + " is more than the " + std::to_string(nonTerminals) +
         " non-terminals a layout of " + std::to_string(terms) + " terminals leaves on this " +
         std::to_string(vertices) + "-vertex graph: every reliability will be 0";
}

std::string Session::NumbWarning() const {
  const std::size_t n = state.LoadedGraph.PArray.size();
  // Without a graph, or with a terminal count the command refuses, there is no run to warn of.
  if (!state.GraphLoaded || !TerminalCountFits(state.TermCount, n)) return {};
  return UnreachableNumbWarning(n, state.TermCount, state.Numb);
}

double Session::TimeStop(double TimeStart) { return ShowElapsedTime(display_, clock_, TimeStart); }

bool Session::RulesFit(std::string* err) const {
  return CheckLayoutRules(inputs.rules, state.TermCount, state.LoadedGraph.PArray.size(), err);
}

void Session::BuildWorkGraph() { FillWorkGraph(state.LoadedGraph, state.WorkGraph); }

// ---------------------------------------------------------------- the run commands

bool Session::OneLayout(OneLayoutReport* report, std::string* err, StopFlag stop) {
  *report = OneLayoutReport{};
  if (!state.GraphLoaded) {
    return true;  // silent: nothing is shown and nothing changes
  }
  if (!RunParametersFit(state, false, err) || !RulesFit(err)) return false;
  BuildWorkGraph();
  massiv& layout = state.WorkGraph.Targets;
  // The terminal count and the rules fit the graph, so the draw cannot fail.
  if (!DrawLayout(random_, layout, state.TermCount, inputs.rules)) {
    if (err) *err = kTerminalExcessMessage;
    return false;
  }
  display_.ShowLayout(layout, 0);
  // The result labels are this layout's: its terminals beside its reliability.
  display_.SetLabel(ResultLabel::BestTerminals, "Terms: " + TerminalListText(layout, ", "));

  const LayoutEvaluator evaluator(state.WorkGraph, state.Numb, inputs.engine);
  const EvaluatorScorer evaluatorScorer(evaluator, stop);
  const std::unique_ptr<LayoutScorer> wrapped =
      inputs.wrapScorer ? inputs.wrapScorer(evaluatorScorer) : nullptr;
  const LayoutScorer& scorer =
      wrapped ? *wrapped : static_cast<const LayoutScorer&>(evaluatorScorer);
  const double timeStart = clock_.TimeOfDay();
  const ScoreResult result = scorer.Score(layout);
  report->elapsedDays = TimeStop(timeStart);
  if (result.refused()) {
    if (err) *err = result.refusal;
    return false;
  }
  report->layout = layout;
  if (result.stopped || StopRaised(stop)) {
    // A stop during the evaluation: what it returned may be cut short, so none is shown.
    report->ran = true;
    report->stopped = true;
    display_.SetLabel(ResultLabel::Status, "Res: stopped");
    return true;
  }
  const Evaluation& e = result.evaluation;
  const double half = e.estimated ? std::max(e.value - e.low, e.high - e.value) : 0.0;
  display_.SetLabel(ResultLabel::Status,
                    "Res: " + ReliabilityText(e.value, e.estimated, half, locale));
  display_.SetLabel(ResultLabel::Unreliability,
                    "1 \u2212 R: " + EvaluationUnreliabilityText(e, locale));

  report->ran = true;
  report->evaluation = e;
  report->reliability = e.value;
  report->unreliability = e.unreliability;
  return true;
}

bool Session::StartGA(StopRules rules, SearchReport* out, std::string* err) {
  *out = SearchReport{};
  if (!state.GraphLoaded) {
    if (err) *err = kNoGraphMessage;
    return false;
  }
  if (!RunParametersFit(state, true, err) || !RulesFit(err)) return false;
  GeneticRun run(state, inputs, rules, Context());
  return run.Execute(out, err);
}

}  // namespace termplace
