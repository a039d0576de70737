// Local improvement of a terminal layout by interchange moves: one terminal handed over to a
// vertex that is not one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/graph_types.h"
#include "model/layout_score.h"

namespace termplace {

/// Scores a batch of layouts (n + 1 entries each) into (*scores)[i], in any order and on any
/// threads. False when the run was stopped or refused before every layout was scored; the
/// scores are then not to be used.
using BatchScore =
    std::function<bool(const std::vector<massiv>& layouts, std::vector<LayoutScore>* scores)>;

/// What one local improvement did.
struct LocalSearchResult {
  LayoutScore start;            ///< score of the layout it started from
  LayoutScore best;             ///< score of the layout it ended with
  int moves = 0;                ///< improving moves made
  std::uint64_t requested = 0;  ///< layouts it asked to have scored (a run memory may answer some)
  bool stopped = false;         ///< ended by `keepGoing` or by a batch that was not finished
};

/// The moves of a layout, in the order they are tried. Near moves hand a terminal over to a
/// vertex next to some terminal; far moves to any other vertex. Both list terminals in
/// increasing order and, for each, the vertices in increasing order.
struct InterchangeMoves {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> near;  ///< (terminal, new vertex)
  std::vector<std::pair<std::uint16_t, std::uint16_t>> far;   ///< (terminal, new vertex)
};

/// The near and far moves of `layout` on the graph of KAO and FO. O(T * n + m).
InterchangeMoves ListInterchangeMoves(const massiv& KAO, const massiv& FO, const massiv& layout);

/// Best-improvement descent over interchange moves, the near ones first: each step scores every
/// near move as one batch and makes the best that improves on the layout (MoreReliable; the
/// first listed among equals); when none does, it scores the far moves the same way, and ends
/// when none of those improves either, at a layout that no single interchange improves.
/// `layout` and `score` hold the best layout found and its score on return, also when stopped.
/// `keepGoing` is asked before each batch. Deterministic: the result depends on the scores
/// alone, never on how the batches are spread over threads or processes.
/// Cost per step: T * (number of vertices next to a terminal) scores, plus T * (n - T) for a
/// step that has to look at the far moves; each step improves the score, so the descent ends.
LocalSearchResult ImproveByInterchange(const massiv& KAO, const massiv& FO, massiv& layout,
                                       LayoutScore& score, const BatchScore& evaluate,
                                       const std::function<bool()>& keepGoing);

}  // namespace termplace
