// Factoring for state vectors with certain non-terminals (state exactly 0 or exactly 1).
//
// Here a present non-terminal may lie anywhere, so counting decided pivots no longer tells how
// many present non-terminals the terminals' piece holds. Each level instead searches: the
// first terminal's present piece (terminals and non-terminals in it, and its lowest undecided
// neighbour), and the piece of vertices of state > 0 (can the terminals still be joined, how many
// non-terminals could still join). The event holds for sure when the present piece has every
// terminal and Numb non-terminals; it fails for sure when the larger piece misses a terminal or
// has fewer than Numb non-terminals; otherwise the lowest undecided neighbour of the present
// piece is decided both ways. Runs on the explicit frame stack, like the main factoring.
#include <cstdint>

#include "reliability/reliability_context.h"

namespace termplace {
namespace {

struct PieceCounts {
  std::uint32_t terminals = 0;
  std::uint32_t nonTerminals = 0;
  std::uint16_t lowestUndecidedNeighbour = 0;
};

// Breadth-first search from the first terminal through vertices passing `accept` (state 1, or
// state > 0); counts terminals and other vertices reached, and notes the lowest undecided vertex
// met at the border when searching through present vertices.
PieceCounts SearchPiece(ReliabilityContext& ctx, const double* w, bool presentOnly) {
  PieceCounts counts;
  const std::uint16_t start = ctx.FirstTerminal;
  const std::uint32_t stamp = ctx.NextMarkStamp();
  std::uint32_t* marks = ctx.Marks.data();
  std::uint16_t* queue = ctx.Queue.data();
  marks[start] = stamp;
  queue[0] = start;
  std::size_t head = 0;
  std::size_t tail = 1;
  counts.terminals = 1;
  while (head < tail) {
    const std::uint16_t u = queue[head++];
    for (std::uint32_t i = ctx.KAO[u - 1]; i < ctx.KAO[u]; ++i) {
      const std::uint16_t x = ctx.FO[i];
      if (marks[x] == stamp) continue;
      const double s = w[x];
      const bool undecided = s > 0.0 && s < 1.0;
      if (presentOnly && undecided) {
        if (counts.lowestUndecidedNeighbour == 0 || x < counts.lowestUndecidedNeighbour) {
          counts.lowestUndecidedNeighbour = x;
        }
        continue;
      }
      if (presentOnly ? s != 1.0 : !(s > 0.0)) continue;
      marks[x] = stamp;
      queue[tail++] = x;
      if (ctx.Targets[x] == 1) {
        ++counts.terminals;
      } else {
        ++counts.nonTerminals;
      }
    }
  }
  return counts;
}

constexpr std::uint8_t kStart = 0;
constexpr std::uint8_t kAfterWorks = 1;
constexpr std::uint8_t kAfterFails = 2;

}  // namespace

double FactorWithCertainStates(ReliabilityContext& ctx, massiv2& W) {
  if (ctx.FirstTerminal == 0) return 0.0;
  double* w = W.data();
  const std::uint32_t terminals = ctx.TerminalCount();
  const std::uint32_t numb = ctx.Numb;
  auto& frames = ctx.Frames;
  frames.clear();
  frames.push_back(FactoringFrame{});
  double ret = 0.0;
  while (!frames.empty()) {
    FactoringFrame& f = frames.back();
    if (f.Stage == kStart) {
      const PieceCounts present = SearchPiece(ctx, w, true);
      double decided = -1.0;
      if (present.terminals == terminals && present.nonTerminals >= numb) {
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
        frames.pop_back();
        continue;
      }
      f.Pivot = present.lowestUndecidedNeighbour;
      f.P = w[f.Pivot];
      w[f.Pivot] = 1.0;
      f.Stage = kAfterWorks;
      frames.push_back(FactoringFrame{});
    } else if (f.Stage == kAfterWorks) {
      f.R1 = f.P * ret;
      w[f.Pivot] = 0.0;
      f.Stage = kAfterFails;
      frames.push_back(FactoringFrame{});
    } else {
      ret = f.R1 + (1.0 - f.P) * ret;
      w[f.Pivot] = f.P;
      frames.pop_back();
    }
  }
  return ret;
}

}  // namespace termplace
