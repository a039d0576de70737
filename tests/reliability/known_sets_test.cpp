#include "reliability/sampling/cuts/known_sets.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace termplace {
namespace {

// Sets are told apart by content: two distinct sets under one hash are both kept, and a set met
// again is known whichever hash found it first.
TEST(KnownSets, DistinctSetsUnderOneHashAreBothKept) {
  KnownSets known;
  const std::uint64_t hash = 42;
  EXPECT_TRUE(known.Insert({1, 2, 3}, hash));
  EXPECT_TRUE(known.Insert({4, 5}, hash));
  EXPECT_FALSE(known.Insert({1, 2, 3}, hash));
  EXPECT_TRUE(known.Contains({4, 5}, hash));
  EXPECT_FALSE(known.Contains({4, 6}, hash));
}

// The summed hash is the same whatever the order of the additions, so a set kept step by step
// and one hashed whole meet.
TEST(KnownSets, StepwiseHashMatchesWholeHash) {
  KnownSets known;
  const std::vector<std::uint32_t> set{3, 7, 9};
  EXPECT_TRUE(known.Insert(set, VertexWord(9) + VertexWord(3) + VertexWord(7)));
  EXPECT_FALSE(known.Insert(set));
  EXPECT_TRUE(known.Insert({}));
  EXPECT_FALSE(known.Insert({}));
}

}  // namespace
}  // namespace termplace
