// The factoring's vertex sets on graphs of any size: neighbour lists, marks and counters.
#pragma once

#include <cstdint>

#include "reliability/factoring/factoring_context.h"
#include "reliability/factoring/factoring_loop.h"

namespace termplace::factoring {

/// Answers "is the pivot a terminal separator of the possible graph" from all its separators
/// at once, after a run of such questions about one possible graph (a chain of works branches,
/// which all share the frame version of the chain's head) has shown that computing them pays off.
class SeparatorRuns {
 public:
  /// Forgets every run (a new evaluation).
  void Reset() {
    separatorsVersion_ = 0;
    missedVersion_ = 0;
    missedInRow_ = 0;
  }
  /// Asked before the pivot of f fails, the states w still holding it as present. True when the
  /// answer is known: then `joinable` tells whether the terminals stay joinable without it.
  bool Answer(FactoringContext& ctx, const double* w, const FactoringFrame& f, bool& joinable) {
    if (separatorsVersion_ != f.Version) {
      if (missedVersion_ != f.Version) {
        missedVersion_ = f.Version;
        missedInRow_ = 1;
        return false;
      }
      if (++missedInRow_ < kSeparatorRun) return false;
      ctx.Separators.Compute(ctx.Graph(), w);
      separatorsVersion_ = f.Version;
    }
    joinable = !ctx.Separators.Separates(f.Pivot);
    return true;
  }

 private:
  // Questions in a row about one possible graph before its separators are computed.
  static constexpr std::uint32_t kSeparatorRun = 4;
  std::uint32_t separatorsVersion_ = 0;
  std::uint32_t missedVersion_ = 0;
  std::uint32_t missedInRow_ = 0;
};

/// Pivot candidates as a bit set kept up by counting present neighbours, the first terminal's
/// present piece as marks with an undo list, and "still joinable once the pivot fails" answered,
/// on graphs whose edges are listed both ways, by the terminal separators of the possible graph
/// when it is asked about repeatedly (long chains of works branches), else by a search from two
/// terminals by turns; otherwise by a plain breadth-first search. See factoring_loop.h.
class ListSets {
 public:
  /// Works on W, whose entries 1..n are the states (the counters are not read).
  ListSets(FactoringContext& ctx, massiv2& W)
      : ctx_(ctx),
        w_(W.data()),
        offsets_(ctx.Graph().Offsets().data()),
        neighbours_(ctx.Graph().Neighbours().data()),
        listerOffsets_(ctx.Graph().ListerOffsets().data()),
        listers_(ctx.Graph().Listers().data()),
        terminal_(ctx.Graph().TerminalFlags().data()) {}

  /// Builds the candidates, the piece and the shortcuts from the states.
  void Init();
  /// State of vertex v.
  double State(std::uint16_t v) const { return w_[v]; }
  /// The lowest-numbered undecided vertex with a neighbour of state 1, 0 when there is none.
  std::uint16_t LowestCandidate() const;
  /// The undecided pivot of f becomes present.
  void SetPresent(FactoringFrame& f, std::size_t top);
  /// The present pivot of f turns failed: everything SetPresent did is undone.
  void SetFailed(const FactoringFrame& f, std::size_t top);
  /// The failed pivot of f gets back its undecided state.
  void Restore(const FactoringFrame& f, std::size_t top);
  /// Whether every terminal lies in the first terminal's present piece.
  bool Connected() const { return piecesTerminals_ == terminalCount_; }
  /// Fails the pivot of f; whether every terminal is still reachable through states > 0.
  bool ConnectableWithout(const FactoringFrame& f, std::size_t top);
  /// r1 plus (1 - p) times every possible vertex working, when all of them form one piece;
  /// *failing receives the fails branch's probability of failing (1 when they do not).
  double ClosedForm(double r1, double p, double* failing);

 private:
  void SetBit(std::uint32_t v) { words_[v >> 6] |= std::uint64_t{1} << (v & 63); }
  void ClearBit(std::uint32_t v) { words_[v >> 6] &= ~(std::uint64_t{1} << (v & 63)); }
  void InitPiece();
  void ExpandPieceFrom(std::uint16_t start);
  void GrowPiece(std::uint16_t v);
  void ShrinkPiece(std::size_t mark);
  void InitShortcuts();
  bool TwoSidedConnectable();
  bool AtMostOneWayThrough(std::uint16_t v) const;

  FactoringContext& ctx_;
  double* w_;
  const std::uint32_t* offsets_;
  const std::uint16_t* neighbours_;
  const std::uint32_t* listerOffsets_;
  const std::uint16_t* listers_;
  const std::uint8_t* terminal_;
  std::uint32_t* nbr_ = nullptr;    // present entries in each vertex's own list
  std::uint64_t* words_ = nullptr;  // pivot candidates, bit v for vertex v
  std::uint32_t terminalCount_ = 0;
  std::uint32_t piecesTerminals_ = 0;  // terminals in the first terminal's present piece
  bool shortcuts_ = false;
  SeparatorRuns separators_;
  std::uint16_t lastTerminal_ = 0;
};

/// The shortcuts for "still joinable once the pivot fails" (separators, a vertex with at most one
/// way through it, searches from two sides) stand in for the plain search only where they give
/// the same answer: every edge listed both ways, every terminal present, and the terminals
/// joinable at the start, so that each question is whether one failing vertex cuts them apart.
/// Returns the last terminal when they may be used, 0 otherwise.
std::uint16_t ShortcutTerminal(FactoringContext& ctx, const double* w);

}  // namespace termplace::factoring
