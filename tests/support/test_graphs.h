// Graph builders shared by the reliability tests and the benchmark.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "model/graph_types.h"

namespace termplace::testing {

/// Undirected edge between two vertices numbered from 1.
using Edge = std::pair<std::uint16_t, std::uint16_t>;

/// Compressed adjacency form of n vertices and the given edges; each neighbour list sorted.
/// Every PArray entry is p and Targets marks the listed terminals.
kGraph MakeGraph(std::uint16_t n, const std::vector<Edge>& edges,
                 std::initializer_list<std::uint16_t> terminals = {}, double p = 0.5);

/// Same as MakeGraph with the terminals given as a vector.
kGraph MakeGraphT(std::uint16_t n, const std::vector<Edge>& edges,
                  const std::vector<std::uint16_t>& terminals, double p);

/// Path 1 - 2 - ... - n.
std::vector<Edge> PathEdges(std::uint16_t n);
/// Cycle 1 - 2 - ... - n - 1.
std::vector<Edge> CycleEdges(std::uint16_t n);
/// Grid of rows x cols, vertices numbered row by row from 1.
std::vector<Edge> GridEdges(std::uint16_t rows, std::uint16_t cols);
/// Every pair of vertices whose random points in the unit square lie within radius.
std::vector<Edge> UnitDiskEdges(std::uint16_t n, double radius, std::mt19937_64& rng);
/// Every pair of vertices joined independently with probability density.
std::vector<Edge> RandomEdges(std::uint16_t n, double density, std::mt19937_64& rng);

/// State vector of the layout in graph.Targets: terminals 1, others their PArray entry.
massiv2 StatesOf(const kGraph& graph);

}  // namespace termplace::testing
