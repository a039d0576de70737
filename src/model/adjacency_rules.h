// The rules every graph in compressed adjacency form obeys before anything walks it, shared by
// the file loader (which adds the file form's stricter rules and explains each break) and the
// evaluation (which checks them once per prepared graph).
#pragma once

#include <cstddef>

#include "model/graph_types.h"

namespace termplace {

/// Most entries a KAO or FO list may hold: lengths and vertex numbers are 16-bit values, so a
/// graph has at most kAdjacencyListLimit - 1 vertices.
inline constexpr std::size_t kAdjacencyListLimit = 65535;

/// True when KAO describes 1 to kAdjacencyListLimit - 1 vertices.
inline bool VertexCountInRange(const massiv& KAO) {
  return KAO.size() >= 2 && KAO.size() <= kAdjacencyListLimit;
}

/// The first v in 1..n with KAO[v] < KAO[v - 1], or 0 when the offsets never decrease. O(n).
std::size_t FirstDecreasingOffset(const massiv& KAO);

/// Looks for a listed entry of FO (in the lists of vertices 1..n, FO[KAO[v-1]] .. FO[KAO[v]-1])
/// that names no vertex of 1..n: true with its index in FO and the vertex whose list holds it.
/// The offsets must never decrease and KAO[n] must not pass the end of FO. O(n + m).
bool FindStrayNeighbour(const massiv& KAO, const massiv& FO, std::size_t* index,
                        std::size_t* owner);

}  // namespace termplace
