// The run state together with every command and genetic operator that works on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/layout_score.h"
#include "model/run_state.h"
#include "reliability/engine.h"
#include "search/clock.h"
#include "search/layout_memory.h"
#include "search/member_tasks.h"
#include "search/random_source.h"
#include "search/run_display.h"
#include "search/score_result.h"
#include "text/locale_format.h"
#include "text/parameter_fields.h"

namespace termplace {

/// Index of the first largest element; 0 for an empty array.
std::uint16_t BestIndex(const massiv2& a);

/// Index of the first most reliable member (MoreReliable) of parallel arrays of reliabilities
/// and unreliabilities (see ScoreAt); 0 for an empty array. Where R rounds to 1 for several
/// members, the one of smallest 1 - R is the best.
std::uint16_t BestIndex(const massiv2& a, const massiv2& unrel);

/// Exchanges two values.
void Swap(std::uint16_t& a, std::uint16_t& b);

/// The stop rules a search is run with (the two check boxes of the window).
struct StopRules {
  bool stagnation = false;  ///< stop when the stagnation limit is reached
  bool timeLimit = false;   ///< stop when the time limit is passed
  /// Set by another thread to end the search after the evaluation in progress; the last
  /// complete population is then shown as at a normal end. May be null.
  const std::atomic<bool>* cancel = nullptr;
};

/// Why a search ended.
enum class StopReason { NotRun, Iterations, Stagnation, Time, Stopped };

/// What a search reports besides what it shows.
struct SearchReport {
  StopReason stoppedBy = StopReason::NotRun;  ///< NotRun: refused before the first member
  int generations = 0;                        ///< generations completed
  double best = 0;                            ///< reliability of the best final member
  double bestUnrel = 1;                       ///< its unreliability 1 - R, computed apart
  double initialBest = 0;                     ///< ResOld
  double initialBestUnrel = 1;                ///< unreliability of ResOld's member
  /// Best member when the genetic generations ended, before the local improvement.
  LayoutScore gaBest;
  std::uint64_t gaEvaluations = 0;     ///< evaluations up to the end of the generations
  bool localSearchRan = false;         ///< the local improvement ran
  int localMoves = 0;                  ///< improving interchange moves it made
  std::uint64_t localEvaluations = 0;  ///< evaluations it added
  std::uint16_t bestIndex = 0;         ///< row of the best final member
  double elapsedDays = 0;              ///< time from the start to the end, in days
  /// False only when the search was stopped before its first population was evaluated: then
  /// there is no best, and best, initialBest and bestIndex mean nothing.
  bool hasPopulation = true;
  std::uint64_t evaluations = 0;            ///< layouts evaluated
  std::uint64_t fromMemory = 0;             ///< layouts answered from the run's memory
  std::vector<double> generationBest;       ///< best reliability of each generation
  std::vector<double> generationMean;       ///< mean reliability of each generation
  std::vector<double> generationBestUnrel;  ///< 1 - R of each generation's best member
  std::vector<double> generationMeanUnrel;  ///< mean 1 - R of each generation
};

/// Refusal of "Start GA" when no graph is loaded ("One Layout" then does nothing).
inline constexpr const char* kNoGraphMessage = "Граф не загружен";
/// Refusal when more terminals are wanted than a layout can hold with one non-terminal left.
inline constexpr const char* kTerminalExcessMessage = "Terminal excess";
/// Refusal of a run asked for layouts without terminals.
inline constexpr const char* kNoTerminalsMessage =
    "Terminal count is 0: a layout needs at least 1 terminal";
/// Refusal of "Start GA" with an empty population.
inline constexpr const char* kNoPopulationMessage =
    "Population size is 0: a search needs at least 1 layout";

/// What a single-layout run reports besides what it shows.
struct OneLayoutReport {
  bool ran = false;          ///< false: no graph loaded, or refused
  double reliability = 0;    ///< reliability of the drawn layout (WorkGraph.Targets)
  double unreliability = 1;  ///< its 1 - R, computed apart
  double elapsedDays = 0;    ///< time of the evaluation alone
  bool stopped = false;      ///< stopped before the evaluation ended: no reliability is shown
};

/// The warning, before a run, that no layout can reach `numb` working non-terminals: a layout of
/// `terms` terminals on `vertices` vertices leaves only vertices - terms of them, so every
/// reliability will be 0. Empty when `numb` can be reached. Cost: O(1).
std::string UnreachableNumbWarning(std::size_t vertices, std::uint16_t terms, std::uint16_t numb);

/// The core object the window owns: the run state and the operations that read and write it.
/// Every command reports what it shows through the RunDisplay and returns why it was refused,
/// for the front end to show; nothing here touches a widget.
class Session {
 public:
  /// A session at the run state's start values that shows on `display`, draws from `random`
  /// and times with `clock`; all three must outlive it.
  Session(RunDisplay& display, RandomSource& random, Clock& clock, LocaleFormat locale = {});
  /// Virtual because a test may stand in its own evaluation for WSN.
  virtual ~Session() = default;

  RunState state;        ///< the run state, read and written by name by every command
  LocaleFormat locale;   ///< number and time format of the user
  EngineOptions engine;  ///< how the commands evaluate layouts
  int threads = 0;       ///< worker threads of a search; 0: every core
  /// Layouts a search remembers (see LayoutMemory); 0: none, every layout is evaluated each
  /// time it is met, the population again after each generation included.
  std::size_t layoutMemory = kDefaultLayoutMemory;
  /// Whether a search improves its best layout by interchange moves after the generations
  /// (on by default); off, the search is the plain genetic run.
  bool localSearch = true;
  /// Carries out the tasks of a search over several processes (see MemberTasks); null: the
  /// search uses its own threads alone.
  MemberTasks* memberTasks = nullptr;

  // Start-up and parameter fields.
  /// Start values of the run state; converts the probability field's text. The result holds
  /// the input message for an out-of-range value and the text to write back into that field.
  FieldCommit InitData(const std::string& edit1Text);
  /// Commits one parameter field as CommitParameterField does: what to show in *commit, false
  /// with the strict conversion error in *err. Committing the vertex probability gives every
  /// vertex of a loaded graph the new value.
  [[nodiscard]] bool CommitField(ParameterField field, const std::string& text,
                                 bool stagnationTicked, FieldCommit* commit, std::string* err);

  /// Commits one field as a run start does (CommitFieldForRun), with the vertex probability
  /// given to a loaded graph as CommitField does; false with the refusal, naming the field.
  [[nodiscard]] bool CommitFieldForRun(ParameterField field, const std::string& text,
                                       FieldCommit* commit, std::string* err);

  // Commands.
  /// Loads a graph file into LoadedGraph with every vertex at VertProb. A file that cannot be
  /// read or breaks the graph rules changes nothing: false with the reason in *err.
  [[nodiscard]] bool LoadGraph(const std::string& path, std::string* err);
  /// "One Layout": draws one random layout, shows it with its terminals, evaluates and times it
  /// into *report. Without a loaded graph it does nothing (report->ran stays false). False with
  /// the reason in *err when the terminal count does not fit the graph (nothing is drawn) or the
  /// engine refused the layout (it has been shown and timed). `cancel`, set by another thread,
  /// asks the evaluation to end early (report->stopped); it is the flag the engines watch.
  [[nodiscard]] bool OneLayout(OneLayoutReport* report, std::string* err,
                               const std::atomic<bool>* cancel = nullptr);
  /// UnreachableNumbWarning for the loaded graph and the current TermCount and Numb; empty
  /// without a graph or when the terminal count does not fit it (the run is refused anyway).
  std::string NumbWarning() const;
  /// "Start GA": the genetic search with the current parameters, reported in *report. False
  /// with the reason in *err when no graph is loaded, the terminal count or the population
  /// size does not fit (nothing is drawn), or the engine refused a layout; *report is then
  /// an empty report (StopReason::NotRun).
  [[nodiscard]] bool StartGA(StopRules rules, SearchReport* report, std::string* err);

  // Operators.
  /// Reliability of layout Mas. Inside a command, through the command's LayoutEvaluator (safe
  /// from several threads; a layout the engine refuses counts as 0: a command asks Score,
  /// which returns the refusal); outside one, on WorkGraph, writing Mas into WorkGraph.Targets.
  /// Virtual so that a test can script the reliabilities a run sees; an override is called
  /// from the search's worker threads.
  virtual double WSN(const massiv& Mas, std::uint16_t Numb);
  /// Reliability and unreliability of layout Mas, as the commands rank layouts: through the
  /// command's LayoutEvaluator inside a command, returned with the engine's refusal or the stop
  /// that cut the evaluation short (the command then ends with the first refusal it meets);
  /// WSN's value with Q = 1 - R outside one. Virtual for the same reason as WSN; a search calls
  /// only this one.
  virtual ScoreResult Score(const massiv& Mas, std::uint16_t Numb);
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
  /// Shows the time from TimeStart to now on the elapsed-time label; returns it in days.
  double TimeStop(double TimeStart);

  /// True once an evaluation of the command in progress (or the last one) was a sampled
  /// estimate; the command then writes its reliabilities with "≈" before them.
  bool CommandEstimated() const { return estimated_.load(std::memory_order_relaxed); }
  /// Half the widest interval among the command's estimates so far (0 while all were exact).
  double EstimateHalfWidth() const { return estimateHalfWidth_.load(std::memory_order_relaxed); }

 private:
  friend class GeneticRun;
  /// The command's evaluator's score of Mas, with its refusal or stop.
  ScoreResult EvaluatorScore(const massiv& Mas);
  /// Whether the run parameters fit the loaded graph (the population size too when
  /// `populationNeeded`); false with the one reason that refuses the command in *err.
  [[nodiscard]] bool ParametersFit(bool populationNeeded, std::string* err) const;
  /// Rebuilds WorkGraph from LoadedGraph; Targets keeps its entries and grows with zeros.
  void BuildWorkGraph();
  /// Worker threads a search runs on.
  int PoolSize() const;
  /// A reliability as the commands show it: every digit of an exact value; once the command has
  /// estimated (see CommandEstimated), "≈" and the digits the widest interval met supports.
  std::string ReliabilityText(double p) const;
  /// A failure probability 1 - R as the commands show it: every digit when exact; for an
  /// estimate, "≈" and the significant digits the widest interval met supports.
  std::string UnreliabilityText(double q) const;
  /// Shows member k's reliability; safe from the search's worker threads (one at a time).
  void ShowMemberReliability(std::size_t k, double p);

  /// Makes `evaluator` the one every WSN of a command goes through, until it ends.
  class CommandEvaluator {
   public:
    /// `cancel`: the command's stop flag (may be null), kept for the evaluations meanwhile.
    CommandEvaluator(Session& session, const LayoutEvaluator& evaluator,
                     const std::atomic<bool>* cancel = nullptr);
    ~CommandEvaluator();
    CommandEvaluator(const CommandEvaluator&) = delete;
    CommandEvaluator& operator=(const CommandEvaluator&) = delete;

   private:
    Session& session_;
  };

  RunDisplay& display_;
  RandomSource& random_;
  Clock& clock_;
  const LayoutEvaluator* evaluator_ = nullptr;  ///< set while a command runs
  std::atomic<bool> estimated_{false};          ///< an evaluation of the command was an estimate
  std::atomic<double> estimateHalfWidth_{0};    ///< widest half-interval of the command's estimates
  std::mutex displayMutex_;  ///< one worker thread at a time shows a member's value
  /// The running command's stop flag, handed to the evaluations; null when none.
  const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace termplace
