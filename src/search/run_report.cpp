/*
 * Turns a run's figures into the text a front end shows, picks the best member of a population and
 * checks a run's parameters before it starts. Nothing is kept between calls: each result depends
 * on the arguments, and only ShowElapsedTime reaches outside, to the clock and the display. Exact
 * values go to FullFloatText, while estimates take the "≈" mark and digits tied to their interval.
 * The session calls RunParametersFit before it builds the work graph or draws a layout.
 */
#include "search/run_report.h"

#include <algorithm>
#include <cmath>

#include "model/layouts.h"
#include "search/genetic_operators.h"
#include "text/float_text.h"

namespace termplace {

std::uint16_t BestIndex(const massiv2& a) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] > a[best]) best = i;
  }
  return static_cast<std::uint16_t>(best);
}

std::uint16_t BestIndex(const massiv2& a, const massiv2& unrel) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.size(); ++i) {
    // Equal scores do not replace `best`, so the earliest member wins a tie.
    if (MoreReliable(ScoreAt(a, unrel, i), ScoreAt(a, unrel, best))) best = i;
  }
  return static_cast<std::uint16_t>(best);
}

std::string ReliabilityText(double p, bool estimated, double halfWidth,
                            const LocaleFormat& locale) {
  if (!estimated) return FullFloatText(p, locale);
  return "\u2248" + EstimateText(p, halfWidth, locale);
}

std::string UnreliabilityText(double q, bool estimated, double halfWidth,
                              const LocaleFormat& locale) {
  if (!estimated) return FullFloatText(q, locale);
  return "\u2248" + EstimateSignificantText(q, halfWidth, locale);
}

namespace {

/// `value` with `digits` significant digits, laid out as FloatText. O(digits).
std::string SignificantText(double value, int digits, const LocaleFormat& locale) {
  // Zero has no logarithm, and an interval's lower end may be zero; the negated test catches NaN
  // too.
  if (!(value > 0)) return FullFloatText(value, locale);
  // The place value of the last digit kept: 1.71E-15 with 3 digits gives 10^(-15 - 2) = 1E-17,
  // passed on as if it were the half-width.
  const double place = std::pow(10.0, std::floor(std::log10(value)) - (digits - 1));
  return EstimateSignificantText(value, place, locale);
}

}  // namespace

int EstimateIntervalDigits(const Evaluation& e) {
  // The interval need not be symmetric, so its wider side counts.
  const double half =
      std::max(e.unreliability - e.unreliabilityLow, e.unreliabilityHigh - e.unreliability);
  if (!(half > 0) || !(e.unreliability > 0)) return 3;
  // For 1.8E-15 with half 0.19E-15 the ratio is about 0.106, -log10 about 0.98, rounded up to 1,
  // plus 2 gives 3 digits; a ratio of 0.002 gives 3 + 2 = 5.
  return std::clamp(static_cast<int>(std::ceil(-std::log10(half / e.unreliability))) + 2, 3, 17);
}

std::string EvaluationUnreliabilityText(const Evaluation& e, const LocaleFormat& locale) {
  if (!e.estimated) return FullFloatText(e.unreliability, locale);
  const double half =
      std::max(e.unreliability - e.unreliabilityLow, e.unreliabilityHigh - e.unreliability);
  // The ends and the bound with the same significant digits: rounded alike, an end at the
  // bound reads as the bound, never below it.
  const int digits = EstimateIntervalDigits(e);
  std::string text = "\u2248" + EstimateSignificantText(e.unreliability, half, locale) +
                     " (95%: " + SignificantText(e.unreliabilityLow, digits, locale) + " to " +
                     SignificantText(e.unreliabilityHigh, digits, locale);
  // A bound of 0 means there is none to show, and then the note on the samples is left out too.
  if (e.unreliabilityBound > 0) {
    text += "; at least " + SignificantText(e.unreliabilityBound, digits, locale);
    if (e.belowBound) text += "; the samples fell below it";
  }
  return text + ")";
}

std::string RaceVerdictText(const SearchReport& report) {
  // Must come before the test of `tiedWith`, which is also empty when no race was run and would
  // read as a clear best.
  if (!report.ranked) return {};
  if (report.tiedWith.empty()) return "best is clear";
  const std::size_t ties = report.tiedWith.size();
  std::string text = "tied with " + std::to_string(ties) +
                     (ties == 1 ? " other finalist: " : " other finalists: ");
  for (std::size_t i = 0; i < ties; ++i) {
    if (i > 0) text += "; ";
    text += TerminalListText(report.tiedWith[i], ", ");
  }
  return text;
}

double ShowElapsedTime(RunDisplay& display, Clock& clock, double start) {
  // One clock reading serves both the label and the returned days, so the two agree.
  const double now = clock.TimeOfDay();
  display.SetLabel(ResultLabel::ElapsedTime, ElapsedTimeText(start, now));
  return ElapsedDays(start, now);
}

bool RunParametersFit(const RunState& state, bool populationNeeded, std::string* err) {
  // Layouts are sized from the vertex probabilities, one entry per vertex plus entry 0.
  const std::size_t n = state.LoadedGraph.PArray.size();
  // Every layout needs at least one non-terminal: with all vertices terminals there would be
  // nothing to draw, to cross over or to move.
  std::string reason;
  // The terminal count is judged first, so a run that fails both checks reports only that reason.
  if (!TerminalCountFits(state.TermCount, n)) {
    reason = state.TermCount == 0 ? kNoTerminalsMessage : TerminalExcessText(state.TermCount, n);
  } else if (populationNeeded && state.PopSize == 0) {
    reason = kNoPopulationMessage;
  }
  if (reason.empty()) return true;
  // `err` may be null, and is left untouched when the parameters fit.
  if (err) *err = reason;
  return false;
}

std::string TerminalExcessText(std::size_t terms, std::size_t n) {
  // With n = 0 the unsigned n - 1 would wrap to a huge limit, so 0 is written instead.
  return std::string(kTerminalExcessMessage) + ": T = " + std::to_string(terms) +
         ", but a layout of this " + std::to_string(n) + "-vertex graph holds at most " +
         std::to_string(n > 0 ? n - 1 : 0) + " terminals (one vertex at least is no terminal)";
}

}  // namespace termplace
