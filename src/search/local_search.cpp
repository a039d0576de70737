#include "search/local_search.h"

#include <utility>

#include "model/layouts.h"

namespace termplace {

InterchangeMoves ListInterchangeMoves(const massiv& KAO, const massiv& FO, const massiv& layout) {
  InterchangeMoves moves;
  const std::size_t n = layout.empty() ? 0 : layout.size() - 1;
  const massiv terminals = TerminalList(layout);
  std::vector<char> near(n + 1, 0);
  for (const std::uint16_t t : terminals) {
    if (t >= KAO.size()) continue;
    for (std::size_t i = KAO[t - 1]; i < KAO[t] && i < FO.size(); ++i) {
      const std::uint16_t u = FO[i];
      if (u >= 1 && u <= n && layout[u] != 1) near[u] = 1;
    }
  }
  for (const std::uint16_t t : terminals) {
    for (std::size_t v = 1; v <= n; ++v) {
      if (layout[v] == 1) continue;
      auto& list = near[v] ? moves.near : moves.far;
      list.emplace_back(t, static_cast<std::uint16_t>(v));
    }
  }
  return moves;
}

namespace {

/// The layout with terminal `from` handed over to vertex `to`.
massiv Moved(const massiv& layout, std::pair<std::uint16_t, std::uint16_t> move) {
  massiv next = layout;
  next[move.first] = 0;
  next[move.second] = 1;
  return next;
}

}  // namespace

LocalSearchResult ImproveByInterchange(const massiv& KAO, const massiv& FO, massiv& layout,
                                       LayoutScore& score, const BatchScore& evaluate,
                                       const std::function<bool()>& keepGoing) {
  LocalSearchResult result;
  result.start = score;
  std::vector<massiv> batch;
  std::vector<LayoutScore> scores;
  // Scores the moves as one batch; true with the best improving one in *chosen.
  auto bestOf = [&](const std::vector<std::pair<std::uint16_t, std::uint16_t>>& moves,
                    std::size_t* chosen) {
    if (moves.empty()) return false;
    if (keepGoing && !keepGoing()) {
      result.stopped = true;
      return false;
    }
    batch.clear();
    for (const auto& move : moves) batch.push_back(Moved(layout, move));
    scores.assign(batch.size(), LayoutScore{});
    result.requested += batch.size();
    if (!evaluate(batch, &scores)) {
      result.stopped = true;
      return false;
    }
    bool found = false;
    LayoutScore best = score;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      if (MoreReliable(scores[i], best)) {
        best = scores[i];
        *chosen = i;
        found = true;
      }
    }
    return found;
  };

  while (!result.stopped) {
    const InterchangeMoves moves = ListInterchangeMoves(KAO, FO, layout);
    std::size_t chosen = 0;
    if (bestOf(moves.near, &chosen)) {
      layout = batch[chosen];
      score = scores[chosen];
    } else if (!result.stopped && bestOf(moves.far, &chosen)) {
      layout = batch[chosen];
      score = scores[chosen];
    } else {
      break;
    }
    ++result.moves;
  }
  result.best = score;
  return result;
}

}  // namespace termplace
