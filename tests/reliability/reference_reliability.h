// Plain transcription of the factoring steps, kept as the yardstick for the production engine:
// every call copies the state vector, every search allocates fresh marks and frontier lists.
// Slow by design; used by the differential tests and as the benchmark baseline.
#pragma once

#include <cstdint>

#include "model/graph_types.h"

namespace termplace::reference {

/// Measure of state vector S (n + 2 entries, counters 0) for graph.Targets and Numb, computed
/// step by step. Defined for layouts with at least one terminal; S's states are overwritten.
double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb);

}  // namespace termplace::reference
