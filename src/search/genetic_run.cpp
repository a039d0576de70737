// The genetic search. Each member of each generation draws from its own random stream, seeded
// from the run's seed, the generation and the member, and evaluations are deterministic, so a
// seeded run gives the same layouts and the same bits on any number of threads. Only the thread
// that runs the command touches the display.
#include "search/genetic_run.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "model/layouts.h"
#include "reliability/layout_evaluation.h"
#include "search/usable_cores.h"
#include "text/float_text.h"

namespace termplace {
namespace {

/// Runs body(order[0]), body(order[1]), ... on the arena's threads, the calling thread
/// included. Each thread takes the next item as soon as it is free, so items start in the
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

/// The tasks of a step carried out on this process's threads alone.
class ThreadTasks final : public MemberTasks {
 public:
  explicit ThreadTasks(tbb::task_arena& arena) : arena_(arena) {}
  std::vector<MemberOutcome> Run(std::size_t count, const std::vector<std::size_t>& order, int,
                                 const std::function<MemberOutcome(std::size_t)>& task) override {
    std::vector<MemberOutcome> outcomes(count);
    ForEachMember(arena_, order, [&](std::size_t i) { outcomes[i] = task(i); });
    return outcomes;
  }
  bool Decide(bool mine) override { return mine; }

 private:
  tbb::task_arena& arena_;
};

/// About how many layouts the local improvement of `layout` asks to have scored: the 2n grown
/// layouts, two and a half steps of each of its 1 + 2 kGrownStarts near descents (on the
/// example networks and grids at T 2 to 5 the near moves asked for were 16 to 32 times those of
/// the search's best, 23 on average), and the near and far moves of the layout it ends on. A
/// forecast for progress reports only. Cost O(T * n + m).
std::uint64_t LocalSearchForecast(const massiv& KAO, const massiv& FO, const massiv& layout) {
  const InterchangeMoves moves = ListInterchangeMoves(KAO, FO, layout);
  const std::uint64_t n = VertexCountOf(KAO);
  const std::uint64_t nearSteps = (1 + 2 * kGrownStarts) * 5 * moves.near.size() / 2;
  return 2 * n + nearSteps + moves.near.size() + moves.far.size();
}

/// Layouts a screened local search scores in full, as a forecast: the grown starts, then
/// about two and a half near steps from each start and a step for each far and pair round, each
/// step `keep` layouts (452 scored against 472 forecast on a 200-vertex unit-disk network; the
/// forecast for an exact search, several thousand there, made the time left read ten times
/// too long).
std::uint64_t ScreenedForecast(const ScreenRules& rules) {
  const std::uint64_t starts = 1 + rules.otherStarts + 2 * rules.grownStarts;
  const auto rounds =
      static_cast<std::uint64_t>(std::max(0, rules.farRounds) + std::max(0, rules.pairRounds));
  return 2 * rules.grownStarts + (starts * 5 / 2 + 2 * rounds) * rules.keep;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The relative error of an estimate given none (the engine's default).
constexpr double kEngineRelError = 0.1;

/// Whole seconds, for a progress line.
std::string ElapsedText(double seconds) {
  return std::to_string(static_cast<long long>(seconds)) + " s";
}

}  // namespace

GeneticRun::GeneticRun(RunState& state, const RunInputs& inputs, StopRules rules,
                       RunContext context)
    : state_(state),
      inputs_(inputs),
      rules_(rules),
      context_(context),
      memory_(inputs.layoutMemory),
      arena_(PoolSize()),
      ownTasks_(std::make_unique<ThreadTasks>(arena_)),
      tasks_(inputs.memberTasks != nullptr ? inputs.memberTasks : ownTasks_.get()),
      scratch_(inputs.layoutMemory) {}

GeneticRun::~GeneticRun() = default;

int GeneticRun::PoolSize() const { return inputs_.threads > 0 ? inputs_.threads : UsableCores(); }

bool GeneticRun::StopAsked() {
  if (!stopping_.load(std::memory_order_relaxed) && StopRaised(rules_.stop)) {
    stopping_.store(true, std::memory_order_relaxed);
  }
  return stopping_.load(std::memory_order_relaxed);
}

bool GeneticRun::Refused(std::string* err) {
  if (refusal_.empty()) return false;
  if (err) *err = refusal_;
  report_ = SearchReport{};
  return true;
}

ScoreResult GeneticRun::Evaluate(const massiv& layout) {
  const ScoreResult result =
      memory_.Value(layout, [&](const massiv& l) { return scorer_->Score(l); });
  StopAsked();
  return result;
}

LayoutScore GeneticRun::RecordedEvaluate(const massiv& layout, MemberOutcome* outcome) {
  // A task that has met a refusal or a stop is over; one that starts after a stop was asked
  // for does not evaluate.
  // Once a task of the step has met a refusal here, the step is refused: the others need not go on.
  if (outcome->refused || outcome->stopped || stepRefused_.load()) return LayoutScore{};
  if (StopAsked()) {
    outcome->stopped = true;
    return LayoutScore{};
  }
  Evaluation known;
  if (memory_.Peek(layout, &known)) {
    outcome->requests.emplace_back(layout, known);
    return LayoutScore{known.value, known.unreliability};
  }
  const ScoreResult result =
      scratch_.Value(layout, [&](const massiv& l) { return scorer_->Score(l); });
  if (result.refused()) {
    outcome->refused = true;
    outcome->reason = result.refusal;
    stepRefused_.store(true);
    return LayoutScore{};
  }
  if (result.stopped) {
    outcome->stopped = true;
    return LayoutScore{};
  }
  outcome->requests.emplace_back(layout, result.evaluation);
  return result.score;
}

std::vector<MemberOutcome> GeneticRun::RunTasks(
    std::size_t count, const std::vector<std::size_t>& order,
    const std::function<MemberOutcome(std::size_t)>& task) {
  stepRefused_.store(false);
  std::vector<MemberOutcome> outcomes = tasks_->Run(count, order, PoolSize(), task);
  // The requests of one step counted in any order give the counts of one process, whose
  // threads ask in an order of their own. Estimates made elsewhere mark this run's values too.
  for (const MemberOutcome& outcome : outcomes) {
    for (const auto& [layout, evaluation] : outcome.requests) {
      memory_.Record(layout, evaluation);
      tally_->Tally(evaluation);
      Consider(layout, evaluation);
    }
  }
  bool stopped = false;
  for (const MemberOutcome& outcome : outcomes) {
    if (outcome.refused && refusal_.empty()) refusal_ = outcome.reason;
    stopped = stopped || outcome.stopped;
  }
  // A step that a stop cut short is dropped by every process alike: the outcomes are the same
  // on all of them, and process 0 decides for the stops asked on one process alone.
  stepStopped_ = tasks_->Decide(stopped || StopAsked());
  if (stepStopped_) stopping_.store(true, std::memory_order_relaxed);
  return outcomes;
}

bool GeneticRun::StepComplete() const { return refusal_.empty() && !stepStopped_; }

bool GeneticRun::TimeIsOver() {
  const bool over = ElapsedDays(timeStart_, context_.clock.TimeOfDay()) > state_.TimeLim;
  return tasks_->Decide(over);
}

bool GeneticRun::EvaluateBatch(const std::vector<massiv>& layouts,
                               std::vector<LayoutScore>* scores) {
  const std::vector<MemberOutcome> outcomes =
      RunTasks(layouts.size(), InOrder(layouts.size()), [&](std::size_t i) {
        MemberOutcome outcome;
        outcome.score = RecordedEvaluate(layouts[i], &outcome);
        if (meter_ && !outcome.refused && !outcome.stopped) meter_->Add(1, 1, outcome.score.q);
        return outcome;
      });
  for (std::size_t i = 0; i < layouts.size(); ++i) (*scores)[i] = outcomes[i].score;
  return StepComplete();
}

LayoutScore GeneticRun::ScoreOf(std::size_t k) const {
  return ScoreAt(state_.Pop.Probs, state_.Pop.Unrel, k);
}

std::uint16_t GeneticRun::BestMember() const {
  return BestIndex(state_.Pop.Probs, state_.Pop.Unrel);
}

std::string GeneticRun::Text(double r) const {
  return ReliabilityText(r, tally_->estimated(), tally_->halfWidth(), context_.locale);
}

Evaluation GeneticRun::EvaluationOf(const massiv& layout, const LayoutScore& score) const {
  Evaluation evaluation;
  if (memory_.Peek(layout, &evaluation)) return evaluation;
  evaluation = ScoreResult(score).evaluation;
  evaluation.estimated = tally_->estimated();
  return evaluation;
}

std::string GeneticRun::LayoutUnrelText(const massiv& layout, double q) const {
  Evaluation known;
  if (const auto raced = raced_.find(layout); raced != raced_.end()) {
    known = raced->second;
  } else if (!memory_.Peek(layout, &known)) {
    known.estimated = false;
  }
  if (known.estimated) return EvaluationUnreliabilityText(known, context_.locale);
  return UnreliabilityText(q, tally_->estimated(), tally_->halfWidth(), context_.locale);
}

void GeneticRun::ShowMemberReliability(std::size_t k, double p) {
  const std::lock_guard<std::mutex> lock(displayMutex_);
  context_.display.ShowReliability(static_cast<int>(k), Text(p));
}

void GeneticRun::ShowMember(std::size_t k) {
  context_.display.ShowLayout(state_.Pop.Layouts[k], static_cast<int>(k + 1));
  ShowScore(k);
}

void GeneticRun::ShowScore(std::size_t k) {
  const auto row = static_cast<int>(k);
  context_.display.ShowReliability(row, Text(state_.Pop.Probs[k]));
  context_.display.ShowUnreliability(row,
                                     LayoutUnrelText(state_.Pop.Layouts[k], state_.Pop.Unrel[k]));
}

bool GeneticRun::Execute(SearchReport* out, std::string* err) {
  RunDisplay& display = context_.display;
  // Start.
  FillWorkGraph(state_.LoadedGraph, state_.WorkGraph);
  const std::size_t layoutLength = state_.WorkGraph.Targets.size();
  const std::uint16_t popSize = state_.PopSize;
  for (PopLayProb* population : {&state_.Pop, &state_.NewPop}) {
    population->Layouts.resize(popSize);
    for (massiv& layout : population->Layouts) layout.resize(layoutLength, 0);
    population->Probs.resize(popSize, 0.0);
    population->Unrel.resize(popSize, 1.0);
  }
  display.SetPopulationRows(popSize);
  timeStart_ = context_.clock.TimeOfDay();
  wallStart_ = std::chrono::steady_clock::now();
  state_.StagReached = false;
  state_.TimeOver = false;

  // The scorer: the evaluator, any decorator the inputs put around it, and the tally of
  // estimates outermost, so that whatever the run is given is shown as what it is.
  // Estimates in a search are coarse unless asked otherwise (kSearchSamples).
  runEngine_ = inputs_.engine;
  const bool mayEstimate =
      runEngine_.kind == EngineKind::Auto || runEngine_.kind == EngineKind::MonteCarlo;
  if (mayEstimate && runEngine_.samples == 0 && runEngine_.relError == 0) {
    runEngine_.samples = kSearchSamples;
  }
  const LayoutEvaluator evaluator(state_.WorkGraph, state_.Numb, runEngine_);
  const EvaluatorScorer evaluatorScorer(evaluator, rules_.stop);
  const std::unique_ptr<LayoutScorer> wrapped =
      inputs_.wrapScorer ? inputs_.wrapScorer(evaluatorScorer) : nullptr;
  EstimateCount tally;
  const CountingScorer counting(
      wrapped ? *wrapped : static_cast<const LayoutScorer&>(evaluatorScorer), tally);
  scorer_ = &counting;
  tally_ = &tally;
  const bool ran = Steps(out, err);
  report_.estimated = tally.estimated();
  report_.halfWidth = tally.halfWidth();
  out->estimated = report_.estimated;
  out->halfWidth = report_.halfWidth;
  scorer_ = nullptr;
  tally_ = nullptr;
  return ran;
}

bool GeneticRun::Steps(SearchReport* out, std::string* err) {
  // The run's seed: from the clock, or the next value of the seed sequence in seeded mode.
  context_.random.Reseed();
  runSeed_ = context_.random.Bits();

  const bool whole = InitialPopulation();
  if (Refused(err)) {
    *out = report_;
    return false;
  }
  if (!whole) {
    // No complete population to show: only the time is.
    report_.elapsedDays = ShowElapsedTime(context_.display, context_.clock, timeStart_);
    report_.stoppedBy = StopReason::Stopped;
    report_.hasPopulation = false;
    report_.evaluations = memory_.evaluations();
    report_.fromMemory = memory_.fromMemory();
    *out = report_;
    return true;
  }

  // Generations.
  report_.stoppedBy = StopReason::Iterations;
  std::uint16_t stagnation = 0;
  const LayoutScore initialBest{state_.ResOld, state_.ResOldUnrel};
  PhaseMeter generations(context_.display, displayMutex_, RunPhase::Generations, state_.IterSz,
                         false);
  std::uint64_t layoutsSeen = memory_.evaluations() + memory_.fromMemory();
  for (int g = 1; g <= state_.IterSz; ++g) {
    if (StopAsked()) {
      report_.stoppedBy = StopReason::Stopped;
      break;
    }
    const bool complete = Generation(g);
    if (Refused(err)) {
      *out = report_;
      return false;
    }
    if (!complete || stopping_.load()) {
      report_.stoppedBy = StopReason::Stopped;
      break;
    }
    const std::uint64_t layoutsNow = memory_.evaluations() + memory_.fromMemory();
    generations.Add(1, layoutsNow - layoutsSeen, ScoreOf(BestMember()).q);
    layoutsSeen = layoutsNow;
    generations.Report(false);
    // Stagnation counts generations whose best equals the first population's best; it
    // never resets, so the generations need not follow one another.
    if (ScoreOf(BestMember()) == initialBest) ++stagnation;
    if (stagnation == state_.StagQt) state_.StagReached = true;
    if (rules_.stagnation && state_.StagReached) {
      report_.stoppedBy = StopReason::Stagnation;
      break;
    }
    if (TimeIsOver()) state_.TimeOver = true;
    if (rules_.timeLimit && state_.TimeOver) {
      report_.stoppedBy = StopReason::Time;
      break;
    }
  }
  generations.Report(true);
  report_.gaBest = ScoreOf(BestMember());
  report_.gaBestEvaluation = EvaluationOf(state_.Pop.Layouts[BestMember()], report_.gaBest);
  report_.gaEvaluations = memory_.evaluations();
  report_.gaSeconds = SecondsSince(wallStart_);

  // A search that was stopped or ran out of time ends with what it has.
  const bool timeUp = rules_.timeLimit && state_.TimeOver;
  if (inputs_.localSearch && report_.stoppedBy != StopReason::Stopped && !timeUp) {
    ImproveBest();
    report_.localSeconds = SecondsSince(wallStart_) - report_.gaSeconds;
    if (Refused(err)) {
      *out = report_;
      return false;
    }
  }
  // The ranking belongs to the steps after the generations: the plain genetic run
  // (--no-local-search) returns its best member as it stands.
  if (inputs_.localSearch && tally_->estimated()) {
    const double before = SecondsSince(wallStart_);
    RankFinalists();
    report_.raceSeconds = SecondsSince(wallStart_) - before;
    if (Refused(err)) {
      *out = report_;
      return false;
    }
  }
  Finish();
  *out = report_;
  return true;
}

bool GeneticRun::InitialPopulation() {
  // Member k is drawn on stream (run, 0, k); all are shown, then evaluated in parallel.
  PopLayProb& pop = state_.Pop;
  const std::uint16_t popSize = state_.PopSize;
  const std::size_t layoutLength = state_.WorkGraph.Targets.size();
  for (std::size_t k = 0; k < popSize; ++k) {
    RandomSource stream(RandomSource::StreamSeed(runSeed_, 0, k));
    pop.Layouts[k].assign(layoutLength, 0);
    DrawLayout(stream, pop.Layouts[k], state_.TermCount, inputs_.rules);
    context_.display.ShowLayout(pop.Layouts[k], static_cast<int>(k + 1));
  }
  // Each member's reliability is shown as soon as this process knows it.
  meter_ = std::make_unique<PhaseMeter>(context_.display, displayMutex_,
                                        RunPhase::InitialPopulation, popSize, false);
  const std::vector<MemberOutcome> outcomes =
      RunTasks(popSize, InOrder(popSize), [&](std::size_t k) {
        MemberOutcome outcome;
        outcome.score = RecordedEvaluate(pop.Layouts[k], &outcome);
        if (!outcome.refused && !outcome.stopped) {
          ShowMemberReliability(k, outcome.score.r);
          meter_->Add(1, 1, outcome.score.q);
        }
        return outcome;
      });
  if (StepComplete()) {
    meter_->AtLeast(popSize, popSize);
    for (const MemberOutcome& outcome : outcomes) meter_->OfferBest(outcome.score.q);
  }
  meter_->Report(true);
  meter_.reset();
  if (!StepComplete()) return false;
  for (std::size_t k = 0; k < popSize; ++k) {
    pop.Probs[k] = outcomes[k].score.r;
    pop.Unrel[k] = outcomes[k].score.q;
  }
  // Written again, all with the digits the widest interval of the population supports.
  for (std::size_t k = 0; k < popSize; ++k) ShowScore(k);
  const LayoutScore best = ScoreOf(BestMember());
  state_.ResOld = best.r;
  state_.ResOldUnrel = best.q;
  report_.initialBestEvaluation = EvaluationOf(pop.Layouts[BestMember()], best);
  context_.display.SetLabel(ResultLabel::InitialBest, "ResOld: " + Text(state_.ResOld));
  return true;
}

bool GeneticRun::Generation(int g) {
  PopLayProb& pop = state_.Pop;
  PopLayProb& offspring = state_.NewPop;
  const std::uint16_t popSize = state_.PopSize;
  // Member m draws its two tournaments, then its crossover and its mutation chain, all on
  // stream (run, g, m). The tournaments are cheap and drawn here, so that members with poor
  // parents, whose children are poor too and slow to evaluate, can start first and the
  // threads finish the generation together.
  state_.ParentA.assign(popSize, 0);
  state_.ParentB.assign(popSize, 0);
  std::vector<RandomSource> streams;
  streams.reserve(popSize);
  for (std::size_t m = 0; m < popSize; ++m) {
    RandomSource& stream =
        streams.emplace_back(RandomSource::StreamSeed(runSeed_, static_cast<std::uint64_t>(g), m));
    state_.ParentA[m] = Tournament(stream, pop.Probs, pop.Unrel, popSize);
    state_.ParentB[m] = Tournament(stream, pop.Probs, pop.Unrel, popSize);
  }
  std::vector<std::size_t> order = InOrder(popSize);
  auto weakerParent = [&](std::size_t m) {
    const LayoutScore a = ScoreOf(state_.ParentA[m]);
    const LayoutScore b = ScoreOf(state_.ParentB[m]);
    return MoreReliable(a, b) ? b : a;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return MoreReliable(weakerParent(y), weakerParent(x));
  });
  // Whole members are the tasks: each breeds on its own stream, wherever it runs.
  const std::vector<MemberOutcome> outcomes = RunTasks(popSize, order, [&](std::size_t m) {
    MemberOutcome outcome;
    const LayoutValue evaluate = [&](const massiv& l) { return RecordedEvaluate(l, &outcome); };
    RandomSource& stream = streams[m];
    const std::uint16_t a = state_.ParentA[m];
    const std::uint16_t b = state_.ParentB[m];
    outcome.layout = offspring.Layouts[m];
    CrossoverLayouts(stream, evaluate, state_.TermCount, pop.Layouts[a], pop.Layouts[b],
                     outcome.layout, ScoreOf(a), ScoreOf(b), outcome.score);
    MutateLayout(stream, evaluate, outcome.layout, state_.MutProb, outcome.score, inputs_.rules);
    return outcome;
  });
  if (!StepComplete()) return false;  // the offspring are incomplete: keep Pop
  std::vector<LayoutScore> children(popSize);
  for (std::size_t m = 0; m < popSize; ++m) {
    offspring.Layouts[m] = outcomes[m].layout;
    children[m] = outcomes[m].score;
  }
  for (std::size_t m = 0; m < popSize; ++m) {
    offspring.Probs[m] = children[m].r;
    offspring.Unrel[m] = children[m].q;
    pop.Probs[m] = offspring.Probs[m];
    pop.Unrel[m] = offspring.Unrel[m];
    pop.Layouts[m] = offspring.Layouts[m];
  }
  // The population is evaluated again; the memory answers with the values just found.
  // Values already copied stand for any member a stop leaves out: they are the same.
  FirstRefusal again;
  ForEachMember(arena_, InOrder(popSize), [&](std::size_t m) {
    if (StopAsked() || again.Met()) return;
    const ScoreResult result = Evaluate(pop.Layouts[m]);
    again.Offer(result);
    if (StopAsked() || result.refused()) return;
    pop.Probs[m] = result.score.r;
    pop.Unrel[m] = result.score.q;
  });
  if (refusal_.empty() && again.Met()) refusal_ = again.Reason();
  if (!refusal_.empty()) return false;
  memory_.Trim(pop.Layouts);
  scratch_.Trim(pop.Layouts);
  for (std::size_t m = 0; m < popSize; ++m) ShowMember(m);
  report_.generations = g;

  GenerationStats stats;
  stats.generation = g;
  stats.total = state_.IterSz;
  const std::uint16_t bestMember = BestMember();
  const LayoutScore best = ScoreOf(bestMember);
  stats.best = best.r;
  stats.bestUnrel = best.q;
  stats.bestUnrelText = LayoutUnrelText(pop.Layouts[bestMember], best.q);
  double sum = 0;
  double sumUnrel = 0;
  for (std::size_t m = 0; m < popSize; ++m) {
    sum += pop.Probs[m];
    sumUnrel += pop.Unrel[m];
  }
  stats.mean = sum / static_cast<double>(popSize);
  stats.meanUnrel = sumUnrel / static_cast<double>(popSize);
  stats.evaluations = memory_.evaluations();
  stats.fromMemory = memory_.fromMemory();
  stats.seconds = SecondsSince(wallStart_);
  report_.generationBest.push_back(stats.best);
  report_.generationMean.push_back(stats.mean);
  report_.generationBestUnrel.push_back(stats.bestUnrel);
  report_.generationMeanUnrel.push_back(stats.meanUnrel);
  context_.display.GenerationDone(stats);
  return true;
}

bool GeneticRun::RescoreBatch(const std::vector<massiv>& layouts, const ScorePrecision& precision,
                              std::vector<Evaluation>* out) {
  stepRefused_.store(false);
  const std::vector<MemberOutcome> outcomes =
      tasks_->Run(layouts.size(), InOrder(layouts.size()), PoolSize(), [&](std::size_t i) {
        MemberOutcome outcome;
        if (stepRefused_.load() || StopAsked()) {
          outcome.stopped = true;
          return outcome;
        }
        const ScoreResult result = scorer_->Rescore(layouts[i], precision);
        if (result.refused()) {
          outcome.refused = true;
          outcome.reason = result.refusal;
          stepRefused_.store(true);
        } else if (result.stopped) {
          outcome.stopped = true;
        } else {
          outcome.score = result.score;
          outcome.requests.emplace_back(layouts[i], result.evaluation);
        }
        return outcome;
      });
  bool stopped = false;
  for (const MemberOutcome& outcome : outcomes) {
    if (outcome.refused && refusal_.empty()) refusal_ = outcome.reason;
    stopped = stopped || outcome.stopped;
  }
  stepStopped_ = tasks_->Decide(stopped || StopAsked());
  if (stepStopped_) stopping_.store(true, std::memory_order_relaxed);
  if (!StepComplete()) return false;
  for (std::size_t i = 0; i < layouts.size(); ++i) (*out)[i] = outcomes[i].requests.front().second;
  return true;
}

bool GeneticRun::ScreenBatch(const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores) {
  // Bounds cost microseconds to a few milliseconds against seconds for an estimate: every
  // process makes them all, on this thread, and a stop is left to the batches of estimates,
  // where all processes take it together.
  if (!bounds_) {
    bounds_ = std::make_unique<FailureBounds>(state_.WorkGraph, state_.Numb);
    boundScratch_ = bounds_->MakeScratch();
  }
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    auto known = screened_.find(layouts[i]);
    if (known == screened_.end()) {
      const massiv terms = TerminalList(layouts[i]);
      const double q = bounds_->Bound(terms, *boundScratch_).q;
      known = screened_.emplace(layouts[i], LayoutScore{1 - q, q}).first;
      ++report_.screenEstimates;
    }
    (*scores)[i] = known->second;
  }
  return true;
}

void GeneticRun::ShowPhase(const std::string& text) {
  context_.display.SetLabel(ResultLabel::Status, text);
  context_.display.ShowPhase(text);
}

void GeneticRun::ImproveBest() {
  PopLayProb& pop = state_.Pop;
  const std::uint16_t b = BestMember();
  massiv layout = pop.Layouts[b];
  LayoutScore score = ScoreOf(b);
  const std::uint64_t before = memory_.evaluations();
  // The time limit ends the improvement too; " overtime" stays the generations' mark.
  auto keepGoing = [&] {
    if (StopAsked()) return false;
    return !(rules_.timeLimit && TimeIsOver());
  };
  // The screened search knows no layout rules: a run with candidate sites or fixed terminals
  // improves by the moves the rules allow, as an exact run does.
  const bool screened = tally_->estimated() && !RulesRestrict(inputs_.rules);
  meter_ = std::make_unique<PhaseMeter>(
      context_.display, displayMutex_, RunPhase::LocalSearch,
      screened ? ScreenedForecast(ScreenRules{})
               : LocalSearchForecast(state_.WorkGraph.KAO, state_.WorkGraph.FO, layout),
      true);
  meter_->OfferBest(score.q);
  // Each step is a row of the search's record: the best so far, and the mean of its layouts.
  GenerationStats step;
  step.generation = report_.generations;
  step.total = state_.IterSz;
  step.best = score.r;
  step.bestUnrel = score.q;
  std::uint64_t asked = 0;  // layouts of the steps scored whole, wherever they were scored
  auto batch = [&](const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores) {
    const bool whole = EvaluateBatch(layouts, scores);
    if (!whole || layouts.empty()) return whole;
    asked += layouts.size();
    meter_->AtLeast(asked, asked);
    double sum = 0;
    double sumUnrel = 0;
    for (const LayoutScore& s : *scores) {
      sum += s.r;
      sumUnrel += s.q;
      meter_->OfferBest(s.q);
      if (MoreReliable(s, LayoutScore{step.best, step.bestUnrel})) {
        step.best = s.r;
        step.bestUnrel = s.q;
      }
    }
    step.mean = sum / static_cast<double>(scores->size());
    step.meanUnrel = sumUnrel / static_cast<double>(scores->size());
    step.evaluations = memory_.evaluations();
    step.fromMemory = memory_.fromMemory();
    step.seconds = SecondsSince(wallStart_);
    context_.display.LocalSearchStep(step);
    meter_->Report(false);
    return whole;
  };
  LocalSearchResult result;
  if (screened) {
    // Past exact reach every score is a costly estimate: candidates are screened cheaply first.
    auto screen = [&](const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores) {
      return ScreenBatch(layouts, scores);
    };
    auto note = [&](const LocalSearchProgress& at) {
      std::string text = "Local search: " + at.phase;
      if (at.descents > 0 && at.descent > 0) {
        text += ", start " + std::to_string(at.descent) + " of " + std::to_string(at.descents);
      }
      if (at.step > 0) text += ", step " + std::to_string(at.step);
      text += "; " + std::to_string(at.screened) + " screened, " + std::to_string(at.scored) +
              " scored, " + ElapsedText(SecondsSince(wallStart_));
      ShowPhase(text);
    };
    // The other members, best first, as starts of their own: the generations have scored them
    // already, and they often lie in basins the best's descent never reaches.
    std::vector<std::pair<massiv, LayoutScore>> others;
    for (std::size_t k = 0; k < pop.Layouts.size(); ++k) {
      if (k != b) others.emplace_back(pop.Layouts[k], ScoreOf(k));
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& x, const auto& y) { return MoreReliable(x.second, y.second); });
    result = ImproveLayoutScreened(state_.WorkGraph.KAO, state_.WorkGraph.FO, layout, score, batch,
                                   screen, keepGoing, ScreenRules{}, note, others);
    report_.localScreened = true;
  } else {
    // Exact scores: the phase goes on the status line alone, since the generations' last
    // progress line stays the run's figures.
    context_.display.SetLabel(ResultLabel::Status, "Local search");
    result = ImproveLayout(state_.WorkGraph.KAO, state_.WorkGraph.FO, layout, score, batch,
                           keepGoing, inputs_.rules);
  }
  meter_->Report(true);
  meter_.reset();
  report_.localSearchRan = true;
  report_.localMoves = result.moves;
  report_.localEvaluations = memory_.evaluations() - before;
  if (result.stopped && StopAsked()) report_.stoppedBy = StopReason::Stopped;
  if (MoreReliable(score, ScoreOf(b))) {
    pop.Layouts[b] = layout;
    pop.Probs[b] = score.r;
    pop.Unrel[b] = score.q;
    ShowMember(b);
  }
}

void GeneticRun::Consider(const massiv& layout, const Evaluation& evaluation) {
  const LayoutScore score{evaluation.value, evaluation.unreliability};
  auto scoreOf = [](const Evaluation& e) { return LayoutScore{e.value, e.unreliability}; };
  for (const auto& [known, _] : leaders_) {
    if (known == layout) return;
  }
  if (leaders_.size() == kMaxFinalists && !MoreReliable(score, scoreOf(leaders_.back().second))) {
    return;
  }
  // After the last that it does not beat: among equals, the first met stays first.
  auto at = leaders_.begin();
  while (at != leaders_.end() && !MoreReliable(score, scoreOf(at->second))) ++at;
  leaders_.emplace(at, layout, evaluation);
  if (leaders_.size() > kMaxFinalists) leaders_.pop_back();
}

void GeneticRun::RankFinalists() {
  std::vector<massiv> finalists;
  std::vector<Evaluation> first;
  for (const auto& [layout, evaluation] : leaders_) {
    finalists.push_back(layout);
    first.push_back(evaluation);
  }
  if (finalists.empty()) return;
  auto keepGoing = [&] {
    if (StopAsked() || report_.stoppedBy == StopReason::Stopped) return false;
    return !(rules_.timeLimit && TimeIsOver());
  };
  const RaceRules raceRules;
  const double raceStart = SecondsSince(wallStart_);
  std::uint64_t unitsDone = 0;  // layouts estimated so far, each weighed by its samples' factor
  const PreciseBatch estimate = [&](const std::vector<massiv>& layouts, int round,
                                    std::vector<Evaluation>* out) {
    // Round r: 4^(r + 1) times the run's samples, or its relative error halved r + 1 times;
    // each round its own stream, the same for every layout of the round.
    const auto factor = std::uint64_t{1} << (2 * (round + 1));
    // Time left at the rate of the rounds made, this round and the later ones taken with as
    // many layouts: about what the race costs at most.
    std::uint64_t unitsLeft = 0;
    for (int r = round; r < raceRules.rounds; ++r) unitsLeft += layouts.size() << (2 * (r + 1));
    std::string text = "Ranking " + std::to_string(finalists.size()) + " finalists: round " +
                       std::to_string(round + 1) + ", " + std::to_string(layouts.size()) +
                       " estimated again, " + ElapsedText(SecondsSince(wallStart_));
    if (const auto left =
            TimeLeft(unitsDone, unitsDone + unitsLeft, SecondsSince(wallStart_) - raceStart)) {
      text += ", about " + ElapsedText(std::ceil(*left)) + " left";
    }
    ShowPhase(text);
    unitsDone += layouts.size() * factor;
    ScorePrecision precision;
    if (runEngine_.samples > 0) {
      precision.samples = runEngine_.samples * factor;
    } else {
      const double own = runEngine_.relError > 0 ? runEngine_.relError : kEngineRelError;
      precision.relError = own / std::sqrt(static_cast<double>(factor));
    }
    precision.seed = RandomSource::StreamSeed(runSeed_, 0, ~0ULL - static_cast<unsigned>(round));
    return RescoreBatch(layouts, precision, out);
  };
  const RaceResult race = RaceFinalists(finalists, first, estimate, keepGoing, raceRules);
  if (!refusal_.empty()) return;
  if (race.stopped && StopAsked()) report_.stoppedBy = StopReason::Stopped;
  report_.ranked = true;
  report_.finalists = static_cast<int>(finalists.size());
  report_.raceRounds = race.rounds;
  report_.raceEstimates = race.estimates;
  for (const std::size_t i : race.tiedWith) report_.tiedWith.push_back(finalists[i]);
  ranked_.emplace(finalists[race.best], race.evaluations[race.best]);
  // Members that were finalists show what the race made of them.
  for (std::size_t i = 0; i < finalists.size(); ++i)
    raced_.emplace(finalists[i], race.evaluations[i]);
  for (std::size_t k = 0; k < state_.Pop.Layouts.size(); ++k) ShowScore(k);
}

void GeneticRun::Finish() {
  RunDisplay& display = context_.display;
  const PopLayProb& pop = state_.Pop;
  report_.elapsedDays = ShowElapsedTime(context_.display, context_.clock, timeStart_);
  const std::uint16_t bestIndex = BestMember();
  // The race's winner, where the finalists were ranked; else the best member.
  const massiv& bestLayout = ranked_ ? ranked_->first : pop.Layouts[bestIndex];
  const LayoutScore best = ranked_
                               ? LayoutScore{ranked_->second.value, ranked_->second.unreliability}
                               : ScoreOf(bestIndex);
  display.SetLabel(ResultLabel::BestTerminals, "Terms: " + TerminalListText(bestLayout, ", "));
  std::string result = "Res: " + Text(best.r);
  if (rules_.timeLimit && state_.TimeOver) result += " overtime";
  if (const std::string verdict = RaceVerdictText(report_); !verdict.empty()) {
    result += "; " + verdict;
  }
  display.SetLabel(ResultLabel::Status, result);
  display.SetLabel(ResultLabel::Unreliability,
                   "1 \u2212 R: " + LayoutUnrelText(bestLayout, best.q));

  report_.bestLayout = bestLayout;
  report_.bestEvaluation = ranked_ ? ranked_->second : EvaluationOf(report_.bestLayout, best);
  report_.best = best.r;
  report_.bestUnrel = best.q;
  report_.initialBest = state_.ResOld;
  report_.initialBestUnrel = state_.ResOldUnrel;
  report_.evaluations = memory_.evaluations();
  report_.fromMemory = memory_.fromMemory();
}

}  // namespace termplace
