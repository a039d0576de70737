// Edges drawn once each, whatever the adjacency lists repeat, omit or get wrong.
#include "drawing/network_edges.h"

#include <gtest/gtest.h>

namespace termplace {
namespace {

TEST(UndirectedEdgesTest, EachPairOnceSortedWithoutLoops) {
  struct Case {
    const char* name;
    massiv KAO;
    massiv FO;
    std::vector<Edge> expected;
  };
  // In the out-of-range case vertex 1 lists only 0 and 9, so edge 1-2 comes from vertex 2 alone.
  // In the overrun case KAO gives vertex 2 the entries 1 to 8 while FO holds just entry 0.
  const Case cases[] = {
      {"path listed from both ends", {0, 1, 3, 4}, {2, 1, 3, 2}, {{1, 2}, {2, 3}}},
      {"one-way entries", {0, 2, 2, 2}, {3, 2}, {{1, 2}, {1, 3}}},
      {"repeated entries", {0, 3, 5}, {2, 2, 2, 1, 1}, {{1, 2}}},
      {"loops dropped", {0, 2, 4}, {1, 2, 2, 1}, {{1, 2}}},
      {"entries outside 1..n dropped", {0, 2, 3}, {0, 9, 1}, {{1, 2}}},
      {"KAO running past FO", {0, 1, 9}, {2}, {{1, 2}}},
      {"lone vertices", {0, 0, 0, 0}, {}, {}},
      {"no vertex", {0}, {}, {}},
      {"empty KAO", {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The lists are compared element by element, so the order of the edges and the smaller vertex
    // coming first are part of the check.
    EXPECT_EQ(UndirectedEdges(c.KAO, c.FO), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace termplace
