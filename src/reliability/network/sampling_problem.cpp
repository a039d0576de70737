#include "reliability/network/sampling_problem.h"

#include <algorithm>
#include <span>

#include "reliability/network/event_holds.h"
#include "reliability/network/first_terminal_search.h"
#include "reliability/network/plain_graph.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {

bool SamplingProblem::Prepare(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                              std::string* err) {
  *this = SamplingProblem{};
  // The contract is the one every engine checks, with the same reasons.
  {
    PreparedGraph checked;  // O(n + m), little beside the estimate it prepares
    if (!PreparedGraph::Build(graph, S, &checked, err)) return false;
  }
  const std::size_t n = graph.KAO.size() - 1;
  numb_ = numb;

  std::size_t firstVertex = 0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.Targets[v] != 1) continue;
    if (firstVertex == 0) firstVertex = v;
    ++terminals_;
    termFailing_ += termFactor_ * (1.0 - S[v]);
    termFactor_ *= S[v];
  }
  exact_ = true;  // until drawing turns out to be needed
  if (firstVertex == 0 || termFactor_ == 0.0) return true;

  // The piece: vertices reached from the first terminal through terminals and vertices of
  // state > 0, along the lists as the event's search follows them.
  std::vector<std::uint32_t> local(n + 1, 0);  // piece number + 1, 0 outside
  std::vector<std::uint32_t> order{static_cast<std::uint32_t>(firstVertex)};
  local[firstVertex] = 1;
  GrowPiece(
      order, 0,
      [&](std::uint32_t u) {
        return std::span<const std::uint16_t>(graph.FO.data() + graph.KAO[u - 1],
                                              graph.FO.data() + graph.KAO[u]);
      },
      [&](std::uint32_t, std::uint32_t x) {
        if (local[x] != 0 || !(graph.Targets[x] == 1 || S[x] > 0.0)) return Walk::Skip;
        local[x] = 1;
        return Walk::Take;
      });
  std::sort(order.begin(), order.end());
  std::uint32_t terminalsIn = 0;
  std::uint32_t possibleNonTerminals = 0;
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    const std::uint32_t v = order[k];
    local[v] = k + 1;
    original_.push_back(v);
    const bool isTerminal = graph.Targets[v] == 1;
    terminal_.push_back(isTerminal ? 1 : 0);
    prob_.push_back(isTerminal ? 1.0 : S[v]);
    if (isTerminal) {
      ++terminalsIn;
    } else {
      ++possibleNonTerminals;
      if (S[v] < 1.0) drawn_.push_back(k);
    }
  }
  first_ = local[firstVertex] - 1;
  // A terminal out of reach, or too few non-terminals even if all are present: exactly 0.
  if (terminalsIn != terminals_ || possibleNonTerminals < numb_) return true;

  const std::uint32_t size = Size();
  // The lists as given, in the order the event's search follows them, and their symmetric form.
  outStart_.assign(size + 1, 0);
  for (std::uint32_t k = 0; k < size; ++k) {
    const std::uint32_t v = original_[k];
    for (std::size_t i = graph.KAO[v - 1]; i < graph.KAO[v]; ++i) {
      const std::uint32_t x = local[graph.FO[i]];
      if (x == 0 || x - 1 == k) continue;  // outside the piece, or a loop
      out_.push_back(x - 1);
    }
    outStart_[k + 1] = static_cast<std::uint32_t>(out_.size());
  }
  adjacent_ = SymmetricLists(graph.KAO, graph.FO, local, size);

  // The event is monotone in the present vertices: when it holds with every drawn vertex
  // absent it always holds, and when it fails with every one present it never holds.
  std::vector<std::uint8_t> present = FixedPresence();
  std::vector<std::uint32_t> queue(size);
  std::vector<std::uint32_t> seen(size, 0);
  if (Holds(present.data(), queue.data(), seen.data(), 1)) {
    exactValue_ = termFactor_;
    return true;
  }
  for (std::uint32_t v : drawn_) present[v] = 1;
  if (!Holds(present.data(), queue.data(), seen.data(), 2)) return true;
  exact_ = false;
  return true;
}

std::vector<std::uint8_t> SamplingProblem::FixedPresence() const {
  std::vector<std::uint8_t> present(Size(), 1);
  for (std::uint32_t v : drawn_) present[v] = 0;
  return present;
}

bool SamplingProblem::Holds(const std::uint8_t* present, std::uint32_t* queue, std::uint32_t* seen,
                            std::uint32_t stamp) const {
  std::uint32_t terminals = 1;
  std::uint32_t others = 0;
  if (EventHolds(terminals, terminals_, others, numb_)) return true;
  queue[0] = first_;
  seen[first_] = stamp;
  std::uint32_t head = 0;
  std::uint32_t tail = 1;
  while (head < tail) {
    const std::uint32_t u = queue[head++];
    for (const std::uint32_t* it = OutBegin(u); it != OutEnd(u); ++it) {
      const std::uint32_t x = *it;
      if (seen[x] == stamp || !present[x]) continue;
      seen[x] = stamp;
      queue[tail++] = x;
      if (terminal_[x]) {
        ++terminals;
      } else {
        ++others;
      }
      if (EventHolds(terminals, terminals_, others, numb_)) return true;
    }
  }
  return false;
}

}  // namespace termplace
