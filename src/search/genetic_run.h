// One run of the genetic search ("Start GA"), followed by a local improvement of its best layout.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "model/layout_score.h"
#include "reliability/bounds/failure_bounds.h"
#include "search/genetic_operators.h"
#include "search/layout_memory.h"
#include "search/local_search.h"
#include "search/member_tasks.h"
#include "search/phase_meter.h"
#include "search/racing.h"
#include "search/run_inputs.h"
#include "search/run_report.h"

namespace termplace {

/// Samples of each estimate a search makes where it is given neither a sample count nor a
/// relative error: past exact reach an estimate to the engine's default 0.1 costs minutes on a
/// network of a few hundred vertices, and the search needs hundreds. The few finalists are
/// then estimated again with 4 and 16 times as many (RankFinalists). Where failure is rare,
/// about one splitting replicate in a hundred carries any failure, so 64 left most estimates
/// at their certain bound and a few far above it, and a 200-vertex search ended ten times
/// worse than it does with 256, which cost it twice the time (the pilot's 256 states are part
/// of every estimate from 256 samples on).
inline constexpr std::uint64_t kSearchSamples = 256;

/// Finalists a run that estimated ranks at its end: the best distinct layouts it scored, by
/// their point estimates.
inline constexpr std::size_t kMaxFinalists = 8;

/// The steps of one search on a run state: the initial population, the generations (selection,
/// crossover, mutation, evaluation), the local improvement of the best member, the ranking of
/// the finalists where the values are estimates, and the end.
/// Members are bred in parallel, each on its own random stream seeded from the run's seed, the
/// generation and the member, and every comparison of layouts is MoreReliable, so a seeded run
/// gives the same layouts and the same bits on any number of threads.
class GeneticRun {
 public:
  /// A run of `state`'s graph and parameters with `inputs` under `rules`, showing on and
  /// drawing from `context`; the state must hold a graph and parameters that fit it
  /// (RunParametersFit checks them). The run writes its populations into `state`.
  GeneticRun(RunState& state, const RunInputs& inputs, StopRules rules, RunContext context);
  ~GeneticRun();

  /// Runs the whole search into *report; false with the engine's reason in *err when it refused
  /// a layout (*report is then an empty report).
  [[nodiscard]] bool Execute(SearchReport* report, std::string* err);

 private:
  /// Execute's steps once the run's scorer is built.
  bool Steps(SearchReport* report, std::string* err);
  /// Draws, shows and evaluates the first population; false when stopped before it was whole.
  bool InitialPopulation();
  /// Generation g: selection, crossover and mutation of every member, evaluation, display.
  /// False when stopped before the offspring were complete (Pop is then left as it was).
  bool Generation(int g);
  /// Improves the best member by interchange moves and puts the result in its place; where the
  /// run estimates, its candidates screened by their certified bounds (ImproveLayoutScreened).
  void ImproveBest();
  /// Where the run estimated (and is not the plain genetic run): races the finalists
  /// (RaceFinalists) and keeps the winner, with its latest evaluation, as the run's best;
  /// honours the stop and the time limit.
  void RankFinalists();
  /// Estimates a batch again at `precision` (LayoutScorer::Rescore) as the tasks of one step,
  /// into (*out)[i]; false when stopped or refused before all were estimated. Not recorded in
  /// the run's memory, which holds the run's own evaluations.
  bool RescoreBatch(const std::vector<massiv>& layouts, const ScorePrecision& precision,
                    std::vector<Evaluation>* out);
  /// Cheap scores for a screened local search: each layout's certified lower bound on 1 - R
  /// (FailureBounds), made once per run, the same on every process.
  bool ScreenBatch(const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores);
  /// Offers a scored layout to leaders_. O(kMaxFinalists * n).
  void Consider(const massiv& layout, const Evaluation& evaluation);
  /// Shows where the search is after its generations (status line and progress line).
  void ShowPhase(const std::string& text);
  /// Shows the end of the run and fills the report.
  void Finish();

  /// True once a stop has been asked for; from then on every step is skipped.
  bool StopAsked();
  /// True when a step met the engine's refusal: the report is emptied and *err says why.
  [[nodiscard]] bool Refused(std::string* err);
  /// The score of a layout through the run's memory, with the engine's refusal or stop.
  ScoreResult Evaluate(const massiv& layout);
  /// Scores a batch of layouts as the tasks of one step; false when stopped or refused before
  /// all were scored.
  bool EvaluateBatch(const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores);
  /// Inside a task: the score of a layout, from the run's memory, or evaluated here (through
  /// this process's scratch memory); the request, the engine's refusal or the stop is added to
  /// *outcome.
  LayoutScore RecordedEvaluate(const massiv& layout, MemberOutcome* outcome);
  /// Runs the tasks through tasks_ (this process's threads, or several processes) and counts
  /// every outcome's requests into the run's memory in index order, so the counts are one
  /// process's on any threads; the first refusal of any process, by index, becomes the run's,
  /// and a stop met by any task, or asked for on process 0, stops the run.
  std::vector<MemberOutcome> RunTasks(std::size_t count, const std::vector<std::size_t>& order,
                                      const std::function<MemberOutcome(std::size_t)>& task);
  /// True when the last step ran whole: neither refused nor stopped.
  bool StepComplete() const;
  /// Whether the time limit has passed, read from the clock once for all processes.
  bool TimeIsOver();
  /// The score of population member k.
  LayoutScore ScoreOf(std::size_t k) const;
  /// Index of the most reliable member, the first among equals.
  std::uint16_t BestMember() const;
  /// Writes member k's layout, reliability and unreliability into its grid row.
  void ShowMember(std::size_t k);
  /// Writes member k's reliability and unreliability into its grid row.
  void ShowScore(std::size_t k);
  /// Reliability text as the run shows it (see ReliabilityText).
  std::string Text(double r) const;
  /// The evaluation behind a member's score: the remembered one, else the score alone, marked
  /// as an estimate when the run has estimated.
  Evaluation EvaluationOf(const massiv& layout, const LayoutScore& score) const;
  /// 1 - R text of a layout with the run's latest evaluation of it: the race's, else the
  /// remembered one, an estimate with its own interval and bound (EvaluationUnreliabilityText);
  /// without an estimate of its own, `q` as the run shows its values (UnreliabilityText).
  std::string LayoutUnrelText(const massiv& layout, double q) const;
  /// Shows member k's reliability; safe from the worker threads (one at a time).
  void ShowMemberReliability(std::size_t k, double p);
  /// Worker threads the run uses.
  int PoolSize() const;

  RunState& state_;
  const RunInputs& inputs_;
  StopRules rules_;
  RunContext context_;
  const LayoutScorer* scorer_ = nullptr;  ///< the run's scorer, set while Execute runs
  EstimateCount* tally_ = nullptr;        ///< what it counted, for the value texts
  std::mutex displayMutex_;
  SearchReport report_;
  LayoutMemory memory_;
  tbb::task_arena arena_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stepRefused_{false};  ///< a task of the step met a refusal on this process
  bool stepStopped_ = false;  ///< the last step was cut short by a stop, as all processes agree
  double timeStart_ = 0;
  std::chrono::steady_clock::time_point wallStart_;
  std::uint64_t runSeed_ = 0;
  std::string refusal_;  ///< the engine's first refusal in this run; empty while none
  std::unique_ptr<MemberTasks> ownTasks_;  ///< this process's threads, when no tasks are given
  MemberTasks* tasks_ = nullptr;           ///< where every step's tasks are carried out
  LayoutMemory scratch_;                   ///< what this process evaluated itself
  /// The phase whose layouts the tasks count as they finish (initial population, local
  /// search); null between them.
  std::unique_ptr<PhaseMeter> meter_;
  std::map<massiv, LayoutScore> screened_;  ///< cheap scores met, the same on every process
  std::unique_ptr<FailureBounds> bounds_;   ///< built for the first screened batch
  BoundScratchPtr boundScratch_;
  EngineOptions runEngine_;  ///< the options the run's own evaluations are made with
  /// The kMaxFinalists distinct layouts of smallest 1 - R the run has scored, best first: the
  /// finalists of its ranking. Kept from every step's outcomes in index order, so the same on
  /// every process and thread count, whatever the run's memory holds.
  std::vector<std::pair<massiv, Evaluation>> leaders_;
  /// The race's winner and its latest evaluation, the run's best where set.
  std::optional<std::pair<massiv, Evaluation>> ranked_;
  /// The latest evaluation of every finalist the race ranked.
  std::map<massiv, Evaluation> raced_;
};

}  // namespace termplace
