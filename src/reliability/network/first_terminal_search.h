// Breadth-first search from the first terminal: the one search the engine's questions share.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/network/prepared_graph.h"

namespace termplace {

/// Marks and queues for searches on graphs of up to a given size, kept between searches so that
/// a reused scratch allocates nothing once it has seen its largest graph.
class SearchScratch {
 public:
  /// Makes room for searches on graphs of up to n vertices. O(n) when it grows.
  void Reserve(std::uint32_t n);
  /// Starts a new search: returns the stamp that marks vertices reached by it.
  std::uint32_t NextStamp();
  /// Reached marks, indexed by vertex (compared with the search's stamp).
  std::uint32_t* Marks() { return marks_.data(); }
  /// Queue of a search (n + 1 entries).
  std::uint16_t* Queue() { return queue_.data(); }
  /// Second queue, for searches from two sides at once.
  std::uint16_t* Queue2() { return queue2_.data(); }

 private:
  std::vector<std::uint32_t> marks_;
  std::vector<std::uint16_t> queue_;
  std::vector<std::uint16_t> queue2_;
  std::uint32_t stamp_ = 0;
};

/// What GrowPiece does with a neighbour offered to it.
enum class Walk {
  Skip,         ///< leave it out (already in, or not passable)
  Take,         ///< add it to the piece, to be walked from in turn
  TakeAndStop,  ///< add it and end the walk at once
};

/// The breadth-first walk every piece search of plain lists follows: for each vertex u of
/// `piece` from index `from` on, in order (the vertices appended meanwhile included), and for
/// each x of lists(u) in list order, enter(u, x) says what becomes of x; enter marks what it
/// takes, so that x is offered again only where the caller wants it. False when the walk was
/// ended by Walk::TakeAndStop. O(vertices walked + their list entries) calls of enter.
/// The hot, stamped searches of the event (SearchFromFirstTerminal below, SamplingProblem::Holds)
/// stay loops of their own: they stop on a count and read the lists through raw pointers.
template <class Lists, class Enter>
bool GrowPiece(std::vector<std::uint32_t>& piece, std::size_t from, Lists&& lists, Enter&& enter) {
  for (std::size_t head = from; head < piece.size(); ++head) {
    const std::uint32_t u = piece[head];
    for (const auto x : lists(u)) {
      const Walk step = enter(u, static_cast<std::uint32_t>(x));
      if (step == Walk::Skip) continue;
      piece.push_back(static_cast<std::uint32_t>(x));
      if (step == Walk::TakeAndStop) return false;
    }
  }
  return true;
}

/// What a search from the first terminal reached.
struct Reached {
  std::uint32_t terminals = 0;  ///< terminals reached, the first one included
  std::uint32_t vertices = 0;   ///< vertices reached, the first terminal included
  std::uint32_t stamp = 0;      ///< the stamp of the reached vertices' marks (0: no search)
};

/// Breadth-first search from g's first terminal (which is always reached, whatever its state)
/// through the neighbours x for which pass(x) holds; refused(x) is called for each neighbour of a
/// reached vertex that does not pass (possibly more than once). With stopAtAllTerminals the search
/// ends as soon as every terminal has been reached; only the terminal count is meaningful then.
/// Marks the reached vertices in scratch with the returned stamp and leaves them, in the order
/// reached, in scratch.Queue()[0 .. vertices). Nothing is reached without a terminal. scratch
/// must have room for g (Reserve). O(n + m). The factoring's hot search, kept apart from
/// GrowPiece: 16-bit queues, stamped marks and an early end once every terminal is reached.
template <class Pass, class Refused>
Reached SearchFromFirstTerminal(const PreparedGraph& g, SearchScratch& scratch, Pass&& pass,
                                Refused&& refused, bool stopAtAllTerminals) {
  Reached reached;
  const std::uint16_t start = g.FirstTerminal();
  if (start == 0) return reached;
  const std::uint32_t stamp = scratch.NextStamp();
  reached.stamp = stamp;
  std::uint32_t* marks = scratch.Marks();
  std::uint16_t* queue = scratch.Queue();
  const std::uint32_t* offsets = g.Offsets().data();
  const std::uint16_t* neighbours = g.Neighbours().data();
  const std::uint8_t* terminal = g.TerminalFlags().data();
  const std::uint32_t terminalCount = g.TerminalCount();

  marks[start] = stamp;
  queue[0] = start;
  std::size_t head = 0;
  std::size_t tail = 1;
  reached.terminals = 1;
  reached.vertices = 1;
  if (stopAtAllTerminals && reached.terminals == terminalCount) return reached;
  while (head < tail) {
    const std::uint16_t u = queue[head++];
    for (std::uint32_t i = offsets[u - 1]; i < offsets[u]; ++i) {
      const std::uint16_t x = neighbours[i];
      if (marks[x] == stamp) continue;
      if (!pass(x)) {
        refused(x);
        continue;
      }
      marks[x] = stamp;
      queue[tail++] = x;
      ++reached.vertices;
      if (terminal[x] != 0) {
        ++reached.terminals;
        if (stopAtAllTerminals && reached.terminals == terminalCount) return reached;
      }
    }
  }
  return reached;
}

/// SearchFromFirstTerminal without a use for the refused neighbours.
template <class Pass>
Reached SearchFromFirstTerminal(const PreparedGraph& g, SearchScratch& scratch, Pass&& pass,
                                bool stopAtAllTerminals) {
  return SearchFromFirstTerminal(
      g, scratch, pass, [](std::uint16_t) {}, stopAtAllTerminals);
}

}  // namespace termplace
