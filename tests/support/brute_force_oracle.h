// Independent exact value of the measure by enumerating every present/absent assignment.
#pragma once

#include <cstdint>
#include <vector>

#include "model/graph_types.h"

namespace termplace::oracle {

/// Sum, over all assignments of the non-terminals whose state lies strictly between 0 and 1,
/// of the assignment's probability when the event holds: all terminals joined through present
/// vertices, with at least Numb present non-terminals in their piece. Non-terminals of state 1
/// are present, of state 0 absent; terminal states multiply the result. No terminal gives 0.
/// Meant for at most about 20 undecided vertices.
double Reliability(const kGraph& graph, const massiv2& S, std::uint16_t Numb);

/// 1 - Reliability, summed directly over the assignments in which the event fails (plus the
/// terminals' own failures) in long double, so that it keeps its relative precision however
/// close Reliability is to 1 (down to the smallest doubles).
double Unreliability(const kGraph& graph, const massiv2& S, std::uint16_t Numb);

/// Unreliability of the layout whose terminals are `terms` (1-based) on `graph`: terminals
/// present, every other vertex at its PArray probability. graph.Targets is not read.
double LayoutUnreliability(kGraph graph, const std::vector<std::uint16_t>& terms,
                           std::uint16_t Numb);

/// The same sum for every Numb at once, from one enumeration: entry k is the value for Numb k,
/// for k = 0 .. n (past the number of non-terminals every entry is 0).
std::vector<double> ReliabilityForEveryNumb(const kGraph& graph, const massiv2& S);

}  // namespace termplace::oracle
