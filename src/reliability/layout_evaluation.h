// Evaluating one terminal layout on the work graph.
#pragma once

#include <cstdint>

#include "model/graph_types.h"

namespace termplace {

/// Writes layout Mas into WorkGraph.Targets (entries 1..n) and returns its reliability:
/// terminals enter as present, every other vertex with its PArray probability.
/// Mas may be WorkGraph.Targets itself. A layout without terminals, or arrays whose lengths
/// disagree, evaluate to 0.
double WSN(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb);

}  // namespace termplace
