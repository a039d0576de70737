/*
 * Points the context at one graph, leaving its step limits untouched.
 */
#include "reliability/factoring/factoring_context.h"

namespace termplace {

void FactoringContext::Bind(const PreparedGraph& graph, std::uint16_t numb) {
  graph_ = &graph;
  Numb = numb;
  // Discards earlier corrections, so callers adjust the count after binding.
  NonTermCount = static_cast<std::uint16_t>(graph.VertexCount() - graph.TerminalCount());
  Search.Reserve(graph.VertexCount());
}

}  // namespace termplace
