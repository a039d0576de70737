/*
 * Enumerates vertex sets that separate a from b, best first, and turns them into failure cuts.
 * FindSeparators starts from the separators next to each end, keeps the candidates in a priority
 * queue, and derives new ones from each separator it takes out. Its searches share the stamped
 * arrays blocked and reached. AddSeparatorCuts then drops separators holding a vertex that cannot
 * be absent and passes the others to AddIfCut with their probability.
 */
#include "reliability/sampling/cuts/separators.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/shortfalls.h"

namespace termplace {

std::vector<std::vector<std::uint32_t>> FindSeparators(const AdjacencyLists& lists,
                                                       const std::vector<double>& logAbsent,
                                                       std::uint32_t a, std::uint32_t b,
                                                       std::uint32_t budget, std::uint64_t work,
                                                       double minRelative) {
  auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& { return lists[v]; };
  std::vector<std::vector<std::uint32_t>> expandedList;
  const auto size = static_cast<std::uint32_t>(logAbsent.size());
  std::uint64_t visits = 0;                     // neighbour-list entries read by the searches
  std::vector<std::uint32_t> blocked(size, 0);  // stamp: removed in the current search
  std::vector<std::uint32_t> reached(size, 0);  // stamp: in b's piece
  // Shared by blocked and reached. It must be raised before each search, and the removed vertices
  // stamped after that; otherwise marks of an earlier search would still count.
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> stack;
  // The vertices next to the piece of `from` once the vertices stamped in `blocked` are removed.
  auto neighbourhoodOfPiece = [&](std::uint32_t from) {
    std::vector<std::uint32_t> border;
    reached[from] = stamp;
    stack.assign(1, from);
    while (!stack.empty()) {
      const std::uint32_t u = stack.back();
      stack.pop_back();
      visits += adjacent(u).size();
      for (std::uint32_t y : adjacent(u)) {
        if (reached[y] == stamp) continue;
        reached[y] = stamp;
        // A removed vertex is listed but not crossed. It was marked as reached just above, so it
        // enters the border once however many vertices of the piece touch it.
        if (blocked[y] == stamp) {
          border.push_back(y);
        } else {
          stack.push_back(y);
        }
      }
    }
    // The order matters to offer, which looks for a and b by binary search.
    std::sort(border.begin(), border.end());
    return border;
  };
  auto logProbability = [&](const std::vector<std::uint32_t>& set) {
    double sum = 0;
    for (std::uint32_t v : set) sum += logAbsent[v];
    return sum;
  };
  using Entry = std::pair<double, std::uint32_t>;
  std::priority_queue<Entry> open;
  std::vector<std::vector<std::uint32_t>> separators;
  KnownSets seen;
  double best = -HUGE_VAL;
  auto offer = [&](std::vector<std::uint32_t> separator) {
    // An empty border means that nothing removed touches the piece, so there is no separator to
    // keep.
    if (separator.empty()) return;
    if (std::binary_search(separator.begin(), separator.end(), a) ||
        std::binary_search(separator.begin(), separator.end(), b)) {
      return;
    }
    if (!seen.Insert(separator)) return;
    const double logP = logProbability(separator);
    // With best at 0.05 and minRelative at 0.01, a separator below 0.0005 is dropped. While best
    // is still -HUGE_VAL, the first one passes.
    if (logP < best + std::log(minRelative)) return;
    best = std::max(best, logP);
    open.emplace(logP, static_cast<std::uint32_t>(separators.size()));
    separators.push_back(std::move(separator));
  };
  // The two separators next to a and next to b.
  for (const auto& [near, far] : {std::pair{a, b}, std::pair{b, a}}) {
    ++stamp;
    blocked[near] = stamp;
    for (std::uint32_t y : adjacent(near)) {
      if (y == far) return expandedList;  // a and b are joined directly: nothing separates them
      blocked[y] = stamp;
    }
    // Only those neighbours of near that touch far's piece are kept. If a is joined to 1 and 2,
    // and only 1 leads on to b, the result is {1}, without the dead end 2.
    std::vector<std::uint32_t> border = neighbourhoodOfPiece(far);
    border.erase(std::remove(border.begin(), border.end(), near), border.end());
    offer(std::move(border));
  }
  // The work limit is tested between separators, so an expansion once begun runs to its end.
  for (std::uint32_t expanded = 0; expanded < budget && visits < work && !open.empty();
       ++expanded) {
    const std::uint32_t index = open.top().second;
    open.pop();
    // A copy, because offer appends to separators and may move its storage while this one is still
    // being walked.
    const std::vector<std::uint32_t> separator = separators[index];
    expandedList.push_back(separator);
    // Removing x's neighbours as well can only shrink b's piece, so each step moves the separator
    // towards b. On the path a-1-2-3-b, {1} with x = 1 removes a, 1 and 2, and b's piece {b, 3}
    // then borders on {2}.
    for (std::uint32_t x : separator) {
      ++stamp;
      bool touchesB = false;
      for (std::uint32_t v : separator) blocked[v] = stamp;
      for (std::uint32_t y : adjacent(x)) {
        touchesB = touchesB || y == b;
        blocked[y] = stamp;
      }
      // b itself would be among the removed vertices, leaving no piece of b to search.
      if (touchesB) continue;
      std::vector<std::uint32_t> next = neighbourhoodOfPiece(b);
      offer(std::move(next));
    }
  }
  return expandedList;
}

void AddSeparatorCuts(const SamplingProblem& problem,
                      const std::vector<std::vector<std::uint32_t>>& separators, bool terminals,
                      std::uint32_t shortLimit, std::vector<FailureCut>* cuts, KnownSets* known) {
  CutCheckScratch scratch;  // shared by the checks of all the separators
  for (const std::vector<std::uint32_t>& separator : separators) {
    FailureCut cut;
    cut.vertices = separator;
    cut.probability = 1.0;
    // FindSeparators may return vertices that are never absent, since their log of 0 costs nothing
    // there. They have to be filtered out here, as the product would be 0.
    bool cuttable = true;
    for (std::uint32_t v : separator) {
      const double p = problem.Probability(v);
      cuttable = cuttable && p < 1.0;
      cut.probability *= 1.0 - p;
    }
    if (cuttable) {
      AddIfCut(problem, std::move(cut), cuts, known, terminals, shortLimit, &scratch);
    }
  }
}

}  // namespace termplace
