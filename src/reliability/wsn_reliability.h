// Exact threshold reliability of a graph with unreliable vertices, by factoring.
#pragma once

#include <cstdint>

#include "model/graph_types.h"
#include "reliability/network/measure_pair.h"

namespace termplace {

struct FactoringScratch;

/// Probability that every terminal of graph.Targets works, all terminals lie in one piece of
/// working vertices, and that piece holds at least Numb working non-terminals.
///
/// S is the state vector: n + 2 entries, S[0] and S[n+1] zero, S[v] the presence probability
/// of vertex v; it is left as it is. Inputs that break the contract give 0 (PreparedGraph::Build
/// names the broken rule). Runs the factoring engine in buffers allocated for the call.
double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb);

/// WSNReliability's value (the same bits) beside its complement 1 - R, computed directly from
/// the failing outcomes so that it keeps its relative precision where R rounds to 1. Inputs
/// that break the contract give {0, 1}.
MeasurePair WSNReliabilityPair(const kGraph& graph, massiv2& S, std::uint16_t Numb);

/// WSNReliabilityPair in the caller's buffers (a worker keeps one FactoringScratch for all its
/// evaluations, which then allocate nothing once it has met the largest graph).
MeasurePair WSNReliabilityPair(FactoringScratch& scratch, const kGraph& graph, massiv2& S,
                               std::uint16_t Numb);

}  // namespace termplace
