// The graph an evaluation works on, checked once and laid out for fast walking.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

class SearchScratch;

/// The contract of a terminal layout of n vertices: n + 1 entries. False with the reason
/// otherwise. O(1).
[[nodiscard]] bool CheckLayoutLength(std::size_t n, std::size_t length, std::string* err);

/// The contract of a state vector of n vertices: n + 2 entries, the first and last 0, every
/// other in [0, 1] (not NaN). False with the reason otherwise. O(n).
[[nodiscard]] bool CheckStateVector(std::size_t n, std::span<const double> states,
                                    std::string* err);

/// What RestrictToFirstPiece found.
enum class PieceRestriction {
  Whole,       ///< every vertex can be reached: nothing to restrict, the output is not written
  Apart,       ///< some terminal cannot be reached from the first terminal: the measure is 0
  Restricted,  ///< the output holds the first terminal's piece
};

/// One graph, one terminal layout and one state vector, checked against the contract of the
/// evaluation and never changed afterwards; every engine reads it and keeps its own buffers.
///
/// Vertices are numbered 1..n. The neighbours of v are Neighbours()[Offsets()[v-1] ..
/// Offsets()[v]) (offsets rebased to start at 0); the vertices whose lists name v (the reverse
/// lists) are Listers()[ListerOffsets()[v] .. ListerOffsets()[v+1]). A vertex v is a terminal
/// when the layout's entry v is 1. States() is the state vector as given: n + 2 entries, the
/// first and last 0, entry v the presence probability of v. Terminals enter the measure as
/// present; their own states are a separate factor of it.
class PreparedGraph {
 public:
  /// Checks the arrays and fills *out (reusing its buffers): false with the reason in *err (when
  /// err is not null) when they break the contract: n < 1 or n > 65534, Targets not n + 1 long,
  /// KAO decreasing or past the end of FO, a listed FO entry outside 1..n, `states` not n + 2
  /// long, its first or last entry not 0, or a state outside [0, 1] or NaN. Entries of FO before
  /// KAO[0] or from KAO[n] on are not part of the graph. *out is untouched on refusal.
  /// O(n + m) for m listed entries.
  [[nodiscard]] static bool Build(const kGraph& graph, std::span<const double> states,
                                  PreparedGraph* out, std::string* err);

  /// Writes into *piece the first terminal's piece of vertices with state > 0 (terminals always
  /// count as reachable), renumbered in increasing order of the old numbers, when every edge is
  /// listed both ways and the piece leaves some vertex out; neighbours outside the piece are
  /// dropped from the lists. Whole when there is nothing to restrict (or the lists are one-way,
  /// or there is no terminal), Apart when some terminal lies outside the piece. piece must be
  /// another graph than this one. O(n + m).
  PieceRestriction RestrictToFirstPiece(SearchScratch& scratch, PreparedGraph* piece) const;

  /// RestrictToFirstPiece with search buffers of its own (allocated for this call).
  PieceRestriction RestrictToFirstPiece(PreparedGraph* piece) const;

  /// Number of vertices n.
  std::uint32_t VertexCount() const { return n_; }
  /// Neighbour offsets: n + 1 entries, the first 0.
  std::span<const std::uint32_t> Offsets() const { return offsets_; }
  /// Neighbour lists of all vertices, one after the other.
  std::span<const std::uint16_t> Neighbours() const { return neighbours_; }
  /// Neighbour list of vertex v (1..n).
  std::span<const std::uint16_t> NeighboursOf(std::uint32_t v) const {
    return {neighbours_.data() + offsets_[v - 1], neighbours_.data() + offsets_[v]};
  }
  /// Reverse-list offsets: n + 2 entries, see the class comment.
  std::span<const std::uint32_t> ListerOffsets() const { return listerOffsets_; }
  /// Reverse lists of all vertices, one after the other.
  std::span<const std::uint16_t> Listers() const { return listers_; }
  /// The vertices whose neighbour lists name v (1..n), once per mention.
  std::span<const std::uint16_t> ListersOf(std::uint32_t v) const {
    return {listers_.data() + listerOffsets_[v], listers_.data() + listerOffsets_[v + 1]};
  }
  /// Terminal flags: n + 1 entries, entry v 1 when v is a terminal, else 0.
  std::span<const std::uint8_t> TerminalFlags() const { return terminalFlags_; }
  /// True when vertex v is a terminal.
  bool IsTerminal(std::uint32_t v) const { return terminalFlags_[v] != 0; }
  /// The terminals in increasing order.
  std::span<const std::uint16_t> Terminals() const { return terminals_; }
  /// Number of terminals.
  std::uint32_t TerminalCount() const { return static_cast<std::uint32_t>(terminals_.size()); }
  /// Lowest-numbered terminal, 0 when the layout has none.
  std::uint16_t FirstTerminal() const { return terminals_.empty() ? 0 : terminals_.front(); }
  /// The state vector (n + 2 entries, see the class comment).
  std::span<const double> States() const { return states_; }
  /// True when every neighbour list is matched by the reverse lists (each edge listed both ways).
  bool Symmetric() const { return symmetric_; }
  /// Vertices of state > 0 left out by RestrictToFirstPiece (all non-terminals); 0 otherwise.
  std::uint32_t OutsidePossible() const { return outsidePossible_; }
  /// Number of vertex v (1..n) in the graph this one was restricted from; v itself otherwise.
  std::uint32_t ParentNumber(std::uint32_t v) const {
    return parentNumbers_.empty() ? v : parentNumbers_[v];
  }

 private:
  void BuildListers();

  std::uint32_t n_ = 0;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint16_t> neighbours_;
  std::vector<std::uint32_t> listerOffsets_;
  std::vector<std::uint16_t> listers_;
  std::vector<std::uint8_t> terminalFlags_;
  std::vector<std::uint16_t> terminals_;
  std::vector<double> states_;
  std::vector<std::uint32_t> parentNumbers_;  // empty unless restricted
  std::vector<std::uint32_t> cursor_;         // write cursors and counts of BuildListers
  bool symmetric_ = false;
  std::uint32_t outsidePossible_ = 0;
};

}  // namespace termplace
