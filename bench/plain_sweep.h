// A plain frontier sweep of the threshold reliability, kept as the yardstick the frontier engine
// is measured against: written straight from the measure, with none of the engine's devices.
//
// The vertices are swept in a greedy order. A state gives each frontier vertex a code: 0 not in
// the terminals' piece (absent, or of no further concern), 1 not in the piece and with no piece
// neighbour yet (present or absent, weight 1 until a piece neighbour comes: then it must be
// absent), 2.. the piece's blocks, joined through swept vertices. Each state keeps, in long
// double, the probability of every count of piece non-terminals from 0 to Numb (counts above
// Numb held at Numb), in a hash map keyed by the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reliability/network/plain_graph.h"

namespace termplace::yardstick {

/// A greedy order of a connected graph: from every start vertex, each step sweeps the candidate
/// that grows the frontier least (ties: more swept neighbours); the narrowest of these orders
/// wins, then the one whose frontiers sum smallest as powers of two; the vertex numbering
/// instead when it is no wider (graphs drawn row by row come numbered in a good sweep).
/// O(n^2 * d^2).
std::vector<std::uint32_t> GreedyOrder(const PlainGraph& g);

/// What a plain sweep gave.
struct PlainSweepResult {
  long double reliability = 0;
  int width = 0;                    ///< largest frontier
  std::vector<std::size_t> states;  ///< states after each step
  std::size_t peakStates = 0;       ///< most states in one layer
  bool complete = true;             ///< false: a layer passed maxStates and the sweep stopped
};

/// The measure for the connected graph g swept in `order`: terminal[v] != 0 makes v a terminal
/// (always present), p[v] is the presence probability of every other vertex; numb >= 1.
/// Gives up (complete false) when a layer holds more than maxStates states.
/// Time O(n * S * (w + Numb)) with S states per layer and width w, as hash-map work.
PlainSweepResult PlainSweep(const PlainGraph& g, std::span<const std::uint32_t> order,
                            std::span<const std::uint8_t> terminal, std::span<const double> p,
                            unsigned numb, std::size_t maxStates = 4000000);

}  // namespace termplace::yardstick
