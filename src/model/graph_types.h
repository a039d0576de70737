// The array types and graph records shared by every subsystem.
#pragma once

#include <cstdint>
#include <vector>

namespace termplace {

/// Dynamic array of 16-bit unsigned integers: adjacency arrays, layouts, index lists.
using massiv = std::vector<std::uint16_t>;

/// Dynamic array of doubles: probabilities, reliabilities, state vectors.
using massiv2 = std::vector<double>;

/// A graph as loaded from its file, in compressed adjacency form.
///
/// Vertices are numbered 1..n with n = KAO.size() - 1. The neighbours of vertex v are
/// FO[KAO[v-1]] .. FO[KAO[v]-1]; PArray[v-1] is the presence probability of vertex v.
struct Graph {
  massiv KAO;
  massiv FO;
  massiv2 PArray;
  bool operator==(const Graph&) const = default;
};

/// The graph under evaluation: a Graph plus the terminal layout being evaluated.
///
/// Targets has n + 1 entries; Targets[v] == 1 makes vertex v a terminal, entry 0 is unused.
struct kGraph {
  massiv KAO;
  massiv FO;
  massiv2 PArray;
  massiv Targets;
  bool operator==(const kGraph&) const = default;
};

/// Number of vertices of a graph in compressed adjacency form (0 for an empty KAO).
inline std::size_t VertexCountOf(const massiv& KAO) { return KAO.empty() ? 0 : KAO.size() - 1; }

}  // namespace termplace
