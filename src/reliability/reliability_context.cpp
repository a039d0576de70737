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
  OutsidePositive = 0;
  terminals_ = 0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.Targets[v] == 1) {
      if (FirstTerminal == 0) FirstTerminal = static_cast<std::uint16_t>(v);
      ++terminals_;
    } else {
      ++NonTermCount;
    }
  }
  if (Marks.size() < n + 1) Marks.resize(n + 1, 0);
  if (Queue.size() < n + 1) Queue.resize(n + 1, 0);
  if (Queue2.size() < n + 1) Queue2.resize(n + 1, 0);
  BuildReverseLists();
  return true;
}

void ReliabilityContext::BuildReverseLists() {
  const std::size_t n = VertexCount;
  const std::uint32_t first = KAO[0];
  const std::uint32_t end = KAO[n];
  InStart.assign(n + 2, 0);
  for (std::uint32_t i = first; i < end; ++i) ++InStart[FO[i] + 1u];
  for (std::size_t v = 1; v <= n + 1; ++v) InStart[v] += InStart[v - 1];
  InList.resize(end - first);
  // Fill the reverse lists, one write cursor per vertex.
  std::vector<std::uint32_t>& cursor = Cursor;
  cursor.assign(InStart.begin(), InStart.end());
  for (std::uint32_t u = 1; u <= n; ++u) {
    for (std::uint32_t i = KAO[u - 1]; i < KAO[u]; ++i) {
      InList[cursor[FO[i]]++] = static_cast<std::uint16_t>(u);
    }
  }
  // Every list equals its reverse list as a multiset exactly when each edge is listed both ways.
  // Count the forward entries up, the reverse entries down, and look for a leftover.
  Symmetric = true;
  std::fill(cursor.begin(), cursor.end(), 0u);
  for (std::uint32_t u = 1; u <= n && Symmetric; ++u) {
    for (std::uint32_t i = KAO[u - 1]; i < KAO[u]; ++i) ++cursor[FO[i]];
    for (std::uint32_t i = InStart[u]; i < InStart[u + 1]; ++i) --cursor[InList[i]];
    for (std::uint32_t i = KAO[u - 1]; i < KAO[u]; ++i) {
      if (cursor[FO[i]] != 0) Symmetric = false;
      cursor[FO[i]] = 0;
    }
    for (std::uint32_t i = InStart[u]; i < InStart[u + 1]; ++i) {
      if (cursor[InList[i]] != 0) Symmetric = false;
      cursor[InList[i]] = 0;
    }
  }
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
