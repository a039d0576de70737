// The session: its run state, the parameter fields, the load, the genetic operators and the
// two run commands, "One Layout" and "Start GA".
//
// A search breeds the members of a generation in parallel. Each member of each generation
// draws from its own random stream, seeded from the run's seed, the generation and the member,
// and evaluations are deterministic, so a seeded run gives the same layouts and the same bits
// on any number of threads. Only the thread that runs the command touches the display.
#include "search/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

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

FieldCommit Session::InitData(const std::string& edit1Text) {
  return InitRunState(state, edit1Text, locale);
}

bool Session::CommitField(ParameterField field, const std::string& text, bool stagnationTicked,
                          FieldCommit* commit, std::string* err) {
  if (!CommitParameterField(state, field, text, locale, stagnationTicked, commit, err)) {
    return false;
  }
  // The vertex probability is every vertex's: a loaded graph takes a new value at once.
  if (field == ParameterField::Probability && commit->ran && state.GraphLoaded) {
    state.LoadedGraph.PArray.assign(state.LoadedGraph.PArray.size(), state.VertProb);
  }
  return true;
}

bool Session::CommitFieldForRun(ParameterField field, const std::string& text, FieldCommit* commit,
                                std::string* err) {
  if (!termplace::CommitFieldForRun(state, field, text, locale, commit, err)) return false;
  if (field == ParameterField::Probability && state.GraphLoaded) {
    state.LoadedGraph.PArray.assign(state.LoadedGraph.PArray.size(), state.VertProb);
  }
  return true;
}

bool Session::LoadGraph(const std::string& path, std::string* err) {
  Graph graph;
  if (!LoadGraphFile(path, state.VertProb, &graph, err)) return false;
  state.LoadedGraph = std::move(graph);
  state.GraphLoaded = true;
  return true;
}

double Session::WSN(const massiv& Mas, std::uint16_t Numb) {
  // cancel_, the command's stop flag, is the one an evaluation in progress is to watch.
  if (evaluator_ != nullptr && Numb == evaluator_->numb()) {
    Evaluation evaluation;
    std::string reason;
    if (evaluator_->Evaluate(Mas, &evaluation, &reason)) {
      if (evaluation.estimated) {
        estimated_.store(true, std::memory_order_relaxed);
        const double half =
            std::max(evaluation.value - evaluation.low, evaluation.high - evaluation.value);
        double widest = estimateHalfWidth_.load(std::memory_order_relaxed);
        while (half > widest && !estimateHalfWidth_.compare_exchange_weak(widest, half)) {
        }
      }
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

Session::CommandEvaluator::CommandEvaluator(Session& session, const LayoutEvaluator& evaluator,
                                            const std::atomic<bool>* cancel)
    : session_(session) {
  session_.evaluator_ = &evaluator;
  session_.cancel_ = cancel;
  session_.estimated_.store(false, std::memory_order_relaxed);
  session_.estimateHalfWidth_.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(session_.refusalMutex_);
  session_.refusal_.clear();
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

bool Session::EngineRefused(std::string* err) const {
  std::lock_guard<std::mutex> lock(refusalMutex_);
  if (refusal_.empty()) return false;
  if (err) *err = refusal_;
  return true;
}

int Session::PoolSize() const { return threads > 0 ? threads : tbb::info::default_concurrency(); }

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
  const char* reason = nullptr;
  if (!TerminalCountFits(state.TermCount, n)) {
    reason = state.TermCount == 0 ? kNoTerminalsMessage : kTerminalExcessMessage;
  } else if (populationNeeded && state.PopSize == 0) {
    reason = kNoPopulationMessage;
  }
  if (reason == nullptr) return true;
  if (err) *err = reason;
  return false;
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

void Session::Crossover(const massiv& AmasD, const massiv& BmasD, massiv& CmasD, double AProb,
                        double BProb, double& CProb) {
  const LayoutValue evaluate = [this](const massiv& layout) { return WSN(layout, state.Numb); };
  CrossoverLayouts(random_, evaluate, state.TermCount, AmasD, BmasD, CmasD, AProb, BProb, CProb);
}

void Session::Mutation(massiv& MasD, double MProb, double& AProb) {
  const LayoutValue evaluate = [this](const massiv& layout) { return WSN(layout, state.Numb); };
  MutateLayout(random_, evaluate, MasD, MProb, AProb);
}

// ---------------------------------------------------------------- the run commands

namespace {

/// Runs body(order[0]), body(order[1]), ... on the arena's threads, the calling thread
/// included. Each thread takes the next member as soon as it is free, so members start in the
/// given order and a slow evaluation does not hold up the others.
template <class Body>
void ForEachMember(tbb::task_arena& arena, const std::vector<std::size_t>& order,
                   const Body& body) {
  std::atomic<std::size_t> next{0};
  arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<int>(0, arena.max_concurrency(), 1),
        [&](const tbb::blocked_range<int>&) {
          for (std::size_t i = next++; i < order.size(); i = next++) body(order[i]);
        },
        tbb::simple_partitioner());
  });
}

/// 0, 1, ..., count - 1.
std::vector<std::size_t> InOrder(std::size_t count) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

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
  const double p = WSN(layout, state.Numb);
  report->elapsedDays = TimeStop(timeStart);
  if (EngineRefused(err)) return false;
  if (cancel != nullptr && cancel->load()) {
    // A stop during the evaluation: what it returned may be cut short, so none is shown.
    report->ran = true;
    report->stopped = true;
    display_.SetLabel(ResultLabel::Status, "Res: stopped");
    return true;
  }
  display_.SetLabel(ResultLabel::Status, "Res: " + ReliabilityText(p));

  report->ran = true;
  report->reliability = p;
  return true;
}

bool Session::StartGA(StopRules rules, SearchReport* out, std::string* err) {
  *out = SearchReport{};
  if (!state.GraphLoaded) {
    if (err) *err = kNoGraphMessage;
    return false;
  }
  if (!ParametersFit(true, err)) return false;
  SearchReport& report = *out;

  // Start.
  BuildWorkGraph();
  const std::size_t layoutLength = state.WorkGraph.Targets.size();
  const std::uint16_t popSize = state.PopSize;
  for (PopLayProb* population : {&state.Pop, &state.NewPop}) {
    population->Layouts.resize(popSize);
    for (massiv& layout : population->Layouts) {
      layout.resize(layoutLength, 0);
    }
    population->Probs.resize(popSize, 0.0);
  }
  display_.SetPopulationRows(popSize);
  const double timeStart = clock_.TimeOfDay();
  const auto wallStart = std::chrono::steady_clock::now();
  std::uint16_t stagnation = 0;
  state.StagReached = false;
  state.TimeOver = false;

  const LayoutEvaluator evaluator(state.WorkGraph, state.Numb, engine);
  const CommandEvaluator scope(*this, evaluator, rules.cancel);
  LayoutMemory memory(layoutMemory);
  tbb::task_arena arena(PoolSize());
  const std::uint16_t numb = state.Numb;
  const std::uint16_t termCount = state.TermCount;
  const double mutProb = state.MutProb;
  // A stop asked for is noticed after the evaluation in progress; from then on every member
  // skips its remaining steps.
  std::atomic<bool> stopping{false};
  auto stopAsked = [&] {
    if (!stopping.load(std::memory_order_relaxed) && rules.cancel != nullptr &&
        rules.cancel->load()) {
      stopping.store(true, std::memory_order_relaxed);
    }
    return stopping.load(std::memory_order_relaxed);
  };
  const LayoutValue evaluate = [&](const massiv& layout) {
    const double value =
        memory.Value(layout, [&](const massiv& l) { return WSN(l, numb); });
    stopAsked();
    return value;
  };
  // Ends the run with the engine's reason when it refused a layout.
  auto refused = [&] {
    if (!EngineRefused(err)) return false;
    report = SearchReport{};
    return true;
  };

  // The run's seed: from the clock, or the next value of the seed sequence in seeded mode.
  random_.Reseed();
  const std::uint64_t runSeed = random_.Bits();

  // Initial population: member k is drawn on stream (run, 0, k); all are shown, then
  // evaluated in parallel.
  PopLayProb& pop = state.Pop;
  for (std::size_t k = 0; k < popSize; ++k) {
    RandomSource stream(RandomSource::StreamSeed(runSeed, 0, k));
    pop.Layouts[k].assign(layoutLength, 0);
    DrawLayout(stream, pop.Layouts[k], termCount);
    display_.ShowLayout(pop.Layouts[k], static_cast<int>(k + 1));
  }
  const std::vector<std::size_t> everyMember = InOrder(popSize);
  std::atomic<std::size_t> finished{0};  // members done in the current phase
  // Each member's reliability is shown as soon as it is known. A value that comes back once a
  // stop was asked for may have been cut short: it is dropped.
  ForEachMember(arena, everyMember, [&](std::size_t k) {
    if (stopAsked()) return;
    const double value = evaluate(pop.Layouts[k]);
    if (stopAsked()) return;
    pop.Probs[k] = value;
    ShowMemberReliability(k, value);
    ++finished;
  });
  if (refused()) return false;
  if (finished.load() < popSize) {
    // No complete population to show: only the time is.
    report.elapsedDays = TimeStop(timeStart);
    report.stoppedBy = StopReason::Stopped;
    report.hasPopulation = false;
    report.evaluations = memory.evaluations();
    report.fromMemory = memory.fromMemory();
    return true;
  }
  // Written again, all with the digits the widest interval of the population supports.
  for (std::size_t k = 0; k < popSize; ++k) {
    display_.ShowReliability(static_cast<int>(k), ReliabilityText(pop.Probs[k]));
  }
  double best = pop.Probs[BestIndex(pop.Probs)];
  state.ResOld = best;
  display_.SetLabel(ResultLabel::InitialBest, "ResOld: " + ReliabilityText(state.ResOld));

  // Generations.
  report.stoppedBy = StopReason::Iterations;
  PopLayProb& offspring = state.NewPop;
  for (int g = 1; g <= state.IterSz; ++g) {
    if (stopAsked()) {
      report.stoppedBy = StopReason::Stopped;
      break;
    }
    // Member m draws its two tournaments, then its crossover and its mutation chain, all on
    // stream (run, g, m). The tournaments are cheap and drawn here, so that members with poor
    // parents, whose children are poor too and slow to evaluate, can start first and the
    // threads finish the generation together.
    state.ParentA.assign(popSize, 0);
    state.ParentB.assign(popSize, 0);
    std::vector<RandomSource> streams;
    streams.reserve(popSize);
    for (std::size_t m = 0; m < popSize; ++m) {
      RandomSource& stream = streams.emplace_back(
          RandomSource::StreamSeed(runSeed, static_cast<std::uint64_t>(g), m));
      state.ParentA[m] = Tournament(stream, pop.Probs, popSize);
      state.ParentB[m] = Tournament(stream, pop.Probs, popSize);
    }
    std::vector<std::size_t> order = InOrder(popSize);
    auto weakerParent = [&](std::size_t m) {
      return std::min(pop.Probs[state.ParentA[m]], pop.Probs[state.ParentB[m]]);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return weakerParent(x) < weakerParent(y);
    });
    finished = 0;
    ForEachMember(arena, order, [&](std::size_t m) {
      if (stopAsked()) return;
      RandomSource& stream = streams[m];
      const std::uint16_t a = state.ParentA[m];
      const std::uint16_t b = state.ParentB[m];
      CrossoverLayouts(stream, evaluate, termCount, pop.Layouts[a], pop.Layouts[b],
                       offspring.Layouts[m], pop.Probs[a], pop.Probs[b], offspring.Probs[m]);
      if (stopAsked()) return;
      MutateLayout(stream, evaluate, offspring.Layouts[m], mutProb, offspring.Probs[m]);
      if (stopAsked()) return;
      ++finished;
    });
    if (refused()) return false;
    if (finished.load() < popSize) {
      report.stoppedBy = StopReason::Stopped;  // the offspring are incomplete: keep Pop
      break;
    }
    for (std::size_t m = 0; m < popSize; ++m) {
      pop.Probs[m] = offspring.Probs[m];
      pop.Layouts[m] = offspring.Layouts[m];
    }
    // The population is evaluated again; the memory answers with the values just found.
    // Values already copied stand for any member a stop leaves out: they are the same.
    ForEachMember(arena, everyMember, [&](std::size_t m) {
      if (stopAsked()) return;
      const double value = evaluate(pop.Layouts[m]);
      if (!stopAsked()) pop.Probs[m] = value;
    });
    if (refused()) return false;
    memory.Trim(pop.Layouts);
    for (std::size_t m = 0; m < popSize; ++m) {
      display_.ShowLayout(pop.Layouts[m], static_cast<int>(m + 1));
      display_.ShowReliability(static_cast<int>(m), ReliabilityText(pop.Probs[m]));
    }
    best = pop.Probs[BestIndex(pop.Probs)];
    report.generations = g;
    {
      GenerationStats stats;
      stats.generation = g;
      stats.total = state.IterSz;
      stats.best = best;
      double sum = 0;
      for (std::size_t m = 0; m < popSize; ++m) sum += pop.Probs[m];
      stats.mean = sum / static_cast<double>(popSize);
      stats.evaluations = memory.evaluations();
      stats.fromMemory = memory.fromMemory();
      stats.seconds = SecondsSince(wallStart);
      report.generationBest.push_back(stats.best);
      report.generationMean.push_back(stats.mean);
      display_.GenerationDone(stats);
    }
    if (stopping.load()) {
      report.stoppedBy = StopReason::Stopped;
      break;
    }

    // Stagnation counts generations whose best equals the first population's best; it
    // never resets, so the generations need not follow one another.
    if (best == state.ResOld) {
      ++stagnation;
    }
    if (stagnation == state.StagQt) {
      state.StagReached = true;
    }
    if (rules.stagnation && state.StagReached) {
      report.stoppedBy = StopReason::Stagnation;
      break;
    }
    if (ElapsedDays(timeStart, clock_.TimeOfDay()) > state.TimeLim) {
      state.TimeOver = true;
    }
    if (rules.timeLimit && state.TimeOver) {
      report.stoppedBy = StopReason::Time;
      break;
    }
  }

  // End.
  report.elapsedDays = TimeStop(timeStart);
  const std::uint16_t bestIndex = BestIndex(pop.Probs);
  display_.SetLabel(ResultLabel::BestTerminals,
                    "Terms: " + TerminalListText(pop.Layouts[bestIndex], ", "));
  std::string result = "Res: " + ReliabilityText(best);
  if (rules.timeLimit && state.TimeOver) {
    result += " overtime";
  }
  display_.SetLabel(ResultLabel::Status, result);

  report.best = best;
  report.initialBest = state.ResOld;
  report.bestIndex = bestIndex;
  report.evaluations = memory.evaluations();
  report.fromMemory = memory.fromMemory();
  return true;
}

}  // namespace termplace
