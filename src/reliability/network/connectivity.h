// The questions about the terminals that the factoring asks of a state vector.
#pragma once

#include <cstdint>

#include "reliability/network/first_terminal_search.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {

/// True when every terminal lies in the first terminal's possible piece of w (states > 0).
/// w has the graph's n + 2 entries; scratch must have room for the graph. O(n + m).
bool TermsConnectable(const PreparedGraph& g, SearchScratch& scratch, const double* w);

/// True when every terminal lies in the first terminal's present piece of w (states 1). O(n + m).
bool TermsConnected(const PreparedGraph& g, SearchScratch& scratch, const double* w);

/// True when every present vertex of w lies in the first terminal's present piece. O(n + m).
bool AllWorkingConnected(const PreparedGraph& g, SearchScratch& scratch, const double* w);

/// Number of vertices in the first terminal's possible piece of w, the first terminal included:
/// the piece that would be present if every undecided vertex worked. O(n + m).
std::uint32_t PossiblePieceSize(const PreparedGraph& g, SearchScratch& scratch, const double* w);

}  // namespace termplace
