#include "reliability/factoring/list_sets.h"

#include <bit>

#include "reliability/network/connectivity.h"

namespace termplace::factoring {

std::uint16_t ShortcutTerminal(FactoringContext& ctx, const double* w) {
  const PreparedGraph& g = ctx.Graph();
  if (!g.Symmetric() || g.FirstTerminal() == 0) return 0;
  for (const std::uint16_t t : g.Terminals()) {
    if (w[t] != 1.0) return 0;
  }
  return TermsConnectable(g, ctx.Search, w) ? g.Terminals().back() : 0;
}

void ListSets::Init() {
  const std::uint32_t n = ctx_.VertexCount();
  ctx_.PresentNeighbours.assign(n + 1, 0);
  ctx_.PivotWords.assign(n / 64 + 1, 0);
  nbr_ = ctx_.PresentNeighbours.data();
  words_ = ctx_.PivotWords.data();
  for (std::uint32_t v = 1; v <= n; ++v) {
    std::uint32_t count = 0;
    for (std::uint32_t i = offsets_[v - 1]; i < offsets_[v]; ++i) {
      if (w_[neighbours_[i]] == 1.0) ++count;
    }
    nbr_[v] = count;
    if (count > 0 && Undecided(w_[v])) SetBit(v);
  }
  terminalCount_ = ctx_.TerminalCount();
  InitPiece();
  InitShortcuts();
}

std::uint16_t ListSets::LowestCandidate() const {
  const std::size_t count = ctx_.PivotWords.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (words_[i] != 0) {
      return static_cast<std::uint16_t>(i * 64 +
                                        static_cast<std::size_t>(std::countr_zero(words_[i])));
    }
  }
  return 0;
}

// The pivot leaves the candidates, every vertex listing it gains a present neighbour, and it
// joins the first terminal's piece when it touches it.
void ListSets::SetPresent(FactoringFrame& f, std::size_t /*top*/) {
  const std::uint16_t v = f.Pivot;
  w_[v] = 1.0;
  ClearBit(v);
  for (std::uint32_t i = listerOffsets_[v]; i < listerOffsets_[v + 1u]; ++i) {
    const std::uint16_t u = listers_[i];
    if (nbr_[u]++ == 0 && Undecided(w_[u])) SetBit(u);
  }
  f.Saved = ctx_.PieceAdded.size();
  GrowPiece(v);
}

void ListSets::SetFailed(const FactoringFrame& f, std::size_t /*top*/) {
  const std::uint16_t v = f.Pivot;
  for (std::uint32_t i = listerOffsets_[v]; i < listerOffsets_[v + 1u]; ++i) {
    const std::uint16_t u = listers_[i];
    if (--nbr_[u] == 0) ClearBit(u);
  }
  w_[v] = 0.0;
  ShrinkPiece(static_cast<std::size_t>(f.Saved));
}

void ListSets::Restore(const FactoringFrame& f, std::size_t /*top*/) {
  w_[f.Pivot] = f.P;
  if (nbr_[f.Pivot] > 0) SetBit(f.Pivot);
}

bool ListSets::ConnectableWithout(const FactoringFrame& f, std::size_t top) {
  bool joinable = false;
  const bool known = shortcuts_ && separators_.Answer(ctx_, w_, f, joinable);
  SetFailed(f, top);
  if (known) return joinable;
  if (shortcuts_) return AtMostOneWayThrough(f.Pivot) || TwoSidedConnectable();
  return TermsConnectable(ctx_.Graph(), ctx_.Search, w_);
}

// Whether the terminals are joinable, searching from the first and from the last terminal by
// turns (every edge listed both ways): when one side runs out first, its piece is complete
// and decides; when the sides meet, two terminals are joined and, with more terminals, one
// ordinary search settles the rest. Cheap when a failed vertex cuts off a small piece.
bool ListSets::TwoSidedConnectable() {
  const std::uint16_t first = ctx_.FirstTerminal();
  if (lastTerminal_ == first) return true;
  std::uint32_t* marks = ctx_.Search.Marks();
  const std::uint32_t sideA = ctx_.Search.NextStamp();
  const std::uint32_t sideB = ctx_.Search.NextStamp();
  std::uint16_t* qa = ctx_.Search.Queue();
  std::uint16_t* qb = ctx_.Search.Queue2();
  std::size_t headA = 0, tailA = 1, headB = 0, tailB = 1;
  std::uint32_t terminalsA = 1;
  qa[0] = first;
  qb[0] = lastTerminal_;
  marks[first] = sideA;
  marks[lastTerminal_] = sideB;
  bool met = false;
  while (!met) {
    if (headA == tailA) return terminalsA == terminalCount_;  // A's piece is complete
    if (headB == tailB) return false;  // B's piece is complete and lacks the first terminal
    const std::uint16_t a = qa[headA++];
    for (std::uint32_t i = offsets_[a - 1]; i < offsets_[a] && !met; ++i) {
      const std::uint16_t x = neighbours_[i];
      if (marks[x] == sideA || !(w_[x] > 0.0)) continue;
      if (marks[x] == sideB) {
        met = true;
        break;
      }
      marks[x] = sideA;
      qa[tailA++] = x;
      if (terminal_[x] != 0) ++terminalsA;
    }
    if (met) break;
    const std::uint16_t b = qb[headB++];
    for (std::uint32_t i = offsets_[b - 1]; i < offsets_[b]; ++i) {
      const std::uint16_t x = neighbours_[i];
      if (marks[x] == sideB || !(w_[x] > 0.0)) continue;
      if (marks[x] == sideA) {
        met = true;
        break;
      }
      marks[x] = sideB;
      qb[tailB++] = x;
    }
  }
  return terminalCount_ == 2 || TermsConnectable(ctx_.Graph(), ctx_.Search, w_);
}

// True when the failed vertex v had at most one possible neighbour: no path went through it,
// so the terminals, joinable before v failed, still are.
bool ListSets::AtMostOneWayThrough(std::uint16_t v) const {
  std::uint16_t seen = 0;
  for (std::uint32_t i = offsets_[v - 1]; i < offsets_[v]; ++i) {
    const std::uint16_t u = neighbours_[i];
    if (!(w_[u] > 0.0) || u == seen) continue;
    if (seen != 0) return false;
    seen = u;
  }
  return true;
}

// Every vertex still possible must work: (1 - p) times the product of the undecided states in
// increasing vertex order (present states are 1 and leave the product unchanged), counted only
// when all of them together with the present ones form one piece with the first terminal.
double ListSets::ClosedForm(double r1, double p, double* failing) {
  *failing = 1.0;
  if (ctx_.Graph().OutsidePossible() != 0) return r1;  // such a vertex could never join the piece
  std::uint32_t possible = 0;
  double notAll = 1.0;
  const double q = AllPossibleWorkFactor(w_, ctx_.VertexCount(), p, possible, &notAll);
  if (PossiblePieceSize(ctx_.Graph(), ctx_.Search, w_) != possible) return r1;
  *failing = notAll;
  return r1 + q;
}

void ListSets::InitPiece() {
  const std::uint32_t n = ctx_.VertexCount();
  ctx_.InPiece.assign(n + 1, 0);
  ctx_.PieceAdded.clear();  // the starting piece is never undone
  const double* w = w_;
  const auto present = [w](std::uint16_t x) { return w[x] == 1.0; };
  const Reached reached = SearchFromFirstTerminal(ctx_.Graph(), ctx_.Search, present, false);
  piecesTerminals_ = reached.terminals;
  const std::uint16_t* order = ctx_.Search.Queue();
  for (std::uint32_t i = 0; i < reached.vertices; ++i) ctx_.InPiece[order[i]] = 1;
}

// Adds to the piece every vertex of state 1 reachable from `start` (already in the piece).
void ListSets::ExpandPieceFrom(std::uint16_t start) {
  std::vector<std::uint16_t>& added = ctx_.PieceAdded;
  std::size_t head = added.size();
  added.push_back(start);
  while (head < added.size()) {
    const std::uint16_t u = added[head++];
    for (std::uint32_t i = offsets_[u - 1]; i < offsets_[u]; ++i) {
      const std::uint16_t x = neighbours_[i];
      if (ctx_.InPiece[x] != 0 || w_[x] != 1.0) continue;
      ctx_.InPiece[x] = 1;
      if (terminal_[x] != 0) ++piecesTerminals_;
      added.push_back(x);
    }
  }
}

void ListSets::GrowPiece(std::uint16_t v) {
  bool touches = false;
  for (std::uint32_t i = listerOffsets_[v]; i < listerOffsets_[v + 1u] && !touches; ++i) {
    touches = ctx_.InPiece[listers_[i]] != 0;
  }
  if (!touches) return;
  ctx_.InPiece[v] = 1;
  if (terminal_[v] != 0) ++piecesTerminals_;
  ExpandPieceFrom(v);
}

void ListSets::ShrinkPiece(std::size_t mark) {
  std::vector<std::uint16_t>& added = ctx_.PieceAdded;
  while (added.size() > mark) {
    const std::uint16_t u = added.back();
    added.pop_back();
    ctx_.InPiece[u] = 0;
    if (terminal_[u] != 0) --piecesTerminals_;
  }
}

void ListSets::InitShortcuts() {
  separators_.Reset();
  lastTerminal_ = ShortcutTerminal(ctx_, w_);
  shortcuts_ = lastTerminal_ != 0;
}

}  // namespace termplace::factoring
