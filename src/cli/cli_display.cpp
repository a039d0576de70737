/*
 * Shows a search's progress on one terminal line and passes each finished generation to a trace
 * when one is set. GenerationDone builds the text and hands it to Update, which writes it or keeps
 * it back, and Finish writes out what was kept and closes the line.
 */
#include "cli/cli_display.h"

#include "cli/cli_output.h"
#include "cli/trace_file.h"

namespace termplace {

ProgressLine::ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

bool ProgressLine::Due() const {
  return enabled_ &&
         (!shown_ || std::chrono::steady_clock::now() - last_ >= std::chrono::milliseconds(100));
}

void ProgressLine::Update(const std::string& text, bool force) {
  if (!enabled_) return;
  // The text replaces any kept earlier, so Finish shows the newest one.
  if (!force && !Due()) {
    pending_ = text;
    return;
  }
  pending_.clear();
  last_ = std::chrono::steady_clock::now();
  err_ << '\r' << text;
  // A shorter text would leave the end of the previous one visible.
  if (text.size() < width_) err_ << std::string(width_ - text.size(), ' ');
  err_.flush();
  width_ = text.size();
  shown_ = true;
}

void ProgressLine::Finish() {
  if (!pending_.empty()) {
    // Update clears pending_ before it writes its argument, so the text must be moved out first;
    // passing pending_ itself would print nothing.
    std::string last = std::move(pending_);
    pending_.clear();
    Update(last, true);
  }
  if (!shown_) return;
  err_ << '\n';
  err_.flush();
  shown_ = false;
  width_ = 0;
}

void CliDisplay::GenerationDone(const GenerationStats& stats) {
  if (trace_ != nullptr) trace_->Add(stats);
  // Layouts the search looked at, whether evaluated or remembered.
  const double layouts = static_cast<double>(stats.evaluations + stats.fromMemory);
  progress_.Update("generation " + std::to_string(stats.generation) + " of " +
                       std::to_string(stats.total) + ", best " + FormatReliability(stats.best) +
                       ", " + RateText(layouts, stats.seconds) + " layouts/s",
                   stats.generation == stats.total);
}

}  // namespace termplace
