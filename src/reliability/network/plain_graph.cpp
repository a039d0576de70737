#include "reliability/network/plain_graph.h"

#include <algorithm>

namespace termplace {

bool PlainGraphFromLists(const massiv& KAO, const massiv& FO, PlainGraph* out, std::string* err) {
  const std::size_t kaoLen = KAO.size();
  auto fail = [&](const char* reason) {
    if (err) *err = reason;
    return false;
  };
  if (kaoLen < 2) return fail("the graph has no vertex");
  const std::size_t n = kaoLen - 1;
  for (std::size_t v = 1; v <= n; ++v) {
    if (KAO[v] < KAO[v - 1]) return fail("the neighbour offsets decrease");
  }
  if (KAO[n] > FO.size()) return fail("the neighbour offsets run past the neighbour lists");

  out->start.assign(n + 1, 0);
  out->adj.clear();
  std::vector<std::uint32_t> list;
  for (std::size_t v = 1; v <= n; ++v) {
    list.clear();
    for (std::size_t i = KAO[v - 1]; i < KAO[v]; ++i) {
      const std::uint16_t x = FO[i];
      if (x < 1 || x > n) return fail("a neighbour list names a vertex that does not exist");
      if (x != v) list.push_back(x - 1u);
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    out->adj.insert(out->adj.end(), list.begin(), list.end());
    out->start[v] = static_cast<std::uint32_t>(out->adj.size());
  }
  for (std::uint32_t u = 0; u < n; ++u) {
    for (std::uint32_t w : out->neighbours(u)) {
      auto back = out->neighbours(w);
      if (!std::binary_search(back.begin(), back.end(), u)) {
        return fail("some edge is listed one way only; the frontier engine needs both ways");
      }
    }
  }
  return true;
}

}  // namespace termplace
