// Vertex positions from Graphviz: grids look like grids, pieces and lone vertices get places of
// their own, the same graph always gives the same picture, also from several threads at once.
#include "drawing/graph_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "drawing_test_graphs.h"

namespace termplace {
namespace {

using testing::TestGraph;

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

NetworkPositions Place(const TestGraph& g, LayoutMethod method = LayoutMethod::Auto) {
  NetworkPositions positions;
  std::string err;
  // An ASSERT cannot be used in a function that returns a value, so after a failure the caller
  // goes on with whatever positions were filled in.
  EXPECT_TRUE(ComputePositions(g.KAO, g.FO, method, &positions, &err)) << err;
  return positions;
}

// Upper median of the edge lengths: 40 edges give the element at index 20 after sorting. The graph
// must have at least one edge, since an empty list has no element 0.
double MedianEdge(const NetworkPositions& p) {
  std::vector<double> lengths;
  // Edge ends are numbered from 1, while the position list starts at 0.
  for (const Edge& e : p.edges) lengths.push_back(Distance(p.at[e.u - 1], p.at[e.v - 1]));
  std::sort(lengths.begin(), lengths.end());
  return lengths[lengths.size() / 2];
}

/// Smallest distance between two vertices.
double ClosestPair(const NetworkPositions& p) {
  // Stays infinite for fewer than two vertices, so a lower bound on the result then holds
  // trivially.
  double closest = INFINITY;
  for (std::size_t a = 0; a < p.at.size(); ++a) {
    for (std::size_t b = a + 1; b < p.at.size(); ++b)
      closest = std::min(closest, Distance(p.at[a], p.at[b]));
  }
  return closest;
}

// Checks that each position is finite and lies within 0..width and 0..height. The slack of 1e-9
// lets a vertex sit on the border despite rounding.
void ExpectInsideExtent(const NetworkPositions& p) {
  for (std::size_t v = 0; v < p.at.size(); ++v) {
    EXPECT_TRUE(std::isfinite(p.at[v].x) && std::isfinite(p.at[v].y)) << "vertex " << v + 1;
    EXPECT_GE(p.at[v].x, -1e-9);
    EXPECT_LE(p.at[v].x, p.width + 1e-9);
    EXPECT_GE(p.at[v].y, -1e-9);
    EXPECT_LE(p.at[v].y, p.height + 1e-9);
  }
}

TEST(GraphLayoutTest, AGridComesOutAsAnUprightGridReadRowByRow) {
  for (LayoutMethod method : {LayoutMethod::Neato, LayoutMethod::Sfdp}) {
    const NetworkPositions p = Place(testing::Grid(5, 5), method);
    // Names the layout method in each failure message of this round, as both methods run the same
    // checks.
    SCOPED_TRACE(p.method);
    ASSERT_EQ(p.at.size(), 25u);
    ExpectInsideExtent(p);
    // The limits below are fractions of this length, so the test does not depend on the scale the
    // layout engine picks.
    const double edge = MedianEdge(p);
    // Every grid edge about as long as the others, no two vertices closer than half an edge.
    for (const Edge& e : p.edges) {
      EXPECT_NEAR(Distance(p.at[e.u - 1], p.at[e.v - 1]), edge, 0.3 * edge) << e.u << "-" << e.v;
    }
    EXPECT_GT(ClosestPair(p), 0.5 * edge);
    // Sfdp may turn the grid, so only its edge lengths and spacing are checked, not its
    // orientation.
    if (method != LayoutMethod::Neato) continue;
    // neato keeps the grid square to the page, vertex 1 at the upper left and rows level.
    const auto at = [&p](int v) { return p.at[static_cast<std::size_t>(v - 1)]; };
    // Vertices 1, 5 and 21 are the upper left, upper right and lower left corners of the 5 x 5
    // grid. Vertex 21 needs the larger y, so y grows downwards here.
    EXPECT_LT(at(1).x, at(5).x);
    EXPECT_LT(at(1).y, at(21).y);
    for (int row = 0; row < 5; ++row) {
      for (int col = 1; col < 5; ++col) {
        // Each vertex is compared with the first one in its row for y, and the next line swaps the
        // roles to compare x down a column. With row 2 and col 3, vertex 14 is held against 11 in
        // y, and vertex 18 against 3 in x.
        EXPECT_NEAR(at(row * 5 + col + 1).y, at(row * 5 + 1).y, 0.25 * edge) << row << "," << col;
        EXPECT_NEAR(at(col * 5 + row + 1).x, at(row + 1).x, 0.25 * edge) << col << "," << row;
      }
    }
  }
}

TEST(GraphLayoutTest, PiecesAndLoneVerticesEachGetAPlaceOfTheirOwn) {
  // Two triangles, a path 7 - 8, and vertices 9 and 10 with no neighbour.
  const TestGraph g =
      testing::FromEdges(10, {{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {6, 4}, {7, 8}});
  for (LayoutMethod method : {LayoutMethod::Neato, LayoutMethod::Sfdp}) {
    const NetworkPositions p = Place(g, method);
    SCOPED_TRACE(p.method);
    ASSERT_EQ(p.at.size(), 10u);
    // Three edges for each triangle and one for the path; the lone vertices add none.
    EXPECT_EQ(p.edges.size(), 7u);
    ExpectInsideExtent(p);
    // The closest pair is taken over all ten vertices, so pieces laid on top of each other or a
    // lone vertex dropped onto a triangle would fail here.
    EXPECT_GT(ClosestPair(p), 0.3 * MedianEdge(p));
  }
}

TEST(GraphLayoutTest, TinyGraphsArePlaced) {
  EXPECT_TRUE(Place(testing::FromEdges(0, {})).at.empty());
  const NetworkPositions one = Place(testing::FromEdges(1, {}));
  ASSERT_EQ(one.at.size(), 1u);
  // A single vertex spans no distance, so the extent is zero rather than some default size.
  EXPECT_EQ(one.width, 0);
  const NetworkPositions two = Place(testing::FromEdges(2, {{1, 2}}));
  ASSERT_EQ(two.at.size(), 2u);
  EXPECT_GT(Distance(two.at[0], two.at[1]), 1);
}

TEST(GraphLayoutTest, AutoTakesNeatoBelowTheThresholdAndSfdpFromIt) {
  // The threshold itself already belongs to sfdp, so both sides of the boundary are checked.
  EXPECT_EQ(ResolveLayoutMethod(LayoutMethod::Auto, kSfdpFromVertices - 1), LayoutMethod::Neato);
  EXPECT_EQ(ResolveLayoutMethod(LayoutMethod::Auto, kSfdpFromVertices), LayoutMethod::Sfdp);
  // A method asked for by name is kept whatever the vertex count; only Auto looks at the size.
  EXPECT_EQ(ResolveLayoutMethod(LayoutMethod::Neato, 100000), LayoutMethod::Neato);
  EXPECT_EQ(Place(testing::Grid(2, 2)).method, "neato");
  EXPECT_EQ(Place(testing::Grid(2, 2), LayoutMethod::Sfdp).method, "sfdp");
}

TEST(GraphLayoutTest, NeighboursOfAUnitDiskNetworkStayCloserThanOtherPairs) {
  const TestGraph g = testing::UnitDisk(100, 0.2, 11);
  const NetworkPositions p = Place(g);
  double edgeSum = 0;
  for (const Edge& e : p.edges) edgeSum += Distance(p.at[e.u - 1], p.at[e.v - 1]);
  double pairSum = 0;
  for (std::size_t a = 0; a < p.at.size(); ++a) {
    for (std::size_t b = a + 1; b < p.at.size(); ++b) pairSum += Distance(p.at[a], p.at[b]);
  }
  // 100 vertices form 4950 unordered pairs, the number of terms added to pairSum. The mean edge
  // must be shorter than 0.4 times the mean distance over those pairs.
  const double pairs = 100.0 * 99 / 2;
  EXPECT_LT(edgeSum / static_cast<double>(p.edges.size()), 0.4 * pairSum / pairs);
}

TEST(GraphLayoutTest, SameGraphSamePositionsAlsoFromSeveralThreadsAtOnce) {
  const TestGraph g = testing::UnitDisk(120, 0.18, 5);
  const NetworkPositions serial = Place(g);
  // Sized before any thread starts, so the references captured below stay valid and each thread
  // writes to its own element.
  std::vector<NetworkPositions> results(4);
  std::vector<std::thread> threads;
  for (NetworkPositions& r : results) {
    threads.emplace_back([&g, &r] {
      // Each thread has its own error string; the graph is the one object they share, and they
      // only read it.
      std::string err;
      EXPECT_TRUE(ComputePositions(g.KAO, g.FO, LayoutMethod::Auto, &r, &err)) << err;
    });
  }
  // All threads must finish before the results are read, and a std::thread destroyed while still
  // joinable would end the program.
  for (std::thread& t : threads) t.join();
  // Graphviz's solver may round differently from one call to the next; far below a pixel.
  const double tolerance = 1e-6 * (serial.width + serial.height);
  for (const NetworkPositions& r : results) {
    // Stops on a size mismatch, because the loop below indexes both lists with the same v.
    ASSERT_EQ(r.at.size(), serial.at.size());
    for (std::size_t v = 0; v < r.at.size(); ++v) {
      EXPECT_NEAR(r.at[v].x, serial.at[v].x, tolerance) << v + 1;
      EXPECT_NEAR(r.at[v].y, serial.at[v].y, tolerance) << v + 1;
    }
  }
}

}  // namespace
}  // namespace termplace
