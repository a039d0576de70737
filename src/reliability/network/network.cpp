/*
 * Turns adjacency arrays and presence probabilities into a shared graph that is checked once, and
 * derives a state vector for each terminal layout. Build runs the checks of PreparedGraph on an
 * all-zero layout, then lets PlainGraphFromLists settle whether edges run both ways, and writes
 * *out only after both succeed.
 */
#include "reliability/network/network.h"

#include "reliability/network/prepared_graph.h"

namespace termplace {

bool Network::Build(const kGraph& graph, std::shared_ptr<const Network>* out, std::string* err) {
  auto network = std::make_shared<Network>();
  network->arrays_.KAO = graph.KAO;
  network->arrays_.FO = graph.FO;
  network->arrays_.PArray = graph.PArray;
  network->arrays_.Targets.assign(graph.KAO.size(), 0);
  const std::size_t n = graph.KAO.size() < 2 ? 0 : graph.KAO.size() - 1;
  // With n = 0 this test is skipped, so PreparedGraph::Build refuses the graph and gives the
  // vertex count as the reason.
  if (n != 0 && graph.PArray.size() != n) {
    if (err) {
      *err = "PArray must have n = " + std::to_string(n) + " entries, but it has " +
             std::to_string(graph.PArray.size());
    }
    return false;
  }
  for (std::size_t v = 1; v <= n; ++v) {
    if (!(graph.PArray[v - 1] >= 0.0 && graph.PArray[v - 1] <= 1.0)) {  // also refuses NaN
      if (err) {
        *err = "every PArray entry must lie in [0, 1], but that of vertex " + std::to_string(v) +
               " does not";
      }
      return false;
    }
  }
  // The prepared graph's checks are the lists' contract, stated once.
  massiv2 states(n + 2, 0.0);
  for (std::size_t v = 1; v <= n; ++v) states[v] = graph.PArray[v - 1];
  PreparedGraph checked;
  if (!PreparedGraph::Build(network->arrays_, states, &checked, err)) return false;
  // The offsets and entries have passed their checks by now, so a one-way edge is the one reason
  // left to fail.
  if (!PlainGraphFromLists(graph.KAO, graph.FO, &network->adjacency_, nullptr)) {
    if (err) *err = "every edge must be listed both ways, but some edge is listed one way only";
    return false;
  }
  *out = std::move(network);
  return true;
}

void LayoutStateVector(const massiv2& PArray, std::span<const std::uint16_t> layout, massiv2* S,
                       std::uint32_t* possibleNonTerminals) {
  const std::size_t len = PArray.size() + 1;
  S->assign(len + 1, 0.0);
  std::uint32_t possible = 0;
  // PArray {0.5, 0, 0.9} with layout {0, 1, 0, 0} gives S = {0, 1, 0, 0.9, 0} and a count of 1:
  // the terminal's own 0.5 is replaced.
  for (std::size_t v = 1; v < len; ++v) {
    const bool terminal = layout[v] == 1;
    (*S)[v] = terminal ? 1.0 : PArray[v - 1];
    if (!terminal && (*S)[v] > 0.0) ++possible;
  }
  if (possibleNonTerminals != nullptr) *possibleNonTerminals = possible;
}

void Network::LayoutStates(std::span<const std::uint16_t> layout, massiv2* S,
                           std::uint32_t* possibleNonTerminals) const {
  LayoutStateVector(arrays_.PArray, layout, S, possibleNonTerminals);
}

}  // namespace termplace
