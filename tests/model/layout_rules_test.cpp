// Candidate sites and fixed terminals: which vertices a free terminal may take, which layouts
// follow the rules, how many there are, and which rules no layout can follow.
#include "model/layout_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace termplace {
namespace {

/// Rules on a graph of n vertices from vertex lists.
LayoutRules Rules(std::size_t n, const massiv& candidates, const massiv& fixed) {
  LayoutRules rules;
  for (const std::uint16_t v : candidates) SetMark(rules, n, v, SiteMark::Candidate);
  for (const std::uint16_t v : fixed) SetMark(rules, n, v, SiteMark::Fixed);
  return rules;
}

TEST(LayoutRules, FreeSitesAreTheCandidatesThatAreNotFixed) {
  const struct {
    const char* name;
    massiv candidates, fixed;
    massiv free, fixedSites;
  } cases[] = {
      {"nothing marked", {}, {}, {1, 2, 3, 4, 5}, {}},
      {"candidates only", {2, 4}, {}, {2, 4}, {}},
      {"fixed only: every other vertex", {}, {3}, {1, 2, 4, 5}, {3}},
      {"both", {1, 2, 5}, {4}, {1, 2, 5}, {4}},
  };
  for (const auto& c : cases) {
    const LayoutRules rules = Rules(5, c.candidates, c.fixed);
    EXPECT_EQ(FreeSites(rules, 5), c.free) << c.name;
    EXPECT_EQ(FixedSites(rules), c.fixedSites) << c.name;
    EXPECT_EQ(RulesRestrict(rules), !c.candidates.empty() || !c.fixed.empty()) << c.name;
    for (std::size_t v = 1; v <= 5; ++v) {
      const bool free = std::find(c.free.begin(), c.free.end(), v) != c.free.end();
      EXPECT_EQ(IsFreeSite(rules, v), free) << c.name << " vertex " << v;
    }
  }
}

TEST(LayoutRules, MarksCycleAndAFixedCandidateStaysFixed) {
  LayoutRules rules;
  SiteMark mark = SiteMark::Free;
  const SiteMark cycle[] = {SiteMark::Candidate, SiteMark::Fixed, SiteMark::Free};
  for (const SiteMark next : cycle) {
    mark = NextMark(mark);
    EXPECT_EQ(mark, next);
    SetMark(rules, 4, 2, mark);
    EXPECT_EQ(MarkOf(rules, 2), mark);
  }
  // Back at free, nothing is marked: the masks are empty, as for a graph never marked.
  EXPECT_EQ(rules, LayoutRules{});
  SetMark(rules, 4, 9, SiteMark::Fixed);  // no such vertex
  EXPECT_EQ(rules, LayoutRules{});

  // A vertex in both masks (as two lists may give it) is fixed and takes no free terminal.
  LayoutRules both;
  both.candidates = {0, 1, 1, 0, 0};
  both.fixed = {0, 0, 1, 0, 0};
  EXPECT_EQ(MarkOf(both, 2), SiteMark::Fixed);
  EXPECT_EQ(FreeSites(both, 4), (massiv{1}));
}

TEST(LayoutRules, LayoutsFollowTheRulesOnlyWithEveryFixedTerminalAndFreeOnesOnCandidates) {
  const LayoutRules rules = Rules(5, {1, 2}, {4});
  const struct {
    massiv layout;
    bool follows;
  } cases[] = {
      {{0, 1, 0, 0, 1, 0}, true},   // 1 free on a candidate, 4 fixed
      {{0, 1, 1, 0, 1, 0}, true},   // both candidates
      {{0, 0, 0, 0, 1, 0}, true},   // the fixed terminal alone
      {{0, 1, 0, 0, 0, 0}, false},  // 4 missing
      {{0, 0, 0, 1, 1, 0}, false},  // 3 is no candidate
      {{0, 1, 0, 0, 1, 1}, false},  // nor 5
      {{0, 1, 0, 0}, false},        // too short to hold the fixed 4
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutFollowsRules(rules, c.layout), c.follows) << ::testing::PrintToString(c.layout);
  }
  EXPECT_TRUE(LayoutFollowsRules(LayoutRules{}, {0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(LayoutWithFixed(rules, 5, {2}), (massiv{0, 0, 1, 0, 1, 0}));
}

TEST(LayoutRules, ChecksAndCountsTheLayoutsThatCanFollowTheRules) {
  const struct {
    const char* name;
    std::size_t n, terms;
    massiv candidates, fixed;
    std::uint64_t count;  ///< allowed layouts; 0: refused
    const char* reason;   ///< a part of the refusal
  } cases[] = {
      {"no rules: C(6, 2)", 6, 2, {}, {}, 15, ""},
      {"three candidates: C(3, 2)", 6, 2, {1, 3, 5}, {}, 3, ""},
      {"fixed counted in T: C(5, 1)", 6, 2, {}, {6}, 5, ""},
      {"both: C(2, 1)", 6, 3, {1, 2}, {5, 6}, 2, ""},
      {"every terminal fixed: one layout", 6, 2, {}, {2, 3}, 1, ""},
      {"candidates exactly enough", 6, 3, {1, 2}, {4}, 1, ""},
      {"a fixed candidate counts once",
       6,
       3,
       {1, 4},
       {4},
       0,
       "needs 2 more, but only 1 candidate "
       "site is not fixed"},
      {"more fixed than T",
       6,
       2,
       {},
       {1, 2, 3},
       0,
       "3 fixed terminals are more than the T = 2 terminals"},
      {"too few candidates",
       6,
       4,
       {1, 2},
       {6},
       0,
       "a layout of T = 4 terminals with 1 fixed terminal needs 3 more, but only 2 candidate "
       "sites are not fixed"},
  };
  for (const auto& c : cases) {
    const LayoutRules rules = Rules(c.n, c.candidates, c.fixed);
    std::string err;
    EXPECT_EQ(CheckLayoutRules(rules, c.terms, c.n, &err), c.count > 0) << c.name;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(AllowedLayoutCount(rules, c.n, c.terms, 1000), c.count) << c.name;
  }
  // Marks of another graph are refused, whatever they mark.
  std::string err;
  EXPECT_FALSE(CheckLayoutRules(Rules(8, {1}, {}), 2, 6, &err));
  EXPECT_EQ(err,
            "the candidate and fixed marks are of a graph of 8 vertices, not of this one of 6");
  EXPECT_EQ(AllowedLayoutCount(LayoutRules{}, 60, 30, 1000), 1001u) << "capped";
}

}  // namespace
}  // namespace termplace
