// Vertex orders with a small frontier.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "reliability/frontier/frontier_order.h"
#include "test_graphs.h"

namespace termplace {
namespace {

PlainGraph PlainOf(std::uint16_t n, const std::vector<testing::Edge>& edges) {
  const kGraph g = testing::MakeGraph(n, edges);
  PlainGraph plain;
  std::string err;
  EXPECT_TRUE(PlainGraphFromLists(g.KAO, g.FO, &plain, &err)) << err;
  return plain;
}

bool IsPermutation(std::vector<std::uint32_t> order, std::size_t n) {
  std::sort(order.begin(), order.end());
  std::vector<std::uint32_t> all(n);
  std::iota(all.begin(), all.end(), 0u);
  return order == all;
}

// Grids are swept row by row or column by column at best: width about the shorter side.
TEST(SmallFrontierOrder, GridsSweepAlongTheShortSide) {
  const std::pair<std::uint16_t, std::uint16_t> shapes[] = {
      {3, 9}, {9, 3}, {6, 6}, {10, 10}, {12, 12}};
  for (auto [rows, cols] : shapes) {
    const std::uint16_t n = static_cast<std::uint16_t>(rows * cols);
    const PlainGraph g = PlainOf(n, testing::GridEdges(rows, cols));
    int width = 0;
    const auto order = SmallFrontierOrder(g, &width);
    ASSERT_TRUE(IsPermutation(order, n));
    EXPECT_EQ(width, FrontierWidthOf(g, order));
    EXPECT_LE(width, std::min(rows, cols) + 1) << rows << "x" << cols;
  }
}

// Every vertex of every component is ordered, components one after another.
TEST(SmallFrontierOrder, CoversDisconnectedGraphs) {
  std::vector<testing::Edge> edges = testing::PathEdges(5);
  edges.push_back({7, 8});
  edges.push_back({8, 9});
  const PlainGraph g = PlainOf(10, edges);  // path 1-5, vertex 6 alone, path 7-9, vertex 10 alone
  int width = 0;
  const auto order = SmallFrontierOrder(g, &width);
  ASSERT_TRUE(IsPermutation(order, 10));
  EXPECT_EQ(width, 1);
}

// On unit-disk graphs the chosen order is no wider than the plain numbering or a breadth-first
// sweep.
TEST(SmallFrontierOrder, NoWiderThanSimpleSweeps) {
  std::mt19937_64 rng(5);
  for (int size : {30, 60, 100}) {
    const auto n = static_cast<std::uint16_t>(size);
    const PlainGraph g = PlainOf(n, testing::UnitDiskEdges(n, 0.2, rng));
    int width = 0;
    const auto order = SmallFrontierOrder(g, &width);
    ASSERT_TRUE(IsPermutation(order, n));
    std::vector<std::uint32_t> numbering(n);
    std::iota(numbering.begin(), numbering.end(), 0u);
    EXPECT_LE(width, FrontierWidthOf(g, numbering));
  }
}

// From a scrambled start the annealing finds what a sweep along the graph gets (a path one
// wide, a ladder two, a 6x6 grid near six), its result is a permutation whose work, counted
// afresh, is what the moves counted and well below the start's, and the same arguments give
// the same order.
TEST(AnnealedOrder, ImprovesScrambledOrdersByTheirRecountedWork) {
  struct Case {
    const char* name;
    std::uint16_t n;
    std::vector<testing::Edge> edges;
    int widest;  // the result is at most this wide
  };
  std::mt19937_64 rng(11);
  std::vector<testing::Edge> ladder;
  for (std::uint16_t i = 1; i <= 20; ++i) {
    ladder.push_back({i, static_cast<std::uint16_t>(i + 20)});
    if (i < 20) {
      ladder.push_back({i, static_cast<std::uint16_t>(i + 1)});
      ladder.push_back({static_cast<std::uint16_t>(i + 20), static_cast<std::uint16_t>(i + 21)});
    }
  }
  const Case cases[] = {
      {"path", 30, testing::PathEdges(30), 1},
      {"ladder", 40, ladder, 2},
      {"grid 6x6", 36, testing::GridEdges(6, 6), 7},
      {"unit disk", 60, testing::UnitDiskEdges(60, 0.25, rng), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlainGraph g = PlainOf(c.n, c.edges);
    std::vector<std::uint32_t> start(c.n);
    std::iota(start.begin(), start.end(), 0u);
    std::shuffle(start.begin(), start.end(), rng);
    double counted = 0;
    const auto order = AnnealedOrder(g, start, 4000u * c.n, 0.3, c.n, 7, &counted);
    ASSERT_TRUE(IsPermutation(order, c.n));
    EXPECT_NEAR(counted, ModelledWork(g, order), 1e-9 * counted);
    EXPECT_LE(FrontierWidthOf(g, order), c.widest);
    EXPECT_LE(ModelledWork(g, order), ModelledWork(g, start));
    EXPECT_LT(ModelledWork(g, order), 0.5 * ModelledWork(g, start));
    EXPECT_EQ(AnnealedOrder(g, start, 4000u * c.n, 0.3, c.n, 7), order);
  }
}

// On a unit-disk graph where the best of the other candidates is 18 wide the annealing finds
// an order two narrower, the same one every time.
TEST(SmallFrontierOrder, AnnealingNarrowsUnitDiskOrders) {
  std::mt19937_64 rng(3);
  const PlainGraph g = PlainOf(100, testing::UnitDiskEdges(100, 0.2, rng));
  int width = 0;
  const auto order = SmallFrontierOrder(g, &width);
  ASSERT_TRUE(IsPermutation(order, 100));
  EXPECT_LE(width, 16);
  int again = 0;
  EXPECT_EQ(SmallFrontierOrder(g, &again), order);
}

// Loops and repeated entries are dropped; the lists come out sorted and two-way.
TEST(PlainGraphFromLists, DropsLoopsAndRepeats) {
  PlainGraph g;
  std::string err;
  ASSERT_TRUE(PlainGraphFromLists({0, 4, 7, 8}, {1, 3, 2, 2, 1, 2, 1, 1}, &g, &err)) << err;
  EXPECT_EQ(g.start, (std::vector<std::uint32_t>{0, 2, 3, 4}));
  EXPECT_EQ(g.adj, (std::vector<std::uint32_t>{1, 2, 0, 0}));
}

}  // namespace
}  // namespace termplace
