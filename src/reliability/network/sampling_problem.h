// The part of a reliability evaluation that is left to chance, reduced for sampling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// One evaluation (graph, states, Numb) reduced to what sampling has to decide.
///
/// Only the first terminal's piece of possible vertices (state > 0, reached along the neighbour
/// lists) can ever be present and joined, so only it is kept, renumbered 0..size-1 in increasing
/// order of the vertices. The terminals' own states enter as an exact factor; non-terminals of
/// state 1 are always present and are not drawn; only the non-terminals of state strictly between
/// 0 and 1 in the piece are drawn. The event is monotone: more present vertices never break it.
class SamplingProblem {
 public:
  /// Reduces the evaluation; false with a reason when the arrays break the contract that
  /// PreparedGraph::Build checks. Cost O(n + |FO|).
  [[nodiscard]] bool Prepare(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                             std::string* err);

  /// True when the value is known without sampling (ExactValue() then holds it).
  bool IsExact() const { return exact_; }
  /// The value when IsExact().
  double ExactValue() const { return exactValue_; }
  /// Product of the terminals' states: the measure is this times the probability of the event
  /// given that every terminal is present.
  double TerminalFactor() const { return termFactor_; }
  /// 1 - TerminalFactor(), summed as positive terms (some terminal is absent).
  double TerminalFailing() const { return termFailing_; }

  /// Vertices of the piece.
  std::uint32_t Size() const { return static_cast<std::uint32_t>(original_.size()); }
  /// Piece vertices that are drawn, in increasing order.
  const std::vector<std::uint32_t>& Drawn() const { return drawn_; }
  /// Presence probability of piece vertex v (1 for terminals and certain vertices).
  double Probability(std::uint32_t v) const { return prob_[v]; }
  /// Vertex number in the evaluated graph of piece vertex v.
  std::uint32_t Original(std::uint32_t v) const { return original_[v]; }
  /// True for a terminal.
  bool IsTerminal(std::uint32_t v) const { return terminal_[v] != 0; }
  /// Number of terminals (all of them lie in the piece unless the value is exactly 0).
  std::uint32_t TerminalCount() const { return terminals_; }
  /// Required number of present non-terminals in the terminals' piece.
  std::uint32_t Numb() const { return numb_; }
  /// Piece vertex of the first (lowest-numbered) terminal.
  std::uint32_t FirstTerminal() const { return first_; }

  /// Vertices that v lists, inside the piece.
  const std::uint32_t* OutBegin(std::uint32_t v) const { return out_.data() + outStart_[v]; }
  const std::uint32_t* OutEnd(std::uint32_t v) const { return out_.data() + outStart_[v + 1]; }
  /// Vertices joined with v by a list entry either way, without repeats.
  const std::vector<std::uint32_t>& Adjacent(std::uint32_t v) const { return adjacent_[v]; }
  /// Adjacent(v) of every piece vertex v, by piece vertex.
  const std::vector<std::vector<std::uint32_t>>& AdjacentLists() const { return adjacent_; }

  /// Presence vector with terminals and certain vertices present, drawn vertices absent.
  std::vector<std::uint8_t> FixedPresence() const;

  /// Whether the event holds for `present` (one byte per piece vertex): every terminal is
  /// reached from the first terminal through present vertices along the lists, and at least
  /// Numb present non-terminals are. `queue` and `seen` are scratch of Size() entries;
  /// seen entries must differ from `stamp`, which marks the vertices reached. Cost O(size + edges),
  /// often less: the search stops as soon as the event is certain. A loop of its own rather
  /// than GrowPiece: it runs once per sample, on raw pointers and stamps, and stops on a count.
  bool Holds(const std::uint8_t* present, std::uint32_t* queue, std::uint32_t* seen,
             std::uint32_t stamp) const;

 private:
  bool exact_ = false;
  double exactValue_ = 0;
  double termFactor_ = 1;
  double termFailing_ = 0;
  std::uint32_t terminals_ = 0;
  std::uint32_t numb_ = 0;
  std::uint32_t first_ = 0;
  std::vector<std::uint32_t> original_;
  std::vector<double> prob_;
  std::vector<std::uint8_t> terminal_;
  std::vector<std::uint32_t> drawn_;
  std::vector<std::uint32_t> outStart_;
  std::vector<std::uint32_t> out_;
  std::vector<std::vector<std::uint32_t>> adjacent_;
};

}  // namespace termplace
