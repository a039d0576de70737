// Exact threshold reliability of a graph with unreliable vertices, by factoring.
#pragma once

#include <cstdint>

#include "model/graph_types.h"

namespace termplace {

/// Probability that every terminal of graph.Targets works, all terminals lie in one piece of
/// working vertices, and that piece holds at least Numb working non-terminals.
///
/// S is the state vector: n + 2 entries, S[0] and S[n+1] zero, S[v] the presence probability
/// of vertex v. Entries 1..n may be overwritten. Inputs that break the contract give 0.
double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb);

}  // namespace termplace
