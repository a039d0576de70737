// Graphs the picture tests draw: grids, unit-disk networks, pieces and lone vertices.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/graph_types.h"

namespace termplace::testing {

/// A graph in compressed adjacency form with its vertex count.
struct TestGraph {
  massiv KAO;
  massiv FO;
  std::size_t n = 0;
};

/// The graph on vertices 1..n with these undirected edges, each listed from both ends.
TestGraph FromEdges(int n, const std::vector<std::pair<int, int>>& edges);

/// A rows x cols grid numbered row by row from 1.
TestGraph Grid(int rows, int cols);

/// n points drawn uniformly in the unit square (fixed seed), joined when at most `radius` apart.
TestGraph UnitDisk(int n, double radius, std::uint32_t seed);

/// A terminal layout of n + 1 entries with the given terminals.
massiv LayoutOf(std::size_t n, const std::vector<int>& terminals);

}  // namespace termplace::testing
