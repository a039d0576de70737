// Vertex sets told apart by their content, found quickly through a summed hash.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "reliability/network/sample_stream.h"

namespace termplace {

/// Hash word of vertex v; a set's hash is the sum of its members' words, so it follows additions
/// and removals in O(1).
inline std::uint64_t VertexWord(std::uint32_t v) { return MixBits(v + 0x5bd1e995ULL); }

/// Hash of a set of vertices: the sum of its members' words. O(|vertices|).
std::uint64_t SetHash(const std::vector<std::uint32_t>& vertices);

/// Vertex sets (each increasing) seen so far, told apart by their content: the hash only finds
/// the sets to compare with, so two distinct sets whose hashes collide are both kept.
class KnownSets {
 public:
  /// True when `vertices` is known. O(|vertices|) expected, plus one comparison per set of the
  /// same hash.
  bool Contains(const std::vector<std::uint32_t>& vertices) const {
    return Contains(vertices, SetHash(vertices));
  }
  /// Contains with `hash`, the SetHash of `vertices` as the caller keeps it step by step.
  bool Contains(const std::vector<std::uint32_t>& vertices, std::uint64_t hash) const;
  /// Remembers `vertices`; false when they were known already. Cost that of Contains plus a copy.
  bool Insert(const std::vector<std::uint32_t>& vertices) {
    return Insert(vertices, SetHash(vertices));
  }
  /// Insert with `hash`, the SetHash of `vertices` as the caller keeps it step by step.
  bool Insert(const std::vector<std::uint32_t>& vertices, std::uint64_t hash);

 private:
  std::unordered_multimap<std::uint64_t, std::vector<std::uint32_t>> sets_;
};

}  // namespace termplace
