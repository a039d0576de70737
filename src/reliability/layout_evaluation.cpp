#include "reliability/layout_evaluation.h"

#include "reliability/wsn_reliability.h"

namespace termplace {

double WSN(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb) {
  return WSNPair(WorkGraph, Mas, Numb).reliability;
}

MeasurePair WSNPair(kGraph& WorkGraph, const massiv& Mas, std::uint16_t Numb) {
  const std::size_t len = Mas.size();
  if (len < 2 || WorkGraph.KAO.size() != len || WorkGraph.PArray.size() != len - 1 ||
      WorkGraph.Targets.size() != len) {
    return MeasurePair{};
  }
  // The state vector is reused between calls on one thread: the GA evaluates thousands of layouts.
  thread_local massiv2 S;
  S.assign(len + 1, 0.0);
  for (std::size_t v = 1; v < len; ++v) {
    WorkGraph.Targets[v] = Mas[v];  // a no-op when Mas is WorkGraph.Targets itself
    S[v] = Mas[v] == 1 ? 1.0 : WorkGraph.PArray[v - 1];
  }
  return WSNReliabilityPair(WorkGraph, S, Numb);
}

}  // namespace termplace
