#include "reliability/factoring/terminal_separators.h"

namespace termplace {

void TerminalSeparators::Compute(const PreparedGraph& g, const double* W) {
  const std::uint32_t n = g.VertexCount();
  const std::uint32_t* offsets = g.Offsets().data();
  const std::uint16_t* neighbours = g.Neighbours().data();
  order_.assign(n + 1, 0);
  low_.resize(n + 1);
  terminals_.resize(n + 1);
  next_.resize(n + 1);
  separates_.assign(n + 1, 0);
  stack_.clear();

  const std::uint16_t root = g.FirstTerminal();
  if (root == 0) return;
  std::uint32_t counter = 1;
  order_[root] = low_[root] = counter++;
  terminals_[root] = 1;
  next_[root] = offsets[root - 1];
  stack_.push_back(root);
  while (!stack_.empty()) {
    const std::uint16_t u = stack_.back();
    if (next_[u] < offsets[u]) {
      const std::uint16_t w = neighbours[next_[u]++];
      if (!(W[w] > 0.0)) continue;
      if (order_[w] == 0) {
        order_[w] = low_[w] = counter++;
        terminals_[w] = g.IsTerminal(w) ? 1 : 0;
        next_[w] = offsets[w - 1];
        stack_.push_back(w);
      } else if (order_[w] < low_[u]) {
        // An edge back up the tree (the edge to the parent included: harmless for vertex cuts,
        // since it only lowers low_[u] to the parent's own number).
        low_[u] = order_[w];
      }
      continue;
    }
    // u is finished: hand its low point and terminal count to its parent.
    stack_.pop_back();
    if (stack_.empty()) break;
    const std::uint16_t parent = stack_.back();
    if (low_[u] < low_[parent]) low_[parent] = low_[u];
    terminals_[parent] += terminals_[u];
    if (low_[u] >= order_[parent] && terminals_[u] > 0) separates_[parent] = 1;
  }
  separates_[root] = 0;  // the first terminal is the start of every search, never cut off
}

}  // namespace termplace
