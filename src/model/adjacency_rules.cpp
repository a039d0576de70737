/*
 * Linear scans that stop at the first break; the offsets must pass the first scan before the
 * second uses them to index FO.
 */
#include "model/adjacency_rules.h"

namespace termplace {

std::size_t FirstDecreasingOffset(const massiv& KAO) {
  for (std::size_t v = 1; v < KAO.size(); ++v) {
    if (KAO[v] < KAO[v - 1]) return v;
  }
  // 0 is never a found position, as v starts at 1.
  return 0;
}

bool FindStrayNeighbour(const massiv& KAO, const massiv& FO, std::size_t* index,
                        std::size_t* owner) {
  const std::size_t n = VertexCountOf(KAO);
  for (std::size_t v = 1; v <= n; ++v) {
    for (std::size_t i = KAO[v - 1]; i < KAO[v]; ++i) {
      if (FO[i] < 1 || FO[i] > n) {
        *index = i;
        *owner = v;
        return true;
      }
    }
  }
  return false;
}

}  // namespace termplace
