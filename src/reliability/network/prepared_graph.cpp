/*
 * Validates a graph with its layout and states, stores it with offsets starting at 0, and can cut
 * it down to the part connected to the first terminal. Build and RestrictToFirstPiece both fill
 * the forward lists, flags and states first and then call BuildListers, which derives the reverse
 * lists and the symmetry flag from them. That flag in turn decides whether a later restriction is
 * attempted.
 */
#include "reliability/network/prepared_graph.h"

#include <algorithm>

#include "model/adjacency_rules.h"
#include "reliability/network/first_terminal_search.h"

namespace termplace {
namespace {

bool Fail(std::string* err, std::string reason) {
  if (err != nullptr) *err = std::move(reason);
  return false;
}

std::string Str(std::size_t value) { return std::to_string(value); }

}  // namespace

bool CheckLayoutLength(std::size_t n, std::size_t length, std::string* err) {
  if (length == n + 1) return true;
  return Fail(err, "the terminal layout must have n + 1 = " + Str(n + 1) + " entries, but it has " +
                       Str(length));
}

// The length is tested first because the tests after it index entries 0 and n + 1.
bool CheckStateVector(std::size_t n, std::span<const double> states, std::string* err) {
  if (states.size() != n + 2) {
    return Fail(err, "the state vector must have n + 2 = " + Str(n + 2) + " entries, but it has " +
                         Str(states.size()));
  }
  if (states[0] != 0.0 || states[n + 1] != 0.0) {
    return Fail(err, "the first and last entries of the state vector must be 0");
  }
  for (std::size_t v = 1; v <= n; ++v) {
    if (!(states[v] >= 0.0 && states[v] <= 1.0)) {  // also refuses NaN
      return Fail(
          err, "every state must lie in [0, 1], but the state of vertex " + Str(v) + " does not");
    }
  }
  return true;
}

// Every check comes before the first write to *out. Their order matters too: n is derived only
// once the vertex count is accepted, and the offsets are known to be ordered and within FO before
// the neighbour entries are scanned.
bool PreparedGraph::Build(const kGraph& graph, std::span<const double> states, PreparedGraph* out,
                          std::string* err) {
  const std::size_t kaoLen = graph.KAO.size();
  if (!VertexCountInRange(graph.KAO)) {
    return Fail(err, "a graph needs 1 to " + Str(kAdjacencyListLimit - 1) +
                         " vertices, but KAO has " + Str(kaoLen) + " entries (n + 1 expected)");
  }
  const std::size_t n = kaoLen - 1;
  if (!CheckLayoutLength(n, graph.Targets.size(), err)) return false;
  if (const std::size_t v = FirstDecreasingOffset(graph.KAO); v != 0) {
    return Fail(err, "KAO must never decrease, but KAO[" + Str(v) + "] = " + Str(graph.KAO[v]) +
                         " is less than KAO[" + Str(v - 1) + "] = " + Str(graph.KAO[v - 1]));
  }
  if (graph.KAO[n] > graph.FO.size()) {
    return Fail(err, "KAO[n] must not pass the end of FO, but KAO[" + Str(n) + "] = " +
                         Str(graph.KAO[n]) + " while FO has " + Str(graph.FO.size()) + " entries");
  }
  std::size_t stray = 0;
  std::size_t owner = 0;
  if (FindStrayNeighbour(graph.KAO, graph.FO, &stray, &owner)) {
    return Fail(err, "every FO entry must be a vertex number from 1 to n = " + Str(n) +
                         ", but FO[" + Str(stray) + "] = " + Str(graph.FO[stray]) +
                         " (in the list of vertex " + Str(owner) + ")");
  }
  if (!CheckStateVector(n, states, err)) return false;

  PreparedGraph& g = *out;
  g.n_ = static_cast<std::uint32_t>(n);
  // With KAO {2, 3, 4} and FO {9, 9, 2, 1}, base is 2, the offsets become {0, 1, 2} and the
  // neighbours {2, 1}; the two leading entries are dropped.
  const std::uint32_t base = graph.KAO[0];
  g.offsets_.resize(n + 1);
  for (std::size_t v = 0; v <= n; ++v) g.offsets_[v] = graph.KAO[v] - base;
  g.neighbours_.assign(graph.FO.begin() + base, graph.FO.begin() + graph.KAO[n]);
  g.terminalFlags_.resize(n + 1);
  g.terminalFlags_[0] = 0;
  g.terminals_.clear();
  for (std::size_t v = 1; v <= n; ++v) {
    // Only the value 1 marks a terminal; any other layout value counts as a non-terminal. Visiting
    // v in increasing order keeps terminals_ sorted, which FirstTerminal relies on.
    g.terminalFlags_[v] = graph.Targets[v] == 1 ? 1 : 0;
    if (graph.Targets[v] == 1) g.terminals_.push_back(static_cast<std::uint16_t>(v));
  }
  g.states_.assign(states.begin(), states.end());
  // *out may hold an earlier restricted piece, so its parent numbers and outside count are reset;
  // with the list empty, ParentNumber returns v itself.
  g.parentNumbers_.clear();
  g.outsidePossible_ = 0;
  g.BuildListers();
  return true;
}

void PreparedGraph::BuildListers() {
  const std::uint32_t n = n_;
  const std::uint32_t end = offsets_[n];
  // This is a counting sort by named vertex. Mentions of x are counted at x + 1, so the running
  // sums leave the start of its reverse list at x. For n = 2 and neighbours {2, 1} the offsets
  // become {0, 0, 1, 2}.
  listerOffsets_.assign(n + 2, 0);
  for (std::uint32_t i = 0; i < end; ++i) ++listerOffsets_[neighbours_[i] + 1u];
  for (std::uint32_t v = 1; v <= n + 1; ++v) listerOffsets_[v] += listerOffsets_[v - 1];
  listers_.resize(end);
  // Fill the reverse lists, one write cursor per vertex.
  std::vector<std::uint32_t>& cursor = cursor_;
  cursor.assign(listerOffsets_.begin(), listerOffsets_.end());
  // Taking u in increasing order leaves each reverse list sorted.
  for (std::uint32_t u = 1; u <= n; ++u) {
    for (std::uint32_t i = offsets_[u - 1]; i < offsets_[u]; ++i) {
      listers_[cursor[neighbours_[i]]++] = static_cast<std::uint16_t>(u);
    }
  }
  // Every list equals its reverse list as a multiset exactly when each edge is listed both ways.
  // Count the forward entries up, the reverse entries down, and look for a leftover.
  symmetric_ = true;
  std::fill(cursor.begin(), cursor.end(), 0u);
  // The counts are unsigned, so a surplus reverse entry wraps to a large value that still differs
  // from 0. The scan stops after the first vertex that does not match.
  for (std::uint32_t u = 1; u <= n && symmetric_; ++u) {
    for (std::uint32_t i = offsets_[u - 1]; i < offsets_[u]; ++i) ++cursor[neighbours_[i]];
    for (std::uint32_t i = listerOffsets_[u]; i < listerOffsets_[u + 1]; ++i) --cursor[listers_[i]];
    for (std::uint32_t i = offsets_[u - 1]; i < offsets_[u]; ++i) {
      if (cursor[neighbours_[i]] != 0) symmetric_ = false;
      cursor[neighbours_[i]] = 0;
    }
    // The loop above visits only forward names. A vertex found only in the reverse list shows up
    // here, and clearing its count keeps it from spoiling the next vertex.
    for (std::uint32_t i = listerOffsets_[u]; i < listerOffsets_[u + 1]; ++i) {
      if (cursor[listers_[i]] != 0) symmetric_ = false;
      cursor[listers_[i]] = 0;
    }
  }
}

PieceRestriction PreparedGraph::RestrictToFirstPiece(SearchScratch& scratch,
                                                     PreparedGraph* piece) const {
  // With one-way lists, a vertex the search never reaches may still name vertices inside the
  // piece.
  if (!symmetric_ || FirstTerminal() == 0) return PieceRestriction::Whole;
  const std::uint32_t n = n_;
  const double* w = states_.data();
  const std::uint8_t* terminal = terminalFlags_.data();

  // The piece: terminals and vertices of state > 0 reached from the first terminal.
  scratch.Reserve(n);
  const Reached reached = SearchFromFirstTerminal(
      *this, scratch, [&](std::uint16_t x) { return terminal[x] != 0 || w[x] > 0.0; }, false);
  // Both early returns come before any write to *piece, so its previous contents survive them.
  if (reached.terminals != TerminalCount()) return PieceRestriction::Apart;
  if (reached.vertices == n) return PieceRestriction::Whole;
  const std::uint32_t* marks = scratch.Marks();

  // New numbers in increasing order of the old ones (0: outside the piece).
  PreparedGraph& p = *piece;
  // This borrows the piece's own cursor_, which BuildListers overwrites, so the neighbour lists
  // must be renumbered before that call.
  std::vector<std::uint32_t>& number = p.cursor_;  // scratch until the piece's reverse lists
  number.assign(n + 1, 0);
  p.parentNumbers_.assign(1, 0);
  std::uint32_t count = 0;
  std::uint32_t outside = 0;
  for (std::uint32_t v = 1; v <= n; ++v) {
    // If vertices 1, 3 and 4 of 5 are reached, number becomes {0, 1, 0, 2, 3, 0} and
    // parentNumbers_ {0, 1, 3, 4}. Parent numbers refer to this graph, even if it is itself a
    // restricted piece.
    if (marks[v] == reached.stamp) {
      number[v] = ++count;
      p.parentNumbers_.push_back(v);
    } else if (w[v] > 0.0) {
      // All terminals were reached by this point, so only non-terminals are counted.
      ++outside;
    }
  }
  p.n_ = count;
  p.offsets_.assign(1, 0);
  p.neighbours_.clear();
  p.terminalFlags_.assign(1, 0);
  p.terminals_.clear();
  p.states_.assign(1, states_[0]);
  // Offsets, flags and states are appended in step with k, and each offset is taken after the
  // vertex's kept neighbours, so it marks the end of its list.
  for (std::uint32_t k = 1; k <= count; ++k) {
    const std::uint32_t v = p.parentNumbers_[k];
    // Neighbours outside the piece have state 0 (a neighbour of state > 0 would be in it): they
    // are never searched through and never present, so they are left out.
    for (std::uint32_t i = offsets_[v - 1]; i < offsets_[v]; ++i) {
      const std::uint32_t x = number[neighbours_[i]];
      if (x != 0) p.neighbours_.push_back(static_cast<std::uint16_t>(x));
    }
    p.offsets_.push_back(static_cast<std::uint32_t>(p.neighbours_.size()));
    p.terminalFlags_.push_back(terminalFlags_[v]);
    if (terminalFlags_[v] != 0) p.terminals_.push_back(static_cast<std::uint16_t>(k));
    p.states_.push_back(w[v]);
  }
  p.states_.push_back(states_[n + 1]);
  p.outsidePossible_ = outside;
  p.BuildListers();  // a piece of a two-way graph is two-way too
  return PieceRestriction::Restricted;
}

PieceRestriction PreparedGraph::RestrictToFirstPiece(PreparedGraph* piece) const {
  // The piece keeps nothing from the scratch buffers, so they can end with this call; passing a
  // shared SearchScratch to the other overload avoids allocating them each time.
  SearchScratch scratch;
  return RestrictToFirstPiece(scratch, piece);
}

}  // namespace termplace
