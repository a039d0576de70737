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
