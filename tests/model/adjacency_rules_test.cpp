// The shared rules of the compressed adjacency form, in the looser form the evaluation accepts
// (offsets need not start at 0 nor end at the end of FO).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "model/adjacency_rules.h"

namespace termplace {
namespace {

TEST(AdjacencyRules, VertexCountInRange) {
  EXPECT_FALSE(VertexCountInRange(massiv{}));
  EXPECT_FALSE(VertexCountInRange(massiv{0}));
  EXPECT_TRUE(VertexCountInRange(massiv{0, 0}));
  EXPECT_TRUE(VertexCountInRange(massiv(kAdjacencyListLimit, 0)));
  EXPECT_FALSE(VertexCountInRange(massiv(kAdjacencyListLimit + 1, 0)));
}

TEST(AdjacencyRules, FirstDecreasingOffset) {
  EXPECT_EQ(FirstDecreasingOffset(massiv{}), 0u);
  EXPECT_EQ(FirstDecreasingOffset(massiv{3, 3, 5}), 0u);
  EXPECT_EQ(FirstDecreasingOffset(massiv{0, 2, 1, 0}), 2u);  // the first of two
}

struct StrayCase {
  std::string name;
  massiv KAO;
  massiv FO;
  bool found;
  std::size_t index;
  std::size_t owner;
};

TEST(AdjacencyRules, FindStrayNeighbour) {
  const StrayCase cases[] = {
      {"AllInRange", {0, 1, 2}, {2, 1}, false, 0, 0},
      {"Zero", {0, 1, 2}, {2, 0}, true, 1, 2},
      {"PastN", {0, 2, 2}, {2, 3}, true, 1, 1},
      // Entries before KAO[0] and from KAO[n] on are not listed: never looked at.
      {"OutsideTheListedRange", {1, 2, 3}, {0, 2, 1, 9}, false, 0, 0},
      {"FirstOfSeveral", {0, 1, 3}, {7, 0, 9}, true, 0, 1},
  };
  for (const StrayCase& c : cases) {
    std::size_t index = 99;
    std::size_t owner = 99;
    EXPECT_EQ(FindStrayNeighbour(c.KAO, c.FO, &index, &owner), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(index, c.index) << c.name;
      EXPECT_EQ(owner, c.owner) << c.name;
    }
  }
}

}  // namespace
}  // namespace termplace
