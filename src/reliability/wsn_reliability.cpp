#include "reliability/wsn_reliability.h"

#include "reliability/factoring/factoring.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {

double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  return WSNReliabilityPair(graph, S, Numb).reliability;
}

MeasurePair WSNReliabilityPair(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  // One prepared graph and one engine per thread: their buffers keep their capacity from one
  // evaluation to the next.
  thread_local PreparedGraph prepared;
  thread_local FactoringEngine engine;
  if (!PreparedGraph::Build(graph, S, &prepared, nullptr)) return MeasurePair{};
  return engine.EvaluatePair(prepared, Numb);
}

}  // namespace termplace
