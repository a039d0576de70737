#include "reliability/reliability_context.h"

#include <algorithm>

namespace termplace {

bool ReliabilityContext::Bind(const kGraph& graph, std::uint16_t numb) {
  const std::size_t kaoLen = graph.KAO.size();
  if (kaoLen < 2 || kaoLen > 65535 || graph.Targets.size() != kaoLen) return false;
  const std::size_t n = kaoLen - 1;
  const std::size_t foLen = graph.FO.size();
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.KAO[v] < graph.KAO[v - 1]) return false;
  }
  if (graph.KAO[n] > foLen) return false;
  for (std::size_t i = graph.KAO[0]; i < graph.KAO[n]; ++i) {
    if (graph.FO[i] < 1 || graph.FO[i] > n) return false;
  }

  KAO = graph.KAO;
  FO = graph.FO;
  Targets = graph.Targets;
  VertexCount = static_cast<std::uint16_t>(n);
  Numb = numb;
  NonTermCount = 0;
  FirstTerminal = 0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.Targets[v] == 1) {
      if (FirstTerminal == 0) FirstTerminal = static_cast<std::uint16_t>(v);
    } else {
      ++NonTermCount;
    }
  }
  if (Marks.size() < n + 1) Marks.resize(n + 1, 0);
  if (Queue.size() < n + 1) Queue.resize(n + 1, 0);
  return true;
}

std::uint32_t ReliabilityContext::NextMarkStamp() {
  if (++stamp_ == 0) {
    // The stamp wrapped around: old marks could collide with new stamps, so clear them once.
    std::fill(Marks.begin(), Marks.end(), 0u);
    stamp_ = 1;
  }
  return stamp_;
}

}  // namespace termplace
