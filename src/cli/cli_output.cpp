#include "cli/cli_output.h"

#include <cmath>
#include <cstdio>

#include "model/layouts.h"

namespace termplace {

std::string FormatReliability(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

std::string FormatSeconds(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
  return buffer;
}

std::string TerminalListText(const massiv& layout) {
  std::string text;
  for (std::uint16_t v : TerminalList(layout)) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

std::string ArrayText(const massiv& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string RateText(double count, double seconds) {
  if (!(seconds > 0)) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::floor(count / seconds + 0.5));
  return buffer;
}

}  // namespace termplace
