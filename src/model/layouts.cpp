/*
 * Reads terminals out of layouts indexed by vertex number and prepares the graph to evaluate.
 */
#include "model/layouts.h"

namespace termplace {

// Adding to count instead of writing n - 1 keeps n = 0 from wrapping to a huge bound.
bool TerminalCountFits(std::size_t count, std::size_t n) { return count >= 1 && count + 1 <= n; }

massiv TerminalList(const massiv& layout) {
  massiv terminals;
  for (std::size_t v = 1; v < layout.size(); ++v) {
    if (layout[v] == 1) terminals.push_back(static_cast<std::uint16_t>(v));
  }
  return terminals;
}

std::string TerminalListText(const massiv& layout, std::string_view separator) {
  std::string text;
  for (std::uint16_t v : TerminalList(layout)) {
    if (!text.empty()) text += separator;
    text += std::to_string(v);
  }
  return text;
}

void FillWorkGraph(const Graph& graph, kGraph& work) {
  work.KAO = graph.KAO;
  work.FO = graph.FO;
  work.PArray = graph.PArray;
  // One more than PArray, because vertices index Targets from 1.
  work.Targets.resize(graph.PArray.size() + 1, 0);
}

}  // namespace termplace
