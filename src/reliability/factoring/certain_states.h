// Factoring for state vectors with certain non-terminals.
#pragma once

#include "model/graph_types.h"
#include "reliability/factoring/factoring_context.h"

namespace termplace {

/// Measure of a state vector whose non-terminals may be certain (state exactly 1: present, counted
/// toward Numb when in the terminals' piece; exactly 0: failed). Plain factoring on the lowest
/// undecided neighbour of the first terminal's present piece, with the event decided by searches.
/// Terminals must have state 1. W holds its original entries again on return. Exponential in the
/// number of undecided vertices; each level costs O(n + m). The complement is summed from the
/// failing leaves of the same recursion.
MeasurePair FactorWithCertainStates(FactoringContext& ctx, massiv2& W);

}  // namespace termplace
