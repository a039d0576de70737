/*
 * Settles questions about a state vector by one breadth-first search from the first terminal,
 * varying which states let a vertex through: above 0 for possible, exactly 1 for present.
 */
#include "reliability/network/connectivity.h"

namespace termplace {

bool TermsConnectable(const PreparedGraph& g, SearchScratch& scratch, const double* w) {
  const auto possible = [w](std::uint16_t x) { return w[x] > 0.0; };
  return SearchFromFirstTerminal(g, scratch, possible, true).terminals == g.TerminalCount();
}

bool TermsConnected(const PreparedGraph& g, SearchScratch& scratch, const double* w) {
  const auto present = [w](std::uint16_t x) { return w[x] == 1.0; };
  return SearchFromFirstTerminal(g, scratch, present, true).terminals == g.TerminalCount();
}

bool AllWorkingConnected(const PreparedGraph& g, SearchScratch& scratch, const double* w) {
  const auto present = [w](std::uint16_t x) { return w[x] == 1.0; };
  const Reached reached = SearchFromFirstTerminal(g, scratch, present, false);
  std::uint32_t presentCount = 0;
  for (std::uint32_t v = 1; v <= g.VertexCount(); ++v) {
    if (w[v] == 1.0) ++presentCount;
  }
  // With the first terminal in state 1, every reached vertex is present, so equal counts leave
  // none outside. Path 1, 0.5, 1 from one end: 1 reached, 2 present, false.
  return reached.vertices == presentCount;
}

std::uint32_t PossiblePieceSize(const PreparedGraph& g, SearchScratch& scratch, const double* w) {
  const auto possible = [w](std::uint16_t x) { return w[x] > 0.0; };
  return SearchFromFirstTerminal(g, scratch, possible, false).vertices;
}

}  // namespace termplace
