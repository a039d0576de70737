// The session: its run state, the parameter fields, the load, the genetic operators and the
// two run commands, "One Layout" and "Start GA" (whose steps are GeneticRun's).
#include "search/session.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "input/network_file.h"
#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/genetic_operators.h"
#include "search/genetic_run.h"
#include "search/usable_cores.h"
#include "text/float_text.h"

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

std::uint16_t BestIndex(const massiv2& a, const massiv2& unrel) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (MoreReliable(ScoreAt(a, unrel, i), ScoreAt(a, unrel, best))) best = i;
  }
  return static_cast<std::uint16_t>(best);
}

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
  network = std::move(file);
  return true;
}

void Session::GiveVertProb() {
  massiv2& p = state.LoadedGraph.PArray;
  for (std::size_t v = 0; v < p.size(); ++v) {
    p[v] = v < network.ownP.size() && network.ownP[v] > 0 ? network.ownP[v] : state.VertProb;
  }
}

ScoreResult Session::EvaluatorScore(const massiv& Mas) {
  Evaluation evaluation;
  std::string reason;
  if (evaluator_->Evaluate(Mas, &evaluation, &reason, cancel_)) {
    if (evaluation.estimated) {
      estimated_.store(true, std::memory_order_relaxed);
      const double half =
          std::max(evaluation.value - evaluation.low, evaluation.high - evaluation.value);
      double widest = estimateHalfWidth_.load(std::memory_order_relaxed);
      while (half > widest && !estimateHalfWidth_.compare_exchange_weak(widest, half)) {
      }
    }
    return LayoutScore{evaluation.value, evaluation.unreliability};
  }
  // A stop is no refusal: the command drops what comes back once it has been asked to stop.
  if (evaluation.stopped) return ScoreResult::Stop();
  return ScoreResult::Refusal(
      reason.empty() ? std::string("the reliability engine refused a layout") : reason);
}

double Session::WSN(const massiv& Mas, std::uint16_t Numb) {
  if (evaluator_ != nullptr && Numb == evaluator_->numb()) return EvaluatorScore(Mas).score.r;
  return termplace::WSN(state.WorkGraph, Mas, Numb);
}

ScoreResult Session::Score(const massiv& Mas, std::uint16_t Numb) {
  if (evaluator_ != nullptr && Numb == evaluator_->numb()) return EvaluatorScore(Mas);
  return ScoreOfReliability(WSN(Mas, Numb));
}

Session::CommandEvaluator::CommandEvaluator(Session& session, const LayoutEvaluator& evaluator,
                                            const std::atomic<bool>* cancel)
    : session_(session) {
  session_.evaluator_ = &evaluator;
  session_.cancel_ = cancel;
  session_.estimated_.store(false, std::memory_order_relaxed);
  session_.estimateHalfWidth_.store(0, std::memory_order_relaxed);
}

Session::CommandEvaluator::~CommandEvaluator() {
  session_.evaluator_ = nullptr;
  session_.cancel_ = nullptr;
}

std::string Session::ReliabilityText(double p) const {
  // The mark is the command's, not the value's: a run that estimated some layouts marks every
  // reliability it shows from then on, so no estimate is ever shown as exact, and shows only
  // the digits that the widest interval met so far supports.
  if (!CommandEstimated()) return FullFloatText(p, locale);
  return "\u2248" + EstimateText(p, estimateHalfWidth_.load(std::memory_order_relaxed), locale);
}

std::string Session::UnreliabilityText(double q) const {
  if (!CommandEstimated()) return FullFloatText(q, locale);
  return "\u2248" + EstimateSignificantText(q, EstimateHalfWidth(), locale);
}

void Session::ShowMemberReliability(std::size_t k, double p) {
  const std::lock_guard<std::mutex> lock(displayMutex_);
  display_.ShowReliability(static_cast<int>(k), ReliabilityText(p));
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

int Session::PoolSize() const { return threads > 0 ? threads : UsableCores(); }

double Session::TimeStop(double TimeStart) {
  const double now = clock_.TimeOfDay();
  display_.SetLabel(ResultLabel::ElapsedTime, ElapsedTimeText(TimeStart, now));
  return ElapsedDays(TimeStart, now);
}

void Session::BuildWorkGraph() { FillWorkGraph(state.LoadedGraph, state.WorkGraph); }

bool Session::ParametersFit(bool populationNeeded, std::string* err) const {
  // Layouts are sized from the vertex probabilities, one entry per vertex plus entry 0.
  const std::size_t n = state.LoadedGraph.PArray.size();
  // Every layout needs at least one non-terminal: with all vertices terminals there would be
  // nothing to draw, to cross over or to move.
  std::string reason;
  if (!TerminalCountFits(state.TermCount, n)) {
    reason = state.TermCount == 0 ? kNoTerminalsMessage : TerminalExcessText(state.TermCount, n);
  } else if (populationNeeded && state.PopSize == 0) {
    reason = kNoPopulationMessage;
  }
  if (reason.empty()) return true;
  if (err) *err = reason;
  return false;
}

std::string TerminalExcessText(std::size_t terms, std::size_t n) {
  return std::string(kTerminalExcessMessage) + ": T = " + std::to_string(terms) +
         ", but a layout of this " + std::to_string(n) + "-vertex graph holds at most " +
         std::to_string(n > 0 ? n - 1 : 0) + " terminals (one vertex at least is no terminal)";
}

// The session's operators: the process's random source and the session's evaluation.

bool Session::TerminalLayout(massiv& MasD, std::uint16_t n, std::string* err) {
  if (DrawLayout(random_, MasD, n)) return true;
  if (err) *err = kTerminalExcessMessage;
  return false;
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

// The operators as the run state names them, with reliabilities alone: 1 - R stands for each
// layout's unreliability.
void Session::Crossover(const massiv& AmasD, const massiv& BmasD, massiv& CmasD, double AProb,
                        double BProb, double& CProb) {
  const LayoutValue evaluate = [this](const massiv& layout) {
    return Score(layout, state.Numb).score;
  };
  LayoutScore child = ScoreOfReliability(CProb);
  CrossoverLayouts(random_, evaluate, state.TermCount, AmasD, BmasD, CmasD,
                   ScoreOfReliability(AProb), ScoreOfReliability(BProb), child);
  CProb = child.r;
}

void Session::Mutation(massiv& MasD, double MProb, double& AProb) {
  const LayoutValue evaluate = [this](const massiv& layout) {
    return Score(layout, state.Numb).score;
  };
  LayoutScore score = ScoreOfReliability(AProb);
  MutateLayout(random_, evaluate, MasD, MProb, score);
  AProb = score.r;
}

// ---------------------------------------------------------------- the run commands

bool Session::OneLayout(OneLayoutReport* report, std::string* err,
                        const std::atomic<bool>* cancel) {
  *report = OneLayoutReport{};
  if (!state.GraphLoaded) {
    return true;  // silent: nothing is shown and nothing changes
  }
  if (!ParametersFit(false, err)) return false;
  BuildWorkGraph();
  massiv& layout = state.WorkGraph.Targets;
  // The terminal count fits the graph, so the draw cannot fail.
  if (!TerminalLayout(layout, state.TermCount, err)) return false;
  display_.ShowLayout(layout, 0);
  // The result labels are this layout's: its terminals beside its reliability.
  display_.SetLabel(ResultLabel::BestTerminals, "Terms: " + TerminalListText(layout, ", "));

  const LayoutEvaluator evaluator(state.WorkGraph, state.Numb, engine);
  const CommandEvaluator scope(*this, evaluator, cancel);
  const double timeStart = clock_.TimeOfDay();
  const ScoreResult result = Score(layout, state.Numb);
  report->elapsedDays = TimeStop(timeStart);
  if (result.refused()) {
    if (err) *err = result.refusal;
    return false;
  }
  const LayoutScore score = result.score;
  if (cancel != nullptr && cancel->load()) {
    // A stop during the evaluation: what it returned may be cut short, so none is shown.
    report->ran = true;
    report->stopped = true;
    display_.SetLabel(ResultLabel::Status, "Res: stopped");
    return true;
  }
  display_.SetLabel(ResultLabel::Status, "Res: " + ReliabilityText(score.r));
  display_.SetLabel(ResultLabel::Unreliability, "1 \u2212 R: " + UnreliabilityText(score.q));

  report->ran = true;
  report->reliability = score.r;
  report->unreliability = score.q;
  return true;
}

bool Session::StartGA(StopRules rules, SearchReport* out, std::string* err) {
  *out = SearchReport{};
  if (!state.GraphLoaded) {
    if (err) *err = kNoGraphMessage;
    return false;
  }
  if (!ParametersFit(true, err)) return false;
  GeneticRun run(*this, rules);
  return run.Execute(out, err);
}

}  // namespace termplace
