// Random evaluation instances for the differential tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/graph_types.h"

namespace termplace::testing {

/// One evaluation: a graph with its layout, a state vector and Numb.
struct Instance {
  std::string family;
  kGraph graph;
  massiv2 states;
  std::uint16_t numb = 1;
};

/// How the non-terminal states of an instance are drawn.
enum class StateMix {
  Uniform,      // every non-terminal the same p, 0 < p < 1
  PerVertex,    // each non-terminal its own p, 0 < p < 1
  WithCertain,  // some non-terminals exactly 0 or exactly 1, the others strictly between
  AllCertain,   // every non-terminal exactly 1 (a run with presence probability 1)
};

/// Instances over paths, cycles, grids, unit-disk and random graphs of at most maxVertices
/// vertices, with 1 to 4 terminals and Numb from 1 to a little past the non-terminal count.
std::vector<Instance> RandomInstances(std::size_t count, std::uint16_t maxVertices, StateMix mix,
                                      std::uint64_t seed);

/// Graphs of minVertices..maxVertices vertices whose factoring stays small: paths and cycles with
/// terminal 1 and one or two more, and small random graphs on scattered vertex numbers among
/// vertices that stand alone. Numb 1 to 5, every non-terminal its own p.
std::vector<Instance> SparseInstances(std::size_t count, std::uint16_t minVertices,
                                      std::uint16_t maxVertices, std::uint64_t seed);

/// Instances whose terminals' piece spans minVertices..maxVertices vertices but whose factoring
/// stays small: long paths (terminal 1 and one more anywhere), long cycles (terminal 1 and one
/// near it) and grids with two adjacent terminals and Numb of at most 3. Every non-terminal its
/// own p.
std::vector<Instance> LargePieceInstances(std::size_t count, std::uint16_t minVertices,
                                          std::uint16_t maxVertices, std::uint64_t seed);

/// Lists about `fraction` of the edges a second time (both ways) and gives about `fraction` of
/// the vertices a loop to themselves: still listed both ways, but with repeated entries.
void AddRepeatedEntries(kGraph& graph, double fraction, std::mt19937_64& rng);

/// Removes about `fraction` of the neighbour entries, so that some edges are listed one way only.
void DropListEntries(kGraph& graph, double fraction, std::mt19937_64& rng);

}  // namespace termplace::testing
