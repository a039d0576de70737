#include "cli/cli_display.h"

#include "cli/cli_output.h"

namespace termplace {

ProgressLine::ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

void ProgressLine::Update(const std::string& text, bool force) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && !force && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  err_ << '\r' << text;
  // A shorter text would leave the end of the previous one visible.
  if (text.size() < width_) err_ << std::string(width_ - text.size(), ' ');
  err_.flush();
  width_ = text.size();
  shown_ = true;
}

void ProgressLine::Finish() {
  if (!shown_) return;
  err_ << '\n';
  err_.flush();
  shown_ = false;
  width_ = 0;
}

void CliDisplay::GenerationDone(int generation, int total, double best) {
  progress_.Update("generation " + std::to_string(generation) + " of " + std::to_string(total) +
                       ", best " + FormatReliability(best),
                   generation == total);
}

}  // namespace termplace
