// What a run is shown on and what it reports: the context it draws from, its reports with the
// whole evaluation of their layouts, and how a run writes its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/graph_types.h"
#include "model/layout_score.h"
#include "model/population_types.h"
#include "model/run_state.h"
#include "reliability/network/evaluation.h"
#include "search/clock.h"
#include "search/random_source.h"
#include "search/run_display.h"
#include "text/locale_format.h"

namespace termplace {

/// What a run shows on, draws from and times with; all must outlive the run.
struct RunContext {
  RunDisplay& display;         ///< what the run shows
  RandomSource& random;        ///< the run's random source (its seed comes from here)
  Clock& clock;                ///< the time of day, for the time limit and the elapsed time
  const LocaleFormat& locale;  ///< number and time format of the user
};

/// Why a search ended.
enum class StopReason { NotRun, Iterations, Stagnation, Time, Stopped };

/// What a search reports besides what it shows.
struct SearchReport {
  StopReason stoppedBy = StopReason::NotRun;  ///< NotRun: refused before the first member
  int generations = 0;                        ///< generations completed
  massiv bestLayout;                          ///< the best final member
  Evaluation bestEvaluation;                  ///< its evaluation (estimate or exact)
  double best = 0;                            ///< bestEvaluation.value
  double bestUnrel = 1;                       ///< bestEvaluation.unreliability
  Evaluation initialBestEvaluation;           ///< the evaluation of ResOld's member
  double initialBest = 0;                     ///< ResOld
  double initialBestUnrel = 1;                ///< unreliability of ResOld's member
  /// Best member when the genetic generations ended, before the local improvement.
  LayoutScore gaBest;
  Evaluation gaBestEvaluation;         ///< its evaluation
  std::uint64_t gaEvaluations = 0;     ///< evaluations up to the end of the generations
  bool localSearchRan = false;         ///< the local improvement ran
  int localMoves = 0;                  ///< improving interchange moves it made
  std::uint64_t localEvaluations = 0;  ///< evaluations it added
  /// The local improvement screened its candidates by a cheap estimate (the run estimated).
  bool localScreened = false;
  std::uint64_t screenEstimates = 0;  ///< cheap estimates it made (layouts screened once each)
  /// The finalists were ranked (RaceFinalists): the run estimated, and the best is the race's.
  bool ranked = false;
  int finalists = 0;                ///< distinct layouts ranked
  int raceRounds = 0;               ///< rounds of tighter estimates
  std::uint64_t raceEstimates = 0;  ///< layouts estimated again over those rounds
  /// Finalists the best cannot be told from: their interval of 1 - R reaches down to the
  /// best's upper end. Empty: the best is clear.
  std::vector<massiv> tiedWith;
  /// Wall seconds of the phases: the generations (the first population included), the local
  /// improvement, the ranking of the finalists.
  double gaSeconds = 0;
  double localSeconds = 0;  ///< see gaSeconds
  double raceSeconds = 0;   ///< see gaSeconds
  double elapsedDays = 0;   ///< time from the start to the end, in days
  /// False only when the search was stopped before its first population was evaluated: then
  /// there is no best, and the best's fields mean nothing.
  bool hasPopulation = true;
  /// True once any evaluation of the run was a sampled estimate; its values are then shown
  /// with "≈" and the digits `halfWidth` supports.
  bool estimated = false;
  double halfWidth = 0;                     ///< half the widest interval the run met
  std::uint64_t evaluations = 0;            ///< layouts evaluated
  std::uint64_t fromMemory = 0;             ///< layouts answered from the run's memory
  std::vector<double> generationBest;       ///< best reliability of each generation
  std::vector<double> generationMean;       ///< mean reliability of each generation
  std::vector<double> generationBestUnrel;  ///< 1 - R of each generation's best member
  std::vector<double> generationMeanUnrel;  ///< mean 1 - R of each generation
};

/// What a single-layout run reports besides what it shows.
struct OneLayoutReport {
  bool ran = false;          ///< false: no graph loaded, or refused
  massiv layout;             ///< the drawn layout (also WorkGraph.Targets)
  Evaluation evaluation;     ///< its whole evaluation: exact, or an estimate with its interval
  double reliability = 0;    ///< evaluation.value
  double unreliability = 1;  ///< evaluation.unreliability
  double elapsedDays = 0;    ///< time of the evaluation alone
  bool stopped = false;      ///< stopped before the evaluation ended: no reliability is shown
};

/// Index of the first largest element; 0 for an empty array.
std::uint16_t BestIndex(const massiv2& a);

/// Index of the first most reliable member (MoreReliable) of parallel arrays of reliabilities
/// and unreliabilities (see ScoreAt); 0 for an empty array. Where R rounds to 1 for several
/// members, the one of smallest 1 - R is the best.
std::uint16_t BestIndex(const massiv2& a, const massiv2& unrel);

/// A reliability as a run shows it: every digit of an exact value; once the run has estimated
/// (`estimated`), "≈" and the digits the widest interval met (`halfWidth`) supports. The mark
/// is the run's, not the value's, so that no estimate is ever shown as exact. Cost O(digits).
std::string ReliabilityText(double p, bool estimated, double halfWidth, const LocaleFormat& locale);

/// A failure probability 1 - R as a run shows it: every digit when exact; for an estimate, "≈"
/// and the significant digits the widest interval met supports. Cost O(digits).
std::string UnreliabilityText(double q, bool estimated, double halfWidth,
                              const LocaleFormat& locale);

/// Significant digits the ends of an estimate's interval of 1 - R are shown with: two past the
/// first digit the interval leaves in doubt, three at the least, 17 at the most. O(1).
int EstimateIntervalDigits(const Evaluation& e);

/// 1 - R of one layout's evaluation as the window shows it. Exact: every digit. An estimate: "≈"
/// and the significant digits its own interval supports, then its 95% interval and the certain
/// lower bound (where the engine found one) with as many significant digits, two past the first
/// the interval leaves in doubt and three at the least, as in
/// "≈1.8E-15 (95%: 1.71E-15 to 1.99E-15; at least 1E-16)"; where the samples' interval lay
/// below the bound and was moved up to it, "; the samples fell below it" before the ")".
/// Cost O(digits).
std::string EvaluationUnreliabilityText(const Evaluation& e, const LocaleFormat& locale);

/// How sure a search is of its best layout once its finalists were raced: "" when they were not
/// (`report.ranked` false), "best is clear", or how many finalists the best cannot be told from
/// and their terminals, as "tied with 2 other finalists: 4, 7, 9; 2, 7, 9". O(T × ties).
std::string RaceVerdictText(const SearchReport& report);

/// Shows the time from `start` to now on the elapsed-time label; returns it in days. O(1).
double ShowElapsedTime(RunDisplay& display, Clock& clock, double start);

/// Whether `state`'s parameters fit its loaded graph (the population size too when
/// `populationNeeded`); false with the one reason that refuses the run in *err. O(1).
[[nodiscard]] bool RunParametersFit(const RunState& state, bool populationNeeded, std::string* err);

/// Refusal of a run asked for more terminals than a layout can hold with one non-terminal left.
inline constexpr const char* kTerminalExcessMessage = "Terminal excess";
/// The refusal of a run whose T is above what a layout of an n-vertex graph holds:
/// kTerminalExcessMessage followed by T and that limit, n - 1 (one vertex at least stays a
/// non-terminal). O(1).
std::string TerminalExcessText(std::size_t terms, std::size_t n);
/// Refusal of a run asked for layouts without terminals.
inline constexpr const char* kNoTerminalsMessage =
    "Terminal count is 0: a layout needs at least 1 terminal";
/// Refusal of "Start GA" with an empty population.
inline constexpr const char* kNoPopulationMessage =
    "Population size is 0: a search needs at least 1 layout";

}  // namespace termplace
