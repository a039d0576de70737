/*
 * Finds sets of vertices whose joint absence isolates a region, by growing connected regions from
 * a root one boundary vertex at a time. GrowRegions needs only neighbour lists and log absence
 * probabilities and knows nothing of terminals. AddRegionBoundaries then judges each region
 * against one problem and stores its boundary as a plain cut, stores it as a shortfall, or drops
 * it. The regions handed to it must use the problem's own vertex numbers.
 */
#include "reliability/sampling/cuts/region_beam.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "reliability/network/event_holds.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/shortfalls.h"

namespace termplace {

// Returned regions have 2 to depth members; the root alone is not among them, so a depth of 0 or 1
// gives nothing.
std::vector<CutRegion> GrowRegions(const AdjacencyLists& lists,
                                   const std::vector<double>& logAbsent, std::uint32_t root,
                                   std::uint32_t width, std::uint32_t depth, KnownSets* seen) {
  auto adjacent = [&](std::uint32_t v) -> const std::vector<std::uint32_t>& { return lists[v]; };
  const auto size = static_cast<std::uint32_t>(logAbsent.size());
  struct Grown {
    std::vector<std::uint32_t> members;   // increasing
    std::vector<std::uint32_t> boundary;  // increasing
    double logProbability = 0;            // of the boundary all absent
    std::uint64_t hash = 0;               // sum of the members' words
  };
  std::vector<CutRegion> found;
  // Raising stamp unmarks every vertex at once, which saves clearing the array for each region.
  std::vector<std::uint32_t> mark(size, 0);
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> added;
  std::vector<std::uint32_t> grownMembers;
  std::vector<Grown> beam(1);
  Grown& start = beam[0];
  start.members = {root};
  start.boundary = adjacent(root);
  for (std::uint32_t y : start.boundary) start.logProbability += logAbsent[y];
  start.hash = VertexWord(root);
  // A way to grow a region of the beam by one boundary vertex; only the kept ones are built.
  struct Candidate {
    std::uint32_t parent = 0;  // in the beam
    std::uint32_t added = 0;   // the vertex taken in
    double logProbability = 0;
  };
  std::vector<Candidate> candidates;
  for (std::uint32_t step = 1; step < depth && !beam.empty(); ++step) {
    candidates.clear();
    for (std::uint32_t b = 0; b < beam.size(); ++b) {
      const Grown& r = beam[b];
      // Members and boundary marked: a vertex y joins the boundary when it is neither.
      ++stamp;
      for (std::uint32_t v : r.members) mark[v] = stamp;
      for (std::uint32_t v : r.boundary) mark[v] = stamp;
      for (std::uint32_t y : r.boundary) {
        grownMembers = r.members;
        grownMembers.insert(std::upper_bound(grownMembers.begin(), grownMembers.end(), y), y);
        // The hash is a sum, so {r, a} grown by b and {r, b} grown by a agree. A set stays in seen
        // even when the beam then drops it, so a later root sharing seen will not try it again.
        if (!seen->Insert(grownMembers, r.hash + VertexWord(y))) continue;
        // Taking y in removes its factor and brings in those of its unmarked neighbours. With
        // absence probabilities 0.5 and 0.1 on the boundary, absorbing the 0.1 vertex and meeting
        // one new neighbour of 0.2 turns 0.05 into 0.5 * 0.2 = 0.1.
        double logProbability = r.logProbability - logAbsent[y];
        std::size_t joining = 0;
        for (std::uint32_t x : adjacent(y)) {
          if (mark[x] == stamp) continue;
          logProbability += logAbsent[x];
          ++joining;
        }
        // An empty boundary would count as certain to be absent, and no real boundary could rank
        // above it in the sort.
        if (r.boundary.size() == 1 && joining == 0) continue;  // nothing left around it
        candidates.push_back({b, y, logProbability});
      }
    }
    const std::size_t kept = std::min<std::size_t>(width, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                      candidates.end(), [](const Candidate& x, const Candidate& y) {
                        return x.logProbability > y.logProbability;
                      });
    // Built apart from beam, because r refers to a parent there and several kept candidates may
    // share one parent.
    std::vector<Grown> grown(kept);
    for (std::size_t k = 0; k < kept; ++k) {
      const Candidate& c = candidates[k];
      const Grown& r = beam[c.parent];
      Grown& next = grown[k];
      ++stamp;
      for (std::uint32_t v : r.members) mark[v] = stamp;
      for (std::uint32_t v : r.boundary) mark[v] = stamp;
      next.members = r.members;
      next.members.insert(std::upper_bound(next.members.begin(), next.members.end(), c.added),
                          c.added);
      next.hash = r.hash + VertexWord(c.added);
      added.clear();
      for (std::uint32_t x : adjacent(c.added)) {
        if (mark[x] != stamp) added.push_back(x);
      }
      next.logProbability = c.logProbability;
      next.boundary.reserve(r.boundary.size() + added.size());
      // Both inputs are increasing, as std::merge needs: added keeps the order of the neighbour
      // list. They share no vertex, since added skips everything marked.
      std::merge(r.boundary.begin(), r.boundary.end(), added.begin(), added.end(),
                 std::back_inserter(next.boundary));
      // The vertex taken in is a member now. It came from the parent's boundary, so the search
      // finds it.
      next.boundary.erase(std::find(next.boundary.begin(), next.boundary.end(), c.added));
      if (next.logProbability > -HUGE_VAL) found.push_back({next.members, next.boundary});
    }
    beam = std::move(grown);
  }
  return found;
}

void AddRegionBoundaries(const SamplingProblem& problem, const std::vector<CutRegion>& regions,
                         std::vector<FailureCut>* cuts, KnownSets* known) {
  for (const CutRegion& r : regions) {
    std::uint32_t terminals = 0;
    bool hasFirst = false;
    for (std::uint32_t v : r.members) {
      terminals += problem.IsTerminal(v) ? 1 : 0;
      hasFirst = hasFirst || v == problem.FirstTerminal();
    }
    const std::uint32_t others = static_cast<std::uint32_t>(r.members.size()) - terminals;
    if (terminals == 0) continue;  // grown around a vertex that is no terminal here
    // One vertex of presence probability 1 keeps the boundary from ever being wholly absent, which
    // rules out the cut and the shortfall alike.
    bool drawn = true;
    for (std::uint32_t y : r.boundary) drawn = drawn && problem.Probability(y) < 1.0;
    if (!drawn) continue;
    if (hasFirst && EventHolds(terminals, problem.TerminalCount(), others, problem.Numb())) {
      // The whole event inside: it fails when the region falls short.
      FailureCut shortfall;
      // The boundary is entered in known only once a shortfall has been made, so a failed attempt
      // leaves known unchanged.
      if (!known->Contains(r.boundary) &&
          MakeShortfall(problem, r.members, r.boundary, &shortfall)) {
        known->Insert(r.boundary);
        cuts->push_back(std::move(shortfall));
      }
      // The boundary's absence alone does not break the event here, so it must not go on to be
      // added as a plain cut.
      continue;
    }
    // Here the region either misses the first terminal, and its own terminals are cut off from it,
    // or holds it with too little inside. The probability is a product over the boundary: absences
    // of 0.1 and 0.2 give 0.02.
    FailureCut cut;
    cut.vertices = r.boundary;
    cut.probability = 1.0;
    for (std::uint32_t y : r.boundary) cut.probability *= 1.0 - problem.Probability(y);
    AddIfCut(problem, std::move(cut), cuts, known, true);
  }
}

}  // namespace termplace
