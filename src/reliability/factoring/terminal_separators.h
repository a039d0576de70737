// Which vertices, when they fail, cut some terminal off from the first terminal.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/network/prepared_graph.h"

namespace termplace {

/// Terminal separators of the possible graph (vertices with state > 0), for graphs whose every
/// edge is listed both ways: one depth-first search from the first terminal with low points.
///
/// Compute() marks vertex v when removing it leaves some terminal unreachable from the first
/// terminal; vertices the search does not reach are never marked. The buffers keep their capacity.
class TerminalSeparators {
 public:
  /// Finds the separators of g under the state vector W (states > 0 form the graph searched).
  /// O(n + m).
  void Compute(const PreparedGraph& g, const double* W);

  /// True when removing v disconnects a terminal from the first terminal (after Compute).
  bool Separates(std::uint16_t v) const { return separates_[v] != 0; }

 private:
  std::vector<std::uint32_t> order_;      // discovery number, 0 = not reached
  std::vector<std::uint32_t> low_;        // lowest discovery number reachable from the subtree
  std::vector<std::uint32_t> terminals_;  // terminals in the subtree
  std::vector<std::uint32_t> next_;       // position in the neighbour list being scanned
  std::vector<std::uint16_t> stack_;      // the current path of the search
  std::vector<std::uint8_t> separates_;
};

}  // namespace termplace
