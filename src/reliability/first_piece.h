// Restricting an evaluation to the vertices it can ever touch.
#pragma once

#include "model/graph_types.h"

namespace termplace {

class ReliabilityContext;

/// What RestrictToFirstPiece found.
enum class PieceRestriction {
  Whole,       ///< every vertex can be reached: nothing to restrict, the context is unchanged
  Apart,       ///< some terminal cannot be reached from the first terminal: the measure is 0
  Restricted,  ///< the context is bound to the piece, with its states in ctx.PieceStates
};

/// Binds ctx to the first terminal's piece of vertices with state > 0 in S, renumbered in
/// increasing order, when the lists of the bound graph name every edge both ways.
///
/// With two-way lists the factoring never leaves that piece: every pivot neighbours a present
/// vertex, and present vertices (the terminals and the pivots decided working) all lie in it.
/// The vertices outside keep their states throughout; only two things about them still count,
/// and the restricted context keeps both: the number of non-terminals that may be present
/// (NonTermCount is left as it was) and whether any of them has state > 0 (OutsidePositive),
/// which makes "every possible vertex works and forms one piece" false. Renumbering in
/// increasing order keeps the pivot order and the order of every product.
PieceRestriction RestrictToFirstPiece(ReliabilityContext& ctx, const massiv2& S);

}  // namespace termplace
