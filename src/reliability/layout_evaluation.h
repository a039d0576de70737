// Evaluating one terminal layout on the work graph.
#pragma once

#include <cstdint>

#include "model/graph_types.h"
#include "reliability/network/measure_pair.h"

namespace termplace {

/// Writes layout Mas into WorkGraph.Targets (entries 1..n) and returns its reliability:
/// terminals enter as present, every other vertex with its PArray probability.
/// Mas may be WorkGraph.Targets itself. A layout without terminals, or arrays whose lengths
/// disagree, evaluate to 0.
double WSN(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb);

/// WSN's value (the same bits) beside its complement 1 - R computed directly; {0, 1} where WSN
/// gives 0 for want of terminals or for lengths that disagree.
MeasurePair WSNPair(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb);

}  // namespace termplace
