// Certain lower bounds on 1 - R from the likeliest pieces a terminal can be left in.
//
// Glossary:
// - piece of t: the vertices reached from terminal t through present vertices (edges taken
//   either way, so the piece holds every vertex the lists could reach from t).
// - region: a connected set R of vertices holding a terminal t; its border B(R) the vertices
//   next to R outside it. The piece of t is R exactly when every vertex of R is present and
//   every vertex of B(R) absent, with probability P(R) = prod over R of p_v times prod over B(R)
//   of (1 - p_v) (terminals and certain vertices count 1 inside and may not lie on a border).
// - failing region: one that misses a terminal or holds fewer than Numb non-terminals: when it
//   is t's piece the event fails.
// Distinct regions of one terminal are pieces of it in disjoint events, so the P(R) of any of
// its failing regions add up to a certain lower bound on 1 - R: no overlap to discount, unlike
// the sets of absent vertices a cut search lists, whose events nest and cross. On dense networks
// 1 - R is the sum of many regions of like probability (a terminal's neighbourhood, then each
// way of taking one of its neighbours in with a border one vertex longer), which is why a bound
// from the likeliest cut alone can lie a hundred times below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace termplace {

/// The likeliest failing regions of a network's layouts, summed (see the glossary above).
/// Built once per network and then read by any number of threads, each with its own Scratch.
class PieceRegions {
 public:
  /// `adjacent[v]` lists v's distinct neighbours, either way (0-based); `presence[v]` is p_v
  /// (1: always present, 0: never).
  PieceRegions(std::vector<std::vector<std::uint32_t>> adjacent, std::vector<double> presence);

  /// One thread's working memory.
  struct Scratch {
    std::vector<std::uint32_t> marks;       ///< a grown region's members and border, by stamp
    std::vector<std::uint32_t> childMarks;  ///< a child's new members and border, by stamp
    std::uint32_t stamp = 0;                ///< the last stamp handed out (both arrays)
    std::vector<std::uint32_t> terminal;    ///< 1 + the terminal's place in the terms, else 0
    std::vector<std::uint64_t> seen;        ///< open-addressing set of region keys (0: empty)
    std::size_t seenCount = 0;
    struct Region {
      std::vector<std::uint32_t> members;  ///< increasing
      std::vector<std::uint32_t> border;   ///< increasing
      std::uint64_t key = 0;               ///< xor of the members' keys
      double logP = 0;                     ///< ln P(R)
      std::uint32_t terminals = 0;
      std::uint32_t others = 0;  ///< non-terminals of R
    };
    std::vector<Region> grown;  ///< regions grown so far (the parents of the queued ones)
    struct Queued {
      double logP;
      std::uint32_t parent;  ///< index in `grown`
      std::uint32_t vertex;  ///< the border vertex taken in
    };
    std::vector<Queued> queue;         ///< max-heap on logP
    std::vector<std::uint32_t> added;  ///< a child's new members
  };

  /// Fresh working memory. O(n).
  Scratch NewScratch() const;

  /// A certain lower bound on 1 - R given present terminals: the largest over `terms`
  /// (distinct, 0-based) of the sum of P(R) over the failing regions found for that terminal.
  /// Regions are grown from each terminal likeliest first: a region taken from the queue (at
  /// most `budget` per terminal) queues each region it makes by taking in one border vertex
  /// (and then every certain vertex next to it), each distinct region once. Regions holding a
  /// terminal earlier in `terms` are left to that terminal (its sum holds them). Regions that
  /// hold every terminal and Numb non-terminals are not failing, nor is anything grown from
  /// them. Cost O(budget * b * (d + log(budget * b))) per terminal for borders of b vertices
  /// and degree d, plus O(budget * (r + b) log(r + b)) to lay out the regions taken.
  double Sum(std::span<const std::uint32_t> terms, std::uint32_t numb, std::size_t budget,
             Scratch& s) const;

  /// Vertices of the network.
  std::size_t size() const { return adjacent_.size(); }

 private:
  std::uint32_t NextStamp(Scratch& s) const;
  // Adds `key` to the seen set; false when it was there already.
  static bool Insert(Scratch& s, std::uint64_t key);

  std::vector<std::vector<std::uint32_t>> adjacent_;
  std::vector<double> logPresent_;     // ln p_v; -inf when never present
  std::vector<double> logAbsent_;      // ln (1 - p_v); -inf when always present
  std::vector<std::uint8_t> certain_;  // always present
  std::vector<std::uint64_t> keys_;    // a random key per vertex
};

}  // namespace termplace
