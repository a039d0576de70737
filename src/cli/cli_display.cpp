/*
 * Turns progress reports into text on an error stream, as one line rewritten in place or as JSON
 * lines, and passes generation statistics on to a trace. Reports arrive at
 * CliDisplay::PhaseProgressed, which checks the rate limit before it builds the text.
 * EstimateProgress makes such reports from sample counts and sends them down the same path. A
 * phase's last report passes the rate limit, and in line mode it also ends the line so that the
 * next phase starts on a new one.
 */
#include "cli/cli_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/cli_output.h"
#include "cli/trace_file.h"

namespace termplace {

ProgressLine::ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

// Until something is shown no waiting time applies, and Finish clears shown_, so the first update
// after a finished line is due at once.
bool ProgressLine::Due() const {
  return enabled_ &&
         (!shown_ || std::chrono::steady_clock::now() - last_ >= std::chrono::milliseconds(100));
}

void ProgressLine::Update(const std::string& text, bool force) {
  if (!enabled_) return;
  if (!force && !Due()) {
    // Only the newest skipped text is kept; an older one is overwritten.
    pending_ = text;
    return;
  }
  // The text shown now replaces any kept one; otherwise Finish would print the older text over it.
  pending_.clear();
  last_ = std::chrono::steady_clock::now();
  err_ << '\r' << text;
  // A shorter text would leave the end of the previous one visible.
  if (text.size() < width_) err_ << std::string(width_ - text.size(), ' ');
  err_.flush();
  // The padding is not counted, only the text: after a text of 40 bytes, one of 30 is followed by
  // 10 blanks and 30 is stored.
  width_ = text.size();
  shown_ = true;
}

void ProgressLine::Finish() {
  if (!pending_.empty()) {
    // The kept text is moved out first because Update takes a reference and clears pending_ before
    // printing; given pending_ itself it would print an empty text.
    std::string last = std::move(pending_);
    pending_.clear();
    Update(last, true);
  }
  // With no line on the terminal there is none to end, so a second Finish in a row, or one on a
  // disabled line, writes nothing.
  if (!shown_) return;
  err_ << '\n';
  err_.flush();
  shown_ = false;
  width_ = 0;
}

namespace {

/// "about 7 s left", "about 12 min left", "about 3.5 h left".
std::string TimeLeftText(double seconds) {
  // The unit is chosen before rounding: 720 gives "about 12 min left" and 12600 gives "about 3.5 h
  // left", while 59.7 is still below 60 and reads "about 60 s left".
  char text[48];
  if (seconds < 1) return "under 1 s left";
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "about %.0f s left", seconds);
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "about %.0f min left", seconds / 60);
  } else {
    std::snprintf(text, sizeof text, "about %.1f h left", seconds / 3600);
  }
  return text;
}

/// A short 1 - R for the progress line: three significant digits.
std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

std::string ProgressText(const PhaseProgress& p) {
  // " of [about] N" where the total is known.
  const std::string total = p.total == 0 ? std::string()
                                         : " of " + std::string(p.totalIsForecast ? "about " : "") +
                                               std::to_string(p.total);
  std::string text;
  switch (p.phase) {
    case RunPhase::InitialPopulation:
      text = "initial population: " + std::to_string(p.done) + total + " layouts";
      break;
    case RunPhase::Generations:
      text = "generation " + std::to_string(p.done) + total;
      break;
    case RunPhase::LocalSearch:
      text = "local search: " + std::to_string(p.done) + total + " layouts";
      break;
    case RunPhase::Exhaustive:
      text = "exhaustive: " + std::to_string(p.done) + total + " layouts";
      break;
    case RunPhase::Estimate:
      text = "estimate: " + std::to_string(p.done) + total + " samples";
      break;
  }
  if (p.bestUnrel) text += ", best 1 \u2212 R " + ShortNumber(*p.bestUnrel);
  // The rate is taken from p.layouts and not from p.done, since in the generations phase `done`
  // counts generations.
  text += ", " + RateText(static_cast<double>(p.layouts), p.seconds) +
          (p.phase == RunPhase::Estimate ? " samples/s" : " layouts/s");
  if (p.etaSeconds && !p.last) text += ", " + TimeLeftText(*p.etaSeconds);
  return text;
}

std::string ProgressJson(const PhaseProgress& p) {
  // JSON has no literal for nan or infinity, so these become null just as a missing value does. A
  // plain double such as p.seconds converts to the optional on the call.
  auto number = [](const std::optional<double>& value) {
    return value && std::isfinite(*value) ? FormatReliability(*value) : std::string("null");
  };
  return std::string("{\"phase\":\"") + PhaseName(p.phase) +
         "\",\"done\":" + std::to_string(p.done) +
         ",\"total\":" + (p.total > 0 ? std::to_string(p.total) : "null") +
         ",\"total-is-forecast\":" + (p.totalIsForecast ? "true" : "false") +
         ",\"best-unreliability\":" + number(p.bestUnrel) +
         ",\"eta-seconds\":" + number(p.etaSeconds) + ",\"seconds\":" + number(p.seconds) +
         ",\"last\":" + (p.last ? "true" : "false") + "}";
}

void CliDisplay::GenerationDone(const GenerationStats& stats) {
  if (trace_ != nullptr) trace_->Add(stats, RunPhase::Generations);
}

void CliDisplay::LocalSearchStep(const GenerationStats& stats) {
  if (trace_ != nullptr) trace_->Add(stats, RunPhase::LocalSearch);
}

bool CliDisplay::Due() const {
  switch (mode_) {
    case ProgressMode::None:
      return false;
    case ProgressMode::Line:
      return progress_.Due();
    case ProgressMode::Jsonl:
      // No phase is recorded before the first JSON line, so that one is due at once. The phase of
      // the coming report is not known here; PhaseProgressed compares it itself.
      return !jsonPhase_ || std::chrono::steady_clock::now() - jsonLast_ >= kJsonlInterval;
  }
  return false;
}

void CliDisplay::PhaseProgressed(const PhaseProgress& progress) {
  if (mode_ == ProgressMode::Line) {
    // Building the text can cost more than evaluating a small layout: build only when due.
    if (!progress.last && !progress_.Due()) return;
    // The last report is forced through, so the line ends with the phase's final figures even when
    // another update was shown a few milliseconds before.
    progress_.Update(ProgressText(progress), progress.last);
    // Each phase leaves its last line on the terminal.
    if (progress.last) progress_.Finish();
    return;
  }
  if (mode_ != ProgressMode::Jsonl) return;
  // A change of phase passes the interval: a first local search report 20 ms after a generations
  // line is still written.
  const bool newPhase = !jsonPhase_ || *jsonPhase_ != progress.phase;
  if (!newPhase && !progress.last && !Due()) return;
  jsonPhase_ = progress.phase;
  jsonLast_ = std::chrono::steady_clock::now();
  err_ << ProgressJson(progress) << '\n';
  err_.flush();
}

}  // namespace termplace

namespace termplace {

void EstimateProgress::Drawn(std::uint64_t samples, std::uint64_t forecast) {
  // Set before the rate check, so Finish gives its report even when each earlier one was skipped.
  drawn_ = true;
  if (!display_.Due()) return;
  display_.PhaseProgressed(Progress(samples, forecast, false));
}

void EstimateProgress::Finish(std::uint64_t samples) {
  if (!drawn_) return;
  // The samples drawn are also given as the total, so the last report reads as complete, for
  // example 5000 of 5000.
  display_.PhaseProgressed(Progress(samples, samples, true));
}

PhaseProgress EstimateProgress::Progress(std::uint64_t samples, std::uint64_t forecast,
                                         bool last) const {
  PhaseProgress p;
  p.phase = RunPhase::Estimate;
  p.done = samples;
  // The drawing may run past the forecast; the total then follows the samples, so 1200 drawn
  // against a forecast of 1000 shows 1200 of 1200 and `done` does not exceed `total`.
  p.total = std::max(forecast, samples);
  p.totalIsForecast = !last;
  p.layouts = samples;
  p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Uses the three fields set above, so it has to come after them.
  p.etaSeconds = TimeLeft(p.done, p.total, p.seconds);
  p.last = last;
  return p;
}

}  // namespace termplace
