#include "reliability/first_piece.h"

#include "reliability/reliability_context.h"

namespace termplace {

PieceRestriction RestrictToFirstPiece(ReliabilityContext& ctx, const massiv2& S) {
  const std::uint16_t first = ctx.FirstTerminal;
  if (!ctx.Symmetric || first == 0) return PieceRestriction::Whole;
  const std::uint32_t n = ctx.VertexCount;
  const double* w = S.data();

  // The piece: a breadth-first search through vertices of state > 0.
  const std::uint32_t stamp = ctx.NextMarkStamp();
  std::uint32_t* marks = ctx.Marks.data();
  std::uint16_t* queue = ctx.Queue.data();
  marks[first] = stamp;
  queue[0] = first;
  std::size_t head = 0;
  std::size_t tail = 1;
  std::uint32_t terminals = 1;
  while (head < tail) {
    const std::uint16_t u = queue[head++];
    for (std::uint32_t i = ctx.KAO[u - 1]; i < ctx.KAO[u]; ++i) {
      const std::uint16_t x = ctx.FO[i];
      if (marks[x] == stamp || !(w[x] > 0.0)) continue;
      marks[x] = stamp;
      queue[tail++] = x;
      if (ctx.Targets[x] == 1) ++terminals;
    }
  }
  if (terminals != ctx.TerminalCount()) return PieceRestriction::Apart;
  if (tail == n) return PieceRestriction::Whole;

  // New numbers in increasing order of the old ones (0: outside the piece).
  std::vector<std::uint32_t>& renumber = ctx.PieceNumbers;
  renumber.assign(n + 1, 0);
  std::uint32_t count = 0;
  std::uint32_t outside = 0;
  for (std::uint32_t v = 1; v <= n; ++v) {
    if (marks[v] == stamp) {
      renumber[v] = ++count;
    } else if (w[v] > 0.0) {
      ++outside;
    }
  }
  kGraph& piece = ctx.PieceGraph;
  piece.KAO.assign(1, 0);
  piece.FO.clear();
  piece.Targets.assign(1, 0);
  ctx.PieceStates.assign(1, 0.0);
  for (std::uint32_t v = 1; v <= n; ++v) {
    if (renumber[v] == 0) continue;
    // Neighbours outside the piece have state 0 (a neighbour of state > 0 would be in it): they
    // are never searched through and never present, so they are left out.
    for (std::uint32_t i = ctx.KAO[v - 1]; i < ctx.KAO[v]; ++i) {
      const std::uint32_t x = renumber[ctx.FO[i]];
      if (x != 0) piece.FO.push_back(static_cast<std::uint16_t>(x));
    }
    piece.KAO.push_back(static_cast<std::uint16_t>(piece.FO.size()));
    piece.Targets.push_back(ctx.Targets[v]);
    ctx.PieceStates.push_back(w[v]);
  }
  ctx.PieceStates[0] = S[0];
  ctx.PieceStates.push_back(S[n + 1]);

  const std::uint16_t nonTerminals = ctx.NonTermCount;
  const std::uint16_t numb = ctx.Numb;
  ctx.Bind(piece, numb);  // a sub-graph of a valid graph: always accepted
  ctx.NonTermCount = nonTerminals;
  ctx.OutsidePositive = outside;
  return PieceRestriction::Restricted;
}

}  // namespace termplace
