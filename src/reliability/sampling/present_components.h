// The pieces of the present vertices, kept up to date while vertices come and go one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/network/sampling_problem.h"

namespace termplace {

/// The connected pieces of the present vertices of a SamplingProblem whose lists name every
/// edge both ways (then reach along the lists is reach along Adjacent), with each piece's count
/// of terminals and of non-terminals. Answers whether one more vertex would make the event hold
/// from its neighbours' pieces alone, without a search.
///
/// Pieces carry labels. A vertex that comes merges its neighbours' pieces into the largest, the
/// others relabelled by a search of their own (so a vertex is relabelled O(log size) times
/// between resets). A vertex that goes may split its piece: searches from each of its
/// neighbours, taking turns, show it did not once they have all met; a group of them that ends
/// first has found a piece that broke off and relabels it.
class PresentComponents {
 public:
  PresentComponents() = default;
  /// Buffers for `problem`, which outlives this. Cost O(size).
  explicit PresentComponents(const SamplingProblem& problem);

  /// Whether the lists of `problem` name every edge both ways. Cost O(size + edges).
  static bool Symmetric(const SamplingProblem& problem);

  /// Starts from `present` (one byte per piece vertex). Cost O(size + edges).
  void Reset(const std::uint8_t* present);
  /// Presence of piece vertex v.
  bool Present(std::uint32_t v) const { return present_[v] != 0; }
  /// Presence of every piece vertex.
  const std::uint8_t* PresenceData() const { return present_.data(); }
  /// Whether the event holds with the present vertices. Cost O(1).
  bool Holds() const;
  /// Whether the event, failing now, would hold were absent vertex v present. Cost O(degree of
  /// v).
  bool Completes(std::uint32_t v);
  /// Whether the event would hold were the absent vertices `arrivals` present too, the pieces
  /// left as they are. Cost O(their degrees).
  bool HoldsWith(const std::vector<std::uint32_t>& arrivals);
  /// Absent vertex v becomes present. Cost O(degree of v + the pieces it relabels).
  void Add(std::uint32_t v);
  /// Present vertex v becomes absent. Cost O(degree of v) when its piece stays whole near it,
  /// at most O(size + edges) of the piece.
  void Remove(std::uint32_t v);

 private:
  std::uint32_t NewLabel();
  std::uint32_t NextStamp();

  const SamplingProblem* problem_ = nullptr;
  std::vector<std::uint8_t> present_;
  std::vector<std::uint32_t> label_;   // piece of every present vertex, 0 when absent
  std::vector<std::uint32_t> terms_;   // terminals of every label's piece
  std::vector<std::uint32_t> others_;  // non-terminals of every label's piece
  std::vector<std::uint32_t> labelMark_;
  std::vector<std::uint32_t> seen_;
  std::vector<std::uint32_t> stack_;
  // The searches of Remove: each one's queue and head (kEnded once it ended), the search that
  // met every vertex, and the groups of searches that met, with their searches still running.
  static constexpr std::uint32_t kEnded = UINT32_MAX;
  std::vector<std::vector<std::uint32_t>> queues_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> owner_;
  std::vector<std::uint32_t> group_;
  std::vector<std::uint32_t> alive_;
  // HoldsWith's joins: over the labels and then one node an arrival, with their counts.
  std::vector<std::uint32_t> join_;
  std::vector<std::uint32_t> joinTerms_;
  std::vector<std::uint32_t> joinOthers_;
  std::vector<std::uint32_t> joinMark_;
  // For a vertex of at most 64 neighbours, from nearStart_[v]: for each neighbour i (in the
  // order of Adjacent), the neighbours of v it is joined with, as bits. A departure whose
  // present neighbours are joined among themselves splits nothing.
  std::vector<std::uint32_t> nearStart_;
  std::vector<std::uint64_t> near_;
  std::uint32_t stamp_ = 0;
};

}  // namespace termplace
