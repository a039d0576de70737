#include "search/local_search.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "model/layouts.h"

namespace termplace {

InterchangeMoves ListInterchangeMoves(const massiv& KAO, const massiv& FO, const massiv& layout,
                                      const LayoutRules& rules) {
  InterchangeMoves moves;
  const std::size_t n = layout.empty() ? 0 : layout.size() - 1;
  const massiv terminals = TerminalList(layout);
  const bool restricted = RulesRestrict(rules);
  std::vector<char> site(n + 1, 1);  // may take a terminal that moves
  if (restricted) {
    for (std::size_t v = 1; v <= n; ++v) site[v] = IsFreeSite(rules, v) ? 1 : 0;
  }
  std::vector<char> near(n + 1, 0);
  for (const std::uint16_t t : terminals) {
    if (t >= KAO.size()) continue;
    for (std::size_t i = KAO[t - 1]; i < KAO[t] && i < FO.size(); ++i) {
      const std::uint16_t u = FO[i];
      if (u >= 1 && u <= n && layout[u] != 1) near[u] = 1;
    }
  }
  for (const std::uint16_t t : terminals) {
    if (restricted && IsFixedSite(rules, t)) continue;
    for (std::size_t v = 1; v <= n; ++v) {
      if (layout[v] == 1 || !site[v]) continue;
      auto& list = near[v] ? moves.near : moves.far;
      list.emplace_back(t, static_cast<std::uint16_t>(v));
    }
  }
  return moves;
}

std::vector<massiv> ListPairMoves(const massiv& KAO, const massiv& FO, const massiv& layout) {
  std::vector<massiv> moves;
  const std::size_t n = layout.empty() ? 0 : layout.size() - 1;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> edges;
  for (std::size_t u = 1; u <= n && u < KAO.size(); ++u) {
    for (std::size_t i = KAO[u - 1]; i < KAO[u] && i < FO.size(); ++i) {
      const std::uint16_t v = FO[i];
      if (v < 1 || v > n || v == u) continue;
      const auto w = static_cast<std::uint16_t>(u);
      edges.emplace_back(std::min(w, v), std::max(w, v));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const massiv terminals = TerminalList(layout);
  for (std::size_t a = 0; a < terminals.size(); ++a) {
    for (std::size_t b = a + 1; b < terminals.size(); ++b) {
      massiv base = layout;
      base[terminals[a]] = 0;
      base[terminals[b]] = 0;
      for (const auto& [u, v] : edges) {
        if (layout[u] == 1 || layout[v] == 1) continue;
        massiv next = base;
        next[u] = 1;
        next[v] = 1;
        moves.push_back(std::move(next));
      }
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

/// Where v's neighbours stand in FO, clamped to FO.
std::pair<std::size_t, std::size_t> NeighbourRange(const massiv& KAO, const massiv& FO,
                                                   std::size_t v) {
  const std::size_t end = std::min<std::size_t>(KAO[v], FO.size());
  return {std::min<std::size_t>(KAO[v - 1], end), end};
}

/// The layout of `terms` terminals grown from the fixed terminals and `anchor`, one free site
/// at a time: the one `next(layout, site)` names, or where it names none (0: the anchor's
/// piece is full) the lowest free site left. `site` marks the free sites.
massiv GrowLayout(const massiv& KAO, std::uint16_t anchor, std::uint16_t terms,
                  const LayoutRules& rules,
                  const std::function<std::size_t(const massiv&, const std::vector<char>&)>& next) {
  const std::size_t n = KAO.size() < 2 ? 0 : KAO.size() - 1;
  massiv layout(n + 1, 0);
  if (anchor < 1 || anchor > n) return layout;
  std::vector<char> site(n + 1, 0);
  for (const std::uint16_t v : FreeSites(rules, n)) site[v] = 1;
  std::size_t placed = 0;
  for (const std::uint16_t v : FixedSites(rules)) {
    if (v <= n && placed < terms) {
      layout[v] = 1;
      ++placed;
    }
  }
  if (placed >= terms || !site[anchor]) return layout;
  layout[anchor] = 1;
  std::size_t room = 0;  // free sites left
  for (std::size_t v = 1; v <= n; ++v) room += site[v] && layout[v] != 1 ? 1 : 0;
  for (++placed; placed < terms && room > 0; ++placed, --room) {
    std::size_t pick = next(layout, site);
    if (pick == 0) {
      for (pick = 1; pick <= n && (layout[pick] == 1 || !site[pick]); ++pick) {
      }
    }
    layout[pick] = 1;
  }
  return layout;
}

}  // namespace

massiv CompactLayout(const massiv& KAO, const massiv& FO, std::uint16_t anchor, std::uint16_t terms,
                     const LayoutRules& rules) {
  std::vector<std::uint16_t> inside;  // neighbours of v in the layout
  return GrowLayout(KAO, anchor, terms, rules,
                    [&](const massiv& layout, const std::vector<char>& site) {
                      const std::size_t n = layout.size() - 1;
                      inside.assign(n + 1, 0);
                      for (std::size_t t = 1; t <= n; ++t) {
                        if (layout[t] != 1) continue;
                        const auto [from, to] = NeighbourRange(KAO, FO, t);
                        for (std::size_t i = from; i < to; ++i) {
                          if (FO[i] >= 1 && FO[i] <= n && layout[FO[i]] != 1) ++inside[FO[i]];
                        }
                      }
                      const auto degree = [&](std::size_t u) {
                        const auto [from, to] = NeighbourRange(KAO, FO, u);
                        return to - from;
                      };
                      std::size_t pick = 0;
                      for (std::size_t v = 1; v <= n; ++v) {
                        if (inside[v] == 0 || !site[v]) continue;
                        if (pick == 0 || inside[v] > inside[pick] ||
                            (inside[v] == inside[pick] && degree(v) > degree(pick))) {
                          pick = v;
                        }
                      }
                      return pick;
                    });
}

massiv SpreadLayout(const massiv& KAO, const massiv& FO, std::uint16_t anchor, std::uint16_t terms,
                    const LayoutRules& rules) {
  std::vector<char> reached;  // in the layout or next to it
  return GrowLayout(KAO, anchor, terms, rules,
                    [&](const massiv& layout, const std::vector<char>& site) {
                      const std::size_t n = layout.size() - 1;
                      reached.assign(n + 1, 0);
                      for (std::size_t t = 1; t <= n; ++t) {
                        if (layout[t] != 1) continue;
                        reached[t] = 1;
                        const auto [from, to] = NeighbourRange(KAO, FO, t);
                        for (std::size_t i = from; i < to; ++i) {
                          if (FO[i] >= 1 && FO[i] <= n) reached[FO[i]] = 1;
                        }
                      }
                      std::size_t pick = 0;
                      std::size_t pickGain = 0;
                      for (std::size_t v = 1; v <= n; ++v) {
                        if (layout[v] == 1 || !reached[v] || !site[v])
                          continue;  // free sites next to the layout
                        std::size_t gain = 0;
                        const auto [from, to] = NeighbourRange(KAO, FO, v);
                        for (std::size_t i = from; i < to; ++i) {
                          if (FO[i] >= 1 && FO[i] <= n && !reached[FO[i]]) ++gain;
                        }
                        if (pick == 0 || gain > pickGain) {
                          pick = v;
                          pickGain = gain;
                        }
                      }
                      return pick;
                    });
}

LocalSearchResult ImproveLayout(const massiv& KAO, const massiv& FO, massiv& layout,
                                LayoutScore& score, const BatchScore& evaluate,
                                const std::function<bool()>& keepGoing, const LayoutRules& rules) {
  LocalSearchResult result;
  result.start = score;
  const std::size_t n = layout.empty() ? 0 : layout.size() - 1;
  const auto terms = static_cast<std::uint16_t>(TerminalList(layout).size());
  auto finish = [&] {
    result.best = score;
    return result;
  };
  // Every anchor's compact and spread layouts, scored as one batch; the anchors are the free
  // sites (every vertex without rules).
  const massiv anchors = FreeSites(rules, n);
  std::vector<massiv> grown;
  if (terms > FixedSites(rules).size()) {
    for (const std::uint16_t a : anchors) grown.push_back(CompactLayout(KAO, FO, a, terms, rules));
    for (const std::uint16_t a : anchors) grown.push_back(SpreadLayout(KAO, FO, a, terms, rules));
  }
  const std::size_t compactCount = grown.size() / 2;
  std::vector<LayoutScore> scores(grown.size());
  if (keepGoing && !keepGoing()) {
    result.stopped = true;
    return finish();
  }
  result.requested += grown.size();
  if (!evaluate(grown, &scores)) {
    result.stopped = true;
    return finish();
  }
  // The best of each kind, each layout once, wherever they lie: a start next to the search's
  // best or to another start may still descend into a basin of its own. The kinds are ranked
  // apart, since where one kind scores better throughout, the best basin may still be found
  // only from the other.
  std::vector<std::size_t> order(grown.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return MoreReliable(scores[x], scores[y]);
  });
  std::vector<massiv> starts{layout};
  std::vector<LayoutScore> startScores{score};
  std::size_t taken[2] = {0, 0};  // compact, spread
  for (std::size_t i : order) {
    std::size_t& kind = taken[i < compactCount ? 0 : 1];
    if (kind >= kGrownStarts) continue;
    if (std::find(starts.begin(), starts.end(), grown[i]) != starts.end()) continue;
    ++kind;
    starts.push_back(grown[i]);
    startScores.push_back(scores[i]);
  }
  // Near descents from every start; the best result, then a full descent from it.
  for (std::size_t s = 0; s < starts.size() && !result.stopped; ++s) {
    massiv candidate = starts[s];
    LayoutScore candidateScore = startScores[s];
    const LocalSearchResult part =
        ImproveByInterchange(KAO, FO, candidate, candidateScore, evaluate, keepGoing, true, rules);
    result.requested += part.requested;
    result.moves += part.moves;
    result.stopped = part.stopped;
    if (MoreReliable(candidateScore, score)) {
      layout = candidate;
      score = candidateScore;
    }
  }
  // Out of a plateau: a layout whose best neighbour is about as good may lead on to a better
  // one. The descent goes on from that neighbour while this finds better layouts.
  while (!result.stopped) {
    const InterchangeMoves moves = ListInterchangeMoves(KAO, FO, layout, rules);
    if (moves.near.empty()) break;
    std::vector<massiv> around;
    for (const auto& move : moves.near) around.push_back(Moved(layout, move));
    std::vector<LayoutScore> aroundScores(around.size());
    if ((keepGoing && !keepGoing()) || !evaluate(around, &aroundScores)) {
      result.stopped = true;
      break;
    }
    result.requested += around.size();
    std::size_t next = 0;
    for (std::size_t i = 1; i < around.size(); ++i) {
      if (MoreReliable(aroundScores[i], aroundScores[next])) next = i;
    }
    massiv candidate = around[next];
    LayoutScore candidateScore = aroundScores[next];
    const LocalSearchResult part =
        ImproveByInterchange(KAO, FO, candidate, candidateScore, evaluate, keepGoing, true, rules);
    result.requested += part.requested;
    result.stopped = part.stopped;
    if (!MoreReliable(candidateScore, score)) break;
    result.moves += part.moves + 1;
    layout = candidate;
    score = candidateScore;
  }
  // The far moves last: an optimum may hold its terminals apart (a terminal always works, so
  // one placed away from the others can hold a piece together), and no near move reaches it.
  // What this returns is a layout that no single interchange improves.
  if (!result.stopped) {
    const LocalSearchResult part =
        ImproveByInterchange(KAO, FO, layout, score, evaluate, keepGoing, false, rules);
    result.requested += part.requested;
    result.moves += part.moves;
    result.stopped = part.stopped;
  }
  return finish();
}

namespace {

/// The screened steps of ImproveLayoutScreened over one layout and its score.
class ScreenedDescent {
 public:
  ScreenedDescent(const massiv& KAO, const massiv& FO, const BatchScore& evaluate,
                  const BatchScore& screen, const std::function<bool()>& keepGoing,
                  const ScreenRules& rules, const LocalSearchNote& note, LocalSearchResult& result)
      : KAO_(KAO),
        FO_(FO),
        evaluate_(evaluate),
        screen_(screen),
        keepGoing_(keepGoing),
        rules_(rules),
        note_(note),
        result_(result) {}

  /// Screens `candidates`, scores the rules.keep best of the screen; their indices and scores
  /// in screen order. False when stopped.
  bool ScreenAndScore(const std::vector<massiv>& candidates, std::vector<std::size_t>* picked,
                      std::vector<LayoutScore>* scores) {
    picked->clear();
    scores->clear();
    if (candidates.empty()) return true;
    if (!Go()) return false;
    std::vector<LayoutScore> cheap(candidates.size());
    result_.screened += candidates.size();
    if (!screen_(candidates, &cheap)) return Stop();
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return MoreReliable(cheap[x], cheap[y]);
    });
    order.resize(std::min(order.size(), rules_.keep));
    std::vector<massiv> batch;
    for (const std::size_t i : order) batch.push_back(candidates[i]);
    scores->assign(batch.size(), LayoutScore{});
    if (!Go()) return false;
    result_.requested += batch.size();
    if (!evaluate_(batch, scores)) return Stop();
    *picked = std::move(order);
    return true;
  }

  /// Moves from `layout` to the best scored of the screened `moves` that improves on it.
  /// True when it moved.
  bool Step(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& moves, massiv& layout,
            LayoutScore& score) {
    std::vector<massiv> candidates;
    for (const auto& move : moves) candidates.push_back(Moved(layout, move));
    return StepTo(candidates, layout, score);
  }

  /// Moves from `layout` to the best scored of the screened `candidates` that improves on it.
  /// True when it moved.
  bool StepTo(const std::vector<massiv>& candidates, massiv& layout, LayoutScore& score) {
    std::vector<std::size_t> picked;
    std::vector<LayoutScore> scores;
    if (!ScreenAndScore(candidates, &picked, &scores)) return false;
    std::size_t chosen = picked.size();
    LayoutScore best = score;
    for (std::size_t k = 0; k < picked.size(); ++k) {
      if (MoreReliable(scores[k], best)) {
        best = scores[k];
        chosen = k;
      }
    }
    if (chosen == picked.size()) return false;
    layout = candidates[picked[chosen]];
    score = best;
    ++result_.moves;
    return true;
  }

  /// A screened near descent from `layout`.
  void NearDescent(massiv& layout, LayoutScore& score) {
    progress_.phase = "near moves";
    for (progress_.step = 1; !result_.stopped; ++progress_.step) {
      Note();
      if (!Step(ListInterchangeMoves(KAO_, FO_, layout).near, layout, score)) break;
    }
  }

  /// One round of screened far moves from `layout`; true when it moved.
  bool FarStep(massiv& layout, LayoutScore& score) {
    progress_.phase = "far moves";
    progress_.step = 1;
    Note();
    return Step(ListInterchangeMoves(KAO_, FO_, layout).far, layout, score);
  }

  /// One round of screened pair moves from `layout`; true when it moved.
  bool PairStep(massiv& layout, LayoutScore& score) {
    progress_.phase = "pair moves";
    progress_.step = 1;
    Note();
    return StepTo(ListPairMoves(KAO_, FO_, layout), layout, score);
  }

  LocalSearchProgress& progress() { return progress_; }

  void Note() {
    progress_.screened = result_.screened;
    progress_.scored = result_.requested;
    if (note_) note_(progress_);
  }

 private:
  bool Go() {
    if (result_.stopped) return false;
    if (keepGoing_ && !keepGoing_()) return Stop();
    return true;
  }
  bool Stop() {
    result_.stopped = true;
    return false;
  }

  const massiv& KAO_;
  const massiv& FO_;
  const BatchScore& evaluate_;
  const BatchScore& screen_;
  const std::function<bool()>& keepGoing_;
  const ScreenRules& rules_;
  const LocalSearchNote& note_;
  LocalSearchResult& result_;
  LocalSearchProgress progress_;
};

}  // namespace

LocalSearchResult ImproveLayoutScreened(const massiv& KAO, const massiv& FO, massiv& layout,
                                        LayoutScore& score, const BatchScore& evaluate,
                                        const BatchScore& screen,
                                        const std::function<bool()>& keepGoing,
                                        const ScreenRules& rules, const LocalSearchNote& note,
                                        const std::vector<std::pair<massiv, LayoutScore>>& others) {
  LocalSearchResult result;
  result.start = score;
  ScreenedDescent descent(KAO, FO, evaluate, screen, keepGoing, rules, note, result);
  const std::size_t n = layout.empty() ? 0 : layout.size() - 1;
  const auto terms = static_cast<std::uint16_t>(TerminalList(layout).size());
  // 1. Grown starts from anchors spread over the graph, screened; the best of each kind scored.
  std::vector<massiv> starts{layout};
  std::vector<LayoutScore> startScores{score};
  for (const auto& [other, otherScore] : others) {
    if (starts.size() > rules.otherStarts) break;
    if (std::find(starts.begin(), starts.end(), other) != starts.end()) continue;
    starts.push_back(other);
    startScores.push_back(otherScore);
  }
  if (rules.grownStarts > 0 && n > 0) {
    const std::size_t anchors = std::min(n, std::max<std::size_t>(rules.anchors, 1));
    for (int kind = 0; kind < 2 && !result.stopped; ++kind) {
      std::vector<massiv> grown;
      for (std::size_t k = 0; k < anchors; ++k) {
        const auto a = static_cast<std::uint16_t>(1 + k * n / anchors);
        massiv candidate =
            kind == 0 ? CompactLayout(KAO, FO, a, terms) : SpreadLayout(KAO, FO, a, terms);
        if (std::find(starts.begin(), starts.end(), candidate) != starts.end() ||
            std::find(grown.begin(), grown.end(), candidate) != grown.end()) {
          continue;
        }
        grown.push_back(std::move(candidate));
      }
      descent.progress().phase = kind == 0 ? "compact starts" : "spread starts";
      descent.Note();
      ScreenRules startRules = rules;
      startRules.keep = rules.grownStarts;
      ScreenedDescent starter(KAO, FO, evaluate, screen, keepGoing, startRules, note, result);
      std::vector<std::size_t> picked;
      std::vector<LayoutScore> scores;
      if (!starter.ScreenAndScore(grown, &picked, &scores)) break;
      for (std::size_t k = 0; k < picked.size(); ++k) {
        starts.push_back(grown[picked[k]]);
        startScores.push_back(scores[k]);
      }
    }
  }
  // 2. A screened near descent from every start; the best end is kept.
  descent.progress().descents = static_cast<int>(starts.size());
  for (std::size_t s = 0; s < starts.size() && !result.stopped; ++s) {
    descent.progress().descent = static_cast<int>(s + 1);
    massiv candidate = starts[s];
    LayoutScore candidateScore = startScores[s];
    descent.NearDescent(candidate, candidateScore);
    result.ends.emplace_back(candidate, candidateScore);
    if (MoreReliable(candidateScore, score)) {
      layout = candidate;
      score = candidateScore;
    }
  }
  // 3. Far moves from the final layout alone, each move that pays followed by near moves.
  for (int round = 0; round < rules.farRounds && !result.stopped; ++round) {
    if (!descent.FarStep(layout, score)) break;
    descent.NearDescent(layout, score);
    result.ends.emplace_back(layout, score);
  }
  // 4. Pair moves, two terminals taken together to a spot of their own, each move that pays
  // followed by near moves.
  for (int round = 0; round < rules.pairRounds && !result.stopped; ++round) {
    if (!descent.PairStep(layout, score)) break;
    descent.NearDescent(layout, score);
    result.ends.emplace_back(layout, score);
  }
  result.best = score;
  return result;
}

LocalSearchResult ImproveByInterchange(const massiv& KAO, const massiv& FO, massiv& layout,
                                       LayoutScore& score, const BatchScore& evaluate,
                                       const std::function<bool()>& keepGoing, bool nearOnly,
                                       const LayoutRules& rules) {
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
    const InterchangeMoves moves = ListInterchangeMoves(KAO, FO, layout, rules);
    std::size_t chosen = 0;
    if (bestOf(moves.near, &chosen)) {
      layout = batch[chosen];
      score = scores[chosen];
    } else if (!result.stopped && !nearOnly && bestOf(moves.far, &chosen)) {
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
