// Factoring for state vectors with certain non-terminals (state exactly 0 or exactly 1).
//
// Here a present non-terminal may lie anywhere, so counting decided pivots no longer tells how
// many present non-terminals the terminals' piece holds. Each level instead searches: the
// first terminal's present piece (terminals and non-terminals in it, and its lowest undecided
// neighbour), and the possible piece (can the terminals still be joined, how many non-terminals
// could still join). The event holds for sure when the present piece has every terminal and
// Numb non-terminals; it fails for sure when the possible piece misses a terminal or
// has fewer than Numb non-terminals; otherwise the lowest undecided neighbour of the present
// piece is decided both ways. Runs on the explicit frame stack, like the main factoring.
#include "reliability/factoring/certain_states.h"

#include <cstdint>

#include "reliability/network/event_holds.h"

namespace termplace {
namespace {

struct PieceCounts {
  std::uint32_t terminals = 0;
  std::uint32_t nonTerminals = 0;
  std::uint16_t lowestUndecidedNeighbour = 0;
};

// The first terminal's present piece (presentOnly) or possible piece: its terminals and other
// vertices, and for the present piece the lowest undecided vertex at its border.
PieceCounts SearchPiece(FactoringContext& ctx, const double* w, bool presentOnly) {
  PieceCounts counts;
  std::uint16_t lowest = 0;
  const auto pass = [w, presentOnly](std::uint16_t x) {
    return presentOnly ? w[x] == 1.0 : w[x] > 0.0;
  };
  const auto refused = [w, presentOnly, &lowest](std::uint16_t x) {
    if (presentOnly && w[x] > 0.0 && w[x] < 1.0 && (lowest == 0 || x < lowest)) lowest = x;
  };
  const Reached reached = SearchFromFirstTerminal(ctx.Graph(), ctx.Search, pass, refused, false);
  counts.terminals = reached.terminals;
  counts.nonTerminals = reached.vertices - reached.terminals;
  counts.lowestUndecidedNeighbour = lowest;
  return counts;
}

}  // namespace

MeasurePair FactorWithCertainStates(FactoringContext& ctx, massiv2& W) {
  if (ctx.FirstTerminal() == 0) return MeasurePair{};
  double* w = W.data();
  const std::uint32_t terminals = ctx.TerminalCount();
  const std::uint32_t numb = ctx.Numb;
  auto& frames = ctx.Frames;
  frames.clear();
  frames.push_back(FactoringFrame{});
  double ret = 0.0;
  double retQ = 1.0;  // the complement of ret, summed on its own
  while (!frames.empty()) {
    FactoringFrame& f = frames.back();
    if (f.Stage == FrameStage::Start) {
      if (ctx.StepsLeft == 0 && !ctx.MoreSteps()) {
        return MeasurePair{};
      }
      --ctx.StepsLeft;
      const PieceCounts present = SearchPiece(ctx, w, true);
      double decided = -1.0;
      if (EventHolds(present.terminals, terminals, present.nonTerminals, numb)) {
        decided = 1.0;
      } else {
        const PieceCounts possible = SearchPiece(ctx, w, false);
        if (possible.terminals < terminals || possible.nonTerminals < numb ||
            present.lowestUndecidedNeighbour == 0) {
          decided = 0.0;
        }
      }
      if (decided >= 0.0) {
        ret = decided;
        retQ = 1.0 - decided;
        frames.pop_back();
        continue;
      }
      f.Pivot = present.lowestUndecidedNeighbour;
      f.P = w[f.Pivot];
      w[f.Pivot] = 1.0;
      f.Stage = FrameStage::AfterWorks;
      frames.push_back(FactoringFrame{});
    } else if (f.Stage == FrameStage::AfterWorks) {
      f.R1 = f.P * ret;
      f.Q1 = f.P * retQ;
      w[f.Pivot] = 0.0;
      f.Stage = FrameStage::AfterFails;
      frames.push_back(FactoringFrame{});
    } else {
      ret = f.R1 + (1.0 - f.P) * ret;
      retQ = f.Q1 + (1.0 - f.P) * retQ;
      w[f.Pivot] = f.P;
      frames.pop_back();
    }
  }
  return MeasurePair{ret, retQ};
}

}  // namespace termplace
