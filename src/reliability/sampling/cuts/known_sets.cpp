/*
 * Keeps vertex lists under a summed hash and compares the full lists whenever hashes agree.
 */
#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

// The unsigned sum wraps and ignores order, but Contains compares element by element, so lists
// must be sorted alike.
std::uint64_t SetHash(const std::vector<std::uint32_t>& vertices) {
  std::uint64_t hash = 0;
  for (std::uint32_t v : vertices) hash += VertexWord(v);
  return hash;
}

bool KnownSets::Contains(const std::vector<std::uint32_t>& vertices, std::uint64_t hash) const {
  const auto [begin, end] = sets_.equal_range(hash);
  for (auto it = begin; it != end; ++it) {
    if (it->second == vertices) return true;
  }
  return false;
}

bool KnownSets::Insert(const std::vector<std::uint32_t>& vertices, std::uint64_t hash) {
  if (Contains(vertices, hash)) return false;
  sets_.emplace(hash, vertices);
  return true;
}

}  // namespace termplace
