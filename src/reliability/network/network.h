// One loaded graph, checked once and never changed: what every engine evaluates layouts of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/graph_types.h"
#include "reliability/network/plain_graph.h"

namespace termplace {

/// The state vector of `layout` (entry v == 1 makes v a terminal) over the presence
/// probabilities `PArray` (PArray[v - 1] that of vertex v): PArray.size() + 2 entries, terminals 1,
/// every other vertex its probability, the first and last 0. `layout` must have
/// PArray.size() + 1 entries. *possibleNonTerminals (when not null) receives the number of
/// non-terminals of probability above 0. The one rule from a layout to its states. O(n).
void LayoutStateVector(const massiv2& PArray, std::span<const std::uint16_t> layout, massiv2* S,
                       std::uint32_t* possibleNonTerminals);

/// A graph with unreliable vertices (KAO, FO, PArray), checked once against the one contract
/// every engine relies on and shared read-only (std::shared_ptr<const Network>) by the engines
/// and the threads that evaluate its layouts.
class Network {
 public:
  /// Checks graph's arrays (Targets is not read) and builds the network into *out; false with
  /// the reason when they break the contract: 1 to 65534 vertices, KAO never decreasing and
  /// within FO, every listed FO entry a vertex number, PArray n entries in [0, 1], and every
  /// edge listed both ways (the loader's rule, now that of every engine). O(n + m log m).
  [[nodiscard]] static bool Build(const kGraph& graph, std::shared_ptr<const Network>* out,
                                  std::string* err);

  /// Number of vertices n.
  std::size_t VertexCount() const { return arrays_.KAO.size() - 1; }
  /// The arrays as given, Targets n + 1 zeros.
  const kGraph& Arrays() const { return arrays_; }
  /// The symmetric, de-duplicated lists (vertices 0-based), without loops.
  const PlainGraph& Adjacency() const { return adjacency_; }

  /// True when `layout` has n + 1 entries.
  bool FitsLayout(std::span<const std::uint16_t> layout) const {
    return layout.size() == arrays_.KAO.size();
  }
  /// The state vector of `layout` (n + 1 entries, entry v == 1 makes v a terminal): n + 2
  /// entries, terminals 1, every other vertex its PArray probability, the first and last 0.
  /// *possibleNonTerminals receives the number of non-terminals of probability above 0. O(n).
  void LayoutStates(std::span<const std::uint16_t> layout, massiv2* S,
                    std::uint32_t* possibleNonTerminals) const;

 private:
  kGraph arrays_;
  PlainGraph adjacency_;
};

}  // namespace termplace
