/*
 * Sums, step by step over a vertex order, the probability that all terminals lie in one connected
 * piece holding at least numb non-terminals. GreedyOrder tries a greedy sweep from each start
 * vertex and scores it by frontier size, since the number of states grows with the frontier.
 * PlainSweep takes any order that holds every vertex once and carries a map of frontier codes to
 * count probabilities from layer to layer. A state leaves the map when its piece closes, either
 * adding to the success sum or being dropped.
 */
#include "plain_sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace termplace::yardstick {
namespace {

constexpr char kOut = 0;      // not in the piece, nothing more to decide
constexpr char kWaiting = 1;  // not in the piece, no piece neighbour so far
constexpr char kBlock = 2;    // first block label

// Grows the order through seen but unswept neighbours, so it reaches only the component of
// `first`; Score and PlainSweep need an order of the whole graph, hence a connected one.
std::vector<std::uint32_t> GreedyFrom(const PlainGraph& g, std::uint32_t first) {
  const std::size_t n = g.size();
  std::vector<char> swept(n, 0), seen(n, 0);
  std::vector<std::uint32_t> unswept(n);  // unswept neighbours of each vertex
  for (std::uint32_t v = 0; v < n; ++v) unswept[v] = g.start[v + 1] - g.start[v];
  std::vector<std::uint32_t> candidates{first};
  seen[first] = 1;
  std::vector<std::uint32_t> order;
  while (!candidates.empty()) {
    std::size_t best = 0;
    std::pair<int, int> bestKey{std::numeric_limits<int>::max(), 0};
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const std::uint32_t v = candidates[c];
      // v enters the frontier only if it has an unswept neighbour, and a swept neighbour whose
      // last unswept neighbour is v leaves it. With one unswept neighbour left and two such swept
      // ones, growth is 1 - 2 = -1.
      int growth = unswept[v] > 0 ? 1 : 0;
      int sweptNeighbours = 0;
      for (std::uint32_t u : g.neighbours(v)) {
        if (!swept[u]) continue;
        ++sweptNeighbours;
        if (unswept[u] == 1) --growth;
      }
      const std::pair<int, int> key{growth, -sweptNeighbours};
      // The strict comparison lets the earliest candidate win a full tie, so the order is
      // deterministic.
      if (key < bestKey) {
        bestKey = key;
        best = c;
      }
    }
    const std::uint32_t v = candidates[best];
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    swept[v] = 1;
    order.push_back(v);
    for (std::uint32_t u : g.neighbours(v)) {
      --unswept[u];
      if (!seen[u]) {
        seen[u] = 1;
        candidates.push_back(u);
      }
    }
  }
  return order;
}

// Frontier width of `order` and the sum of 2^frontier over its steps.
std::pair<int, double> Score(const PlainGraph& g, const std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> position(g.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  // Differences of the frontier size: a vertex at position 2 whose last neighbour is at 5 adds 1
  // at 2 and takes it back at 5, so it counts after steps 2, 3 and 4.
  std::vector<int> delta(order.size() + 1, 0);
  for (std::uint32_t v = 0; v < g.size(); ++v) {
    std::uint32_t last = position[v];
    for (std::uint32_t u : g.neighbours(v)) last = std::max(last, position[u]);
    if (last > position[v]) {
      ++delta[position[v]];
      --delta[last];
    }
  }
  int running = 0, width = 0;
  double sum = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    running += delta[i];
    width = std::max(width, running);
    sum += std::ldexp(1.0, running);
  }
  return {width, sum};
}

// Blocks renumbered by first appearance, so that equal states have equal codes.
void Canonical(std::string& codes) {
  // Labels 5 0 5 3 become 2 0 2 3; codes below kBlock are no labels and stay as they are.
  char relabel[256];
  std::fill(std::begin(relabel), std::end(relabel), static_cast<char>(-1));
  char next = kBlock;
  for (char& c : codes) {
    if (c < kBlock) continue;
    auto& r = relabel[static_cast<unsigned char>(c)];
    if (r < 0) r = next++;
    c = r;
  }
}

}  // namespace

std::vector<std::uint32_t> GreedyOrder(const PlainGraph& g) {
  std::vector<std::uint32_t> best;
  std::pair<int, double> bestScore{std::numeric_limits<int>::max(), 0};
  for (std::uint32_t s = 0; s < g.size(); ++s) {
    std::vector<std::uint32_t> order = GreedyFrom(g, s);
    const auto score = Score(g, order);
    if (best.empty() || score < bestScore) {
      best = std::move(order);
      bestScore = score;
    }
  }
  std::vector<std::uint32_t> numbering(g.size());
  for (std::uint32_t v = 0; v < g.size(); ++v) numbering[v] = v;
  // Only the widths are compared here, so the numbering wins a tie even when its power sum is
  // larger.
  if (Score(g, numbering).first <= bestScore.first) return numbering;
  return best;
}

PlainSweepResult PlainSweep(const PlainGraph& g, std::span<const std::uint32_t> order,
                            std::span<const std::uint8_t> terminal, std::span<const double> p,
                            unsigned numb, std::size_t maxStates) {
  PlainSweepResult result;
  const std::size_t n = order.size();
  std::vector<std::uint32_t> position(g.size());
  for (std::uint32_t i = 0; i < n; ++i) position[order[i]] = i;
  std::vector<std::uint32_t> leaves(n);  // step after which each vertex leaves the frontier
  std::size_t lastTerminal = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t last = i;
    for (std::uint32_t u : g.neighbours(order[i])) last = std::max(last, position[u]);
    leaves[i] = last;
    // Positions rise, so the last assignment leaves the latest terminal's position.
    if (terminal[order[i]]) lastTerminal = i;
  }

  using Counts = std::vector<long double>;
  std::unordered_map<std::string, Counts> layer{{std::string(), Counts(numb + 1, 0.0L)}};
  layer.begin()->second[0] = 1.0L;
  std::vector<std::uint32_t> frontier;  // positions, in slot order
  long double success = 0;

  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t v = order[i];
    const bool isTerminal = terminal[v] != 0;
    const long double q = p[v];
    // Slots of v's swept neighbours, and which slots stay after the step (v takes the last).
    std::vector<std::size_t> neighbourSlots;
    // Every swept neighbour of v is still in the frontier, because it cannot leave before v's own
    // step.
    for (std::size_t s = 0; s < frontier.size(); ++s) {
      for (std::uint32_t u : g.neighbours(v)) {
        if (position[u] == frontier[s]) neighbourSlots.push_back(s);
      }
    }
    std::vector<std::uint32_t> grown = frontier;
    grown.push_back(i);
    std::vector<std::size_t> kept;
    for (std::size_t s = 0; s < grown.size(); ++s) {
      if (leaves[grown[s]] > i) kept.push_back(s);
    }

    std::unordered_map<std::string, Counts> next;
    // Drops the leaving slots of `codes` (v's slot last) and files the state, or decides a
    // piece that closes.
    auto file = [&](const std::string& codes, long double weight, unsigned add,
                    const Counts& counts) {
      // A block vanishes when none of its slots stays: nothing swept later can touch it, so it can
      // no longer join another block or a coming terminal.
      std::string child;
      for (std::size_t s : kept) child.push_back(codes[s]);
      int vanished = 0;
      char vanishedLabel = 0;
      for (std::size_t s = 0; s < codes.size(); ++s) {
        const char c = codes[s];
        if (c < kBlock || leaves[grown[s]] > i || c == vanishedLabel) continue;
        if (child.find(c) != std::string::npos) continue;
        ++vanished;
        vanishedLabel = c;
      }
      if (vanished > 1) return;  // two pieces apart
      if (vanished == 1) {
        const bool othersLeft =
            std::any_of(child.begin(), child.end(), [](char c) { return c >= kBlock; });
        // Terminals swept so far are always in some block, so with no block left and no terminal
        // to come, the closed piece holds them all.
        if (othersLeft || i < lastTerminal) return;
        // The piece closed with every terminal in it: the rest does not matter.
        long double enough = 0;
        for (unsigned c = 0; c <= numb; ++c) {
          // With numb 3 and add 1, the counts 2 and 3 pass.
          if (std::min(c + add, numb) == numb) enough += counts[c];
        }
        success += weight * enough;
        return;
      }
      // Must come before the map lookup, or the same partition under different labels would be
      // kept as separate states.
      Canonical(child);
      auto [it, fresh] = next.try_emplace(std::move(child));
      if (fresh) it->second.assign(numb + 1, 0.0L);
      for (unsigned c = 0; c <= numb; ++c) {
        it->second[std::min(c + add, numb)] += weight * counts[c];
      }
    };

    for (const auto& [codes, counts] : layer) {
      // v in the piece: its inside neighbours' blocks join, waiting neighbours must be absent.
      std::string inside = codes;
      // Canonical labels over w slots reach at most kBlock + w - 1, so this one is unused: with 4
      // slots they end at 5 and fresh is 7.
      const char fresh = static_cast<char>(kBlock + codes.size() + 1);
      inside.push_back(fresh);
      long double weight = isTerminal ? 1.0L : q;
      bool touched = false;
      for (std::size_t s : neighbourSlots) {
        const char c = inside[s];
        if (c == kWaiting) {
          // The waiting neighbour was carried at weight 1 for both present and absent. Were it
          // present it would now belong to the piece, so only its absent share, 1 - p, remains.
          weight *= 1.0L - static_cast<long double>(p[order[frontier[s]]]);
          inside[s] = kOut;
        } else if (c >= kBlock) {
          touched = true;
          // Relabelling the whole block, not just this slot, merges all blocks that touch v under
          // one label; a second neighbour from the same block then changes nothing.
          for (char& d : inside) {
            if (d == c) d = fresh;
          }
        }
      }
      file(inside, weight, isTerminal ? 0 : 1, counts);
      // A terminal is always present, so it has no outside branch and never gets the waiting code.
      if (isTerminal) continue;
      // v not in the piece: absent beside the piece, otherwise waiting.
      std::string outside = codes;
      outside.push_back(touched ? kOut : kWaiting);
      // Beside the piece, v outside must be absent: at q = 0.9 the weight is 0.1. Otherwise its
      // presence stays open, and if it leaves the frontier still waiting, weight 1 rightly covers
      // both cases.
      file(outside, touched ? 1.0L - q : 1.0L, 0, counts);
    }
    layer.swap(next);
    std::vector<std::uint32_t> nextFrontier;
    for (std::size_t s : kept) nextFrontier.push_back(grown[s]);
    frontier.swap(nextFrontier);
    result.width = std::max(result.width, static_cast<int>(frontier.size()));
    result.states.push_back(layer.size());
    result.peakStates = std::max(result.peakStates, layer.size());
    // Tested after the step's figures are stored, so a stopped sweep still reports its width and
    // states, while reliability stays 0.
    if (layer.size() > maxStates) {
      result.complete = false;
      return result;
    }
  }
  // After the last step no slot is kept, so every piece has closed and been decided; a state still
  // in the layer has no piece and adds nothing.
  result.reliability = success;
  return result;
}

}  // namespace termplace::yardstick
