// Ranking layouts: 1 - R decides where R rounds to the same double.
#include <gtest/gtest.h>

#include <vector>

#include "model/layout_score.h"

namespace termplace {
namespace {

TEST(MoreReliableTest, UnreliabilityDecidesWhereTheReliabilitiesAreEqual) {
  struct Case {
    LayoutScore a;
    LayoutScore b;
    bool aBetter;
    bool bBetter;
  };
  const std::vector<Case> cases = {
      {{0.9, 0.1}, {0.8, 0.2}, true, false},
      // Both round to R 1.0: the failure probabilities are what tells them apart.
      {{1.0, 1e-30}, {1.0, 1e-20}, true, false},
      {{1.0, 3e-17}, {1.0, 2e-17}, false, true},
      // R one rounding step apart the wrong way (noise in R's last bit): Q still decides.
      {{1.0 - 1.1102230246251565e-16, 1e-40}, {1.0, 1e-18}, true, false},
      // Equal scores are a tie: neither is better, so callers keep their first-listed rule.
      {{1.0, 1e-25}, {1.0, 1e-25}, false, false},
      {{0.0, 1.0}, {0.0, 1.0}, false, false},
      // Q differing in its last bits only (a mirror image's): a tie, the first listed is kept.
      {{1.0, 4.6765224999999931e-06}, {1.0, 4.6765225000000016e-06}, false, false},
      {{0.3, 0.7}, {0.3, 0.7 * (1 + 1e-9)}, true, false},
      {{1.0, 0.0}, {1.0, 1e-300}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoreReliable(c.a, c.b), c.aBetter) << c.a.r << " " << c.a.q;
    EXPECT_EQ(MoreReliable(c.b, c.a), c.bBetter) << c.b.r << " " << c.b.q;
  }
}

TEST(MoreReliableTest, AReliabilityAloneStandsForItsComplement) {
  EXPECT_EQ(ScoreOfReliability(0.25), (LayoutScore{0.25, 0.75}));
  EXPECT_EQ(ScoreOfReliability(0.0), (LayoutScore{0.0, 1.0}));
  EXPECT_TRUE(MoreReliable(ScoreOfReliability(0.7), ScoreOfReliability(0.6)));
}

}  // namespace
}  // namespace termplace
