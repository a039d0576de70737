// The pieces kept while vertices come and go agree with a fresh search after every change, on
// graphs that split often (a path, a cycle, a sparse random graph) and on ones that seldom do
// (a grid, a unit-disk graph); and the sweep that keeps them draws the same bits as the one that
// searches.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/present_components.h"
#include "reliability/sampling/splitting.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::CycleEdges;
using testing::GridEdges;
using testing::MakeGraphT;
using testing::PathEdges;
using testing::RandomEdges;
using testing::StatesOf;
using testing::UnitDiskEdges;

struct PiecesCase {
  const char* name;
  kGraph graph;
  std::uint16_t numb;
};

std::vector<PiecesCase> PiecesCases() {
  std::mt19937_64 rng(11);
  std::vector<PiecesCase> cases;
  cases.push_back({"path", MakeGraphT(12, PathEdges(12), {1, 12}, 0.6), 4});
  cases.push_back({"cycle", MakeGraphT(14, CycleEdges(14), {1, 8}, 0.6), 9});
  cases.push_back({"grid", MakeGraphT(36, GridEdges(6, 6), {1, 22, 36}, 0.5), 12});
  cases.push_back({"sparse", MakeGraphT(40, RandomEdges(40, 0.06, rng), {1, 2, 3}, 0.5), 6});
  cases.push_back({"unit disk", MakeGraphT(60, UnitDiskEdges(60, 0.22, rng), {1, 30}, 0.5), 20});
  return cases;
}

SamplingProblem Prepared(const kGraph& g, std::uint16_t numb) {
  SamplingProblem problem;
  std::string err;
  EXPECT_TRUE(problem.Prepare(g, StatesOf(g), numb, &err)) << err;
  return problem;
}

// After each of many random arrivals and departures, Holds, HoldsWith of some absent vertices,
// and Completes of every absent vertex where the event fails, say what a search from the first
// terminal says. A piece left whole when it
// split, a count carried to the wrong label, or a merge that missed a relabelling shows as a
// disagreement.
TEST(PresentComponents, AgreeWithASearchAfterEveryChange) {
  for (const PiecesCase& c : PiecesCases()) {
    const SamplingProblem problem = Prepared(c.graph, c.numb);
    if (problem.IsExact()) continue;
    ASSERT_TRUE(PresentComponents::Symmetric(problem)) << c.name;
    PresentComponents pieces(problem);
    std::vector<std::uint8_t> present = problem.FixedPresence();
    std::vector<std::uint32_t> queue(problem.Size());
    std::vector<std::uint32_t> seen(problem.Size(), 0);
    std::uint32_t stamp = 0;
    const auto search = [&](std::vector<std::uint8_t>& p) {
      return problem.Holds(p.data(), queue.data(), seen.data(), ++stamp);
    };
    std::mt19937_64 rng(5);
    const std::vector<std::uint32_t>& drawn = problem.Drawn();
    for (std::uint32_t v : drawn) present[v] = rng() % 2;
    pieces.Reset(present.data());
    for (int step = 0; step < 3000; ++step) {
      const std::uint32_t v = drawn[rng() % drawn.size()];
      if (present[v]) {
        present[v] = 0;
        pieces.Remove(v);
      } else {
        present[v] = 1;
        pieces.Add(v);
      }
      const bool holds = search(present);
      ASSERT_EQ(pieces.Holds(), holds) << c.name << " step " << step;
      // A few absent vertices at once, the pieces left as they are.
      std::vector<std::uint32_t> arrivals;
      std::vector<std::uint8_t> with = present;
      for (std::uint32_t u : drawn) {
        if (!present[u] && rng() % 4 == 0) {
          arrivals.push_back(u);
          with[u] = 1;
        }
      }
      ASSERT_EQ(pieces.HoldsWith(arrivals), search(with)) << c.name << " step " << step;
      ASSERT_EQ(pieces.Holds(), holds) << c.name << " step " << step;
      if (holds) continue;  // (Completes asks only of failing states)
      for (std::uint32_t u : drawn) {
        if (present[u]) continue;
        present[u] = 1;
        const bool completes = search(present);
        present[u] = 0;
        ASSERT_EQ(pieces.Completes(u), completes) << c.name << " step " << step << " vertex " << u;
      }
      // Now and then from scratch, as each sweep starts.
      if (step % 500 == 499) pieces.Reset(present.data());
    }
  }
}

// Lists that name an edge one way only are not symmetric (reach along them is not reach along
// the edges either way).
TEST(PresentComponents, OneWayListsAreNotSymmetric) {
  kGraph g = MakeGraphT(4, PathEdges(4), {1, 4}, 0.5);
  EXPECT_TRUE(PresentComponents::Symmetric(Prepared(g, 1)));
  // Drop vertex 2 from vertex 3's list: the edge 2-3 stays listed by 2 only.
  g.FO.erase(g.FO.begin() + g.KAO[2]);
  for (std::size_t i = 3; i < g.KAO.size(); ++i) --g.KAO[i];
  EXPECT_FALSE(PresentComponents::Symmetric(Prepared(g, 1)));
}

// The sweep that keeps pieces and the one that searches draw the same levels and the same
// replicates, bit for bit.
TEST(PresentComponents, SweepsKeepingPiecesDrawTheSameBitsAsSearching) {
  for (const PiecesCase& c : PiecesCases()) {
    const SamplingProblem problem = Prepared(c.graph, c.numb);
    if (problem.IsExact()) continue;
    SplittingSampler kept(problem, 3);
    SplittingSampler searched(problem, 3);
    searched.KeepPieces(false);
    ASSERT_TRUE(kept.PlaceLevels(128, 2, nullptr));
    ASSERT_TRUE(searched.PlaceLevels(128, 1, nullptr));
    ASSERT_EQ(kept.Levels(), searched.Levels()) << c.name;
    SplittingSampler::Scratch a = kept.NewScratch();
    SplittingSampler::Scratch b = searched.NewScratch();
    for (std::uint64_t i = 0; i < 300; ++i) {
      ASSERT_EQ(kept.Replicate(i, a), searched.Replicate(i, b)) << c.name << " replicate " << i;
    }
  }
}

}  // namespace
}  // namespace termplace
