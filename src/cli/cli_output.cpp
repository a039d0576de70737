#include "cli/cli_output.h"

#include <cstdio>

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

std::vector<int> TerminalsOf(const massiv& layout) {
  std::vector<int> terminals;
  for (std::size_t v = 1; v < layout.size(); ++v) {
    if (layout[v] == 1) terminals.push_back(static_cast<int>(v));
  }
  return terminals;
}

std::string TerminalListText(const massiv& layout) {
  std::string text;
  for (int v : TerminalsOf(layout)) {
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

}  // namespace termplace
