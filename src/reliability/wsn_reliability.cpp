#include "reliability/wsn_reliability.h"

#include "reliability/first_piece.h"
#include "reliability/reliability_context.h"

namespace termplace {
namespace {

// One context per thread: its buffers keep their capacity from one evaluation to the next.
ReliabilityContext& ThreadContext() {
  thread_local ReliabilityContext ctx;
  return ctx;
}

}  // namespace

// The factoring decides only vertices whose state lies strictly between 0 and 1, and counts as
// working only the pivots it decided working itself. Certain non-terminals therefore enter as
// follows, so that the result is the measure itself:
//  - state exactly 0: absent; left out of the number of non-terminals that may still be present.
//  - state exactly 1: present, and counted toward Numb when it lies in the terminals' piece; such
//    vectors go to FactorWithCertainStates.
// Numb = 0 asks only that the terminals be present and joined: the joining phase alone.
double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  ReliabilityContext& ctx = ThreadContext();
  if (!ctx.Bind(graph, Numb)) return 0.0;
  const std::size_t n = ctx.VertexCount;
  if (S.size() != n + 2 || S[0] != 0.0 || S[n + 1] != 0.0) return 0.0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (!(S[v] >= 0.0 && S[v] <= 1.0)) return 0.0;  // also refuses NaN
  }
  if (ctx.FirstTerminal == 0) return 0.0;

  double termFactor = 1.0;
  bool certainPresent = false;
  std::uint16_t certainAbsent = 0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.Targets[v] == 1) {
      if (S[v] < 1.0) {
        termFactor = termFactor * S[v];
        S[v] = 1.0;
      }
    } else if (S[v] == 1.0) {
      certainPresent = true;
    } else if (S[v] == 0.0) {
      ++certainAbsent;
    }
  }
  if (certainPresent) return FactorWithCertainStates(ctx, S) * termFactor;
  ctx.NonTermCount = static_cast<std::uint16_t>(ctx.NonTermCount - certainAbsent);

  if (ctx.NonTermCount < Numb) return 0.0;
  if (ctx.NonTermCount == Numb) {
    double allFactor = 1.0;
    for (std::size_t v = 1; v <= n; ++v) {
      if (S[v] != 0.0) {
        allFactor = allFactor * S[v];
        S[v] = 1.0;
      }
    }
    return AllWorkingConnected(ctx, S) ? termFactor * allFactor : 0.0;
  }
  // The factoring never leaves the first terminal's piece of possible vertices: on a smaller
  // piece every step is cheaper, and a piece of at most 64 vertices is searched as bit masks.
  massiv2* states = &S;
  switch (RestrictToFirstPiece(ctx, S)) {
    case PieceRestriction::Apart:
      return 0.0;
    case PieceRestriction::Restricted:
      states = &ctx.PieceStates;
      break;
    case PieceRestriction::Whole:
      break;
  }
  if (Numb == 0) {
    return TermsConnected(ctx, *states) ? termFactor : FactorConnect(ctx, *states) * termFactor;
  }
  return FactorThreshold(ctx, *states) * termFactor;
}

}  // namespace termplace
