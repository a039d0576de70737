/*
 * Converts 1-based compressed neighbour lists into sorted 0-based ones, entering each edge at both
 * ends. PlainGraphFromLists validates the arrays, counts the distinct neighbours as listed, and
 * compares that count with the size of what SymmetricLists returns to detect one-way edges.
 */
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

  // Every vertex's own distinct neighbours, counted: the symmetric lists hold them all, and
  // more exactly when some edge is listed one way only.
  std::size_t own = 0;
  std::vector<std::size_t> mark(n + 1, 0);
  for (std::size_t v = 1; v <= n; ++v) {
    for (std::size_t i = KAO[v - 1]; i < KAO[v]; ++i) {
      const std::uint16_t x = FO[i];
      if (x < 1 || x > n) return fail("a neighbour list names a vertex that does not exist");
      // mark[x] holds the last vertex whose list named x, so repeats are found without clearing
      // the array between vertices; 0 means not named yet.
      if (x == v || mark[x] == v) continue;
      mark[x] = v;
      ++own;
    }
  }
  std::vector<std::uint32_t> number(n + 1);
  // The identity numbering keeps every vertex, and vertex v becomes list v - 1.
  for (std::size_t v = 0; v <= n; ++v) number[v] = static_cast<std::uint32_t>(v);
  const std::vector<std::vector<std::uint32_t>> lists = SymmetricLists(KAO, FO, number, n);
  out->start.assign(n + 1, 0);
  out->adj.clear();
  out->adj.reserve(own);
  for (std::size_t u = 0; u < n; ++u) {
    out->adj.insert(out->adj.end(), lists[u].begin(), lists[u].end());
    out->start[u + 1] = static_cast<std::uint32_t>(out->adj.size());
  }
  // If vertex 1 lists 2 but 2 lists nothing, own is 1 while adj holds 2 entries. *out is already
  // written when this check refuses.
  if (out->adj.size() != own) {
    return fail("some edge is listed one way only; the frontier engine needs both ways");
  }
  return true;
}

std::vector<std::vector<std::uint32_t>> SymmetricLists(const massiv& KAO, const massiv& FO,
                                                       std::span<const std::uint32_t> number,
                                                       std::size_t size) {
  std::vector<std::vector<std::uint32_t>> lists(size);
  const std::size_t n = KAO.empty() ? 0 : KAO.size() - 1;
  for (std::size_t v = 1; v <= n; ++v) {
    const std::uint32_t a = number[v];
    if (a == 0) continue;
    // The test against FO.size() matters for callers that pass unchecked offsets.
    for (std::size_t i = KAO[v - 1]; i < KAO[v] && i < FO.size(); ++i) {
      const std::uint32_t x = FO[i];
      if (x == 0 || x > n || x == v || number[x] == 0) continue;
      lists[a - 1].push_back(number[x] - 1);
      lists[number[x] - 1].push_back(a - 1);
    }
  }
  // An edge listed both ways was entered twice at each end. Sorting comes first because
  // std::unique removes only adjacent repeats.
  for (std::vector<std::uint32_t>& list : lists) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return lists;
}

}  // namespace termplace
