/*
 * The entry points all funnel into the one that takes scratch buffers: it prepares the graph
 * there, then hands the prepared form to the factoring engine.
 */
#include "reliability/wsn_reliability.h"

#include "reliability/factoring/factoring.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {

double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  return WSNReliabilityPair(graph, S, Numb).reliability;
}

MeasurePair WSNReliabilityPair(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  FactoringScratch scratch;
  return WSNReliabilityPair(scratch, graph, S, Numb);
}

MeasurePair WSNReliabilityPair(FactoringScratch& scratch, const kGraph& graph, massiv2& S,
                               std::uint16_t Numb) {
  // Build fills scratch.prepared, which EvaluatePair reads, so a refused input must return first.
  if (!PreparedGraph::Build(graph, S, &scratch.prepared, nullptr)) return MeasurePair{};
  return scratch.engine.EvaluatePair(scratch.prepared, Numb);
}

}  // namespace termplace
