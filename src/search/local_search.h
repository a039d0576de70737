// Local improvement of a terminal layout by interchange moves: one terminal handed over to a
// vertex that is not one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/graph_types.h"
#include "model/layout_rules.h"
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
  /// Screened search only: layouts scored by the cheap estimate (a run memory may answer some).
  std::uint64_t screened = 0;
  /// Screened search only: the layout each descent ended on, with its score, in the order
  /// they ended (the one returned among them).
  std::vector<std::pair<massiv, LayoutScore>> ends;
};

/// Where a local search is, for a progress line: its phase ("compact starts", "spread
/// starts", "near moves", "far moves", "pair moves"), the descent (1-based) and its step, and
/// the layouts screened and scored so far.
struct LocalSearchProgress {
  std::string phase;
  int descent = 0;
  int descents = 0;
  int step = 0;
  std::uint64_t screened = 0;
  std::uint64_t scored = 0;
};

/// Told where a local search is before each of its batches.
using LocalSearchNote = std::function<void(const LocalSearchProgress&)>;

/// How a screened local search spends its scores.
struct ScreenRules {
  /// Moves (or starts) scored in full per batch: the best this many by the cheap estimate.
  std::size_t keep = 10;
  /// Grown starts taken of each kind (compact, spread), the best by the cheap estimate.
  std::size_t grownStarts = 6;
  /// Anchors whose grown layouts are screened: every vertex up to this many, else this many
  /// spread evenly over the numbers.
  std::size_t anchors = 100;
  /// Rounds of far moves from the final layout (each followed by a near descent).
  int farRounds = 2;
  /// Layouts of `others` (the search's best others, already scored) taken as starts too.
  std::size_t otherStarts = 3;
  /// Rounds of pair moves from the final layout (each followed by a near descent).
  int pairRounds = 2;
};

/// The moves of a layout, in the order they are tried. Near moves hand a terminal over to a
/// vertex next to some terminal; far moves to any other vertex. Both list terminals in
/// increasing order and, for each, the vertices in increasing order.
struct InterchangeMoves {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> near;  ///< (terminal, new vertex)
  std::vector<std::pair<std::uint16_t, std::uint16_t>> far;   ///< (terminal, new vertex)
};

/// The near and far moves of `layout` on the graph of KAO and FO; under `rules` only the
/// terminals that are not fixed move, and only to free sites. O(T * n + m).
InterchangeMoves ListInterchangeMoves(const massiv& KAO, const massiv& FO, const massiv& layout,
                                      const LayoutRules& rules = {});

/// The pair moves of `layout`: two of its terminals handed over together to the two ends of an
/// edge of the graph away from them (neither end a terminal, nor either of the two), the other
/// terminals staying. An optimum that holds two terminals side by side in one spot and the rest
/// in another is often reached by no single interchange through better layouts: each half-way
/// layout leaves one of the two alone. Pairs of terminals in increasing order, and for each the
/// edges (u < v) in increasing order, each once however often the lists name it.
/// O(T^2 * (n + m) + m log m).
std::vector<massiv> ListPairMoves(const massiv& KAO, const massiv& FO, const massiv& layout);

/// The compact layout of `terms` terminals grown from vertex `anchor`: the anchor, then again
/// and again the vertex next to the layout with the most neighbours in it (then the higher
/// degree, then the lower number); where the anchor's piece of the graph is too small, the
/// lowest free vertices. Terminals packed together around one spot are what the most reliable
/// layouts look like: the terminals must be joined, and every vertex between them may fail.
/// Under `rules` the layout starts from the fixed terminals and the anchor, and grows over
/// free sites only (an anchor that is no free site adds nothing). O(terms * (n + m)).
massiv CompactLayout(const massiv& KAO, const massiv& FO, std::uint16_t anchor, std::uint16_t terms,
                     const LayoutRules& rules = {});

/// The spread layout of `terms` terminals grown from vertex `anchor`: the anchor, then again and
/// again the vertex next to the layout that brings the most vertices not yet in or next to it
/// (then the lower number); where the anchor's piece of the graph is too small, the lowest free
/// vertices. A chain of terminals that reaches out touches more non-terminals than a packed
/// clump: where many working non-terminals must join the terminals (a large `Numb`), or where a
/// terminal, which always works, holds two parts of the graph together, the best layouts look
/// like this. Under `rules` as CompactLayout. O(terms * (n + m)).
massiv SpreadLayout(const massiv& KAO, const massiv& FO, std::uint16_t anchor, std::uint16_t terms,
                    const LayoutRules& rules = {});

/// Starts of a local improvement besides the search's best: this many of the best compact
/// layouts, and as many of the best spread layouts.
inline constexpr std::size_t kGrownStarts = 4;

/// Places the layout's terminals well over the whole graph, then refines them:
///  1. scores the compact and the spread layout of every anchor vertex as one batch (2n scores,
///     fewer distinct);
///  2. descends by near moves (ImproveByInterchange with nearOnly) from `layout` and from the
///     kGrownStarts best compact and kGrownStarts best spread layouts (each distinct layout
///     once, wherever it lies), and keeps the best result;
///  3. leaves plateaus: from the best neighbour of the layout reached (scored again, so a run
///     memory answers), a near descent again; taken while it ends on a better layout;
///  4. descends from there by near and far moves (ImproveByInterchange), so that the layout
///     returned is one that no single interchange improves.
/// A search breeds layouts around wherever its random first population fell; the anchors look
/// at every spot of the graph once, and several starts look into more than one basin. Starts
/// are not kept apart from each other: on the graphs measured the best basin was often next to
/// the search's best, and starts that meet in one basin cost little, their layouts answered by
/// the run memory. The far moves come last, from one layout: near moves find the packed layouts
/// that are usually best, and the far step finds the optima that hold a terminal apart.
/// Same contract as ImproveByInterchange; `requested` counts every layout asked for. Under
/// `rules` (which `layout` follows) every layout it scores follows them: the anchors are the
/// free sites, the moves those of ListInterchangeMoves.
/// Cost: 2n scores for the anchors, then 1 + 2 kGrownStarts near descents, one more near
/// neighbourhood and descent per plateau left, and at least one batch of the T * (n - T) far
/// moves.
LocalSearchResult ImproveLayout(const massiv& KAO, const massiv& FO, massiv& layout,
                                LayoutScore& score, const BatchScore& evaluate,
                                const std::function<bool()>& keepGoing,
                                const LayoutRules& rules = {});

/// The local improvement where scores are costly estimates: each batch of candidates is first
/// scored by `screen`, something far cheaper that orders layouts about as their scores do (a
/// certified lower bound on 1 - R, or a coarse estimate on common random numbers), and only the
/// rules.keep best of it are scored by `evaluate`, whose scores decide.
///  1. takes the first rules.otherStarts of `others` (scored layouts the caller knows, such as
///     the search's best other members; distinct, other than `layout`) as starts, and screens
///     the compact and the spread layout of rules.anchors anchors and scores the
///     rules.grownStarts best of each kind (distinct, other than those);
///  2. from `layout` and from each of those starts, a screened near descent: each step screens
///     every near move and moves to the best scored one that improves on the layout (by
///     MoreReliable), until none does;
///  3. from the best end, up to rules.farRounds rounds of far moves, screened the same way,
///     each that improves followed by a screened near descent;
///  4. then up to rules.pairRounds rounds of pair moves (ListPairMoves), screened the same way,
///     each that improves followed by a screened near descent.
/// `note` (may be empty) is told before every batch. Same contract as ImproveByInterchange;
/// `requested` counts the layouts scored, `screened` those screened. Deterministic in the
/// scores alone. Cost: 2 * min(n, anchors) screens and 2 * grownStarts scores, then per near
/// step T * (vertices next to a terminal) screens and `keep` scores, per far round T * (n - T)
/// screens and `keep` scores, per pair round T (T - 1) / 2 * m screens and `keep` scores.
LocalSearchResult ImproveLayoutScreened(
    const massiv& KAO, const massiv& FO, massiv& layout, LayoutScore& score,
    const BatchScore& evaluate, const BatchScore& screen, const std::function<bool()>& keepGoing,
    const ScreenRules& rules = {}, const LocalSearchNote& note = {},
    const std::vector<std::pair<massiv, LayoutScore>>& others = {});

/// Best-improvement descent over interchange moves, the near ones first: each step scores every
/// near move as one batch and makes the best that improves on the layout (MoreReliable; the
/// first listed among equals); when none does, it scores the far moves the same way, and ends
/// when none of those improves either, at a layout that no single interchange improves.
/// `layout` and `score` hold the best layout found and its score on return, also when stopped.
/// `keepGoing` is asked before each batch. Deterministic: the result depends on the scores
/// alone, never on how the batches are spread over threads or processes.
/// Cost per step: T * (number of vertices next to a terminal) scores, plus T * (n - T) for a
/// step that has to look at the far moves; each step improves the score, so the descent ends.
/// With `nearOnly`, the descent ends where no near move improves. Under `rules` the moves are
/// those of ListInterchangeMoves under them.
LocalSearchResult ImproveByInterchange(const massiv& KAO, const massiv& FO, massiv& layout,
                                       LayoutScore& score, const BatchScore& evaluate,
                                       const std::function<bool()>& keepGoing,
                                       bool nearOnly = false, const LayoutRules& rules = {});

}  // namespace termplace
