/*
 * Turns a terminal layout into a state vector and evaluates the work graph on it, after copying
 * the layout into the graph's targets so that both agree.
 */
#include "reliability/layout_evaluation.h"

#include "reliability/network/network.h"
#include "reliability/wsn_reliability.h"

namespace termplace {

double WSN(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb) {
  return WSNPair(WorkGraph, Mas, Numb).reliability;
}

MeasurePair WSNPair(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb) {
  const std::size_t len = Mas.size();
  // Checked before anything is written, so mismatched lengths leave Targets unchanged.
  if (len < 2 || WorkGraph.KAO.size() != len || WorkGraph.PArray.size() != len - 1 ||
      WorkGraph.Targets.size() != len) {
    return MeasurePair{};
  }
  massiv2 S;
  LayoutStateVector(WorkGraph.PArray, Mas, &S, nullptr);
  // A no-op when Mas is WorkGraph.Targets itself.
  for (std::size_t v = 1; v < len; ++v) WorkGraph.Targets[v] = Mas[v];
  return WSNReliabilityPair(WorkGraph, S, Numb);
}

}  // namespace termplace
