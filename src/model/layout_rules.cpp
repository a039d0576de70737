/*
 * Answers which vertices may hold terminals, from two masks indexed by vertex number, one for
 * candidates and one for fixed terminals. The queries go through one bounds-checked mask test, so
 * an empty mask reads as nothing marked, and a candidate mask without marks leaves every vertex
 * that is not fixed open. Counting, checking and building layouts rest on the lists of fixed and
 * free sites, with the fixed ones taken off the terminal count first. SetMark is the one function
 * here that changes the rules; the others only read them.
 */
#include "model/layout_rules.h"

#include <algorithm>

namespace termplace {
namespace {

bool Marked(const massiv& mask, std::size_t v) { return v < mask.size() && mask[v] == 1; }

bool AnyMarked(const massiv& mask) {
  return std::find(mask.begin(), mask.end(), std::uint16_t{1}) != mask.end();
}

/// C(n, k), or cap + 1 once a partial product passes cap. C(n, i) grows with i up to n / 2, so
/// once a partial value passes cap the result does too; each step multiplies a value <= cap by
/// at most n (below 2^16), so no cap below 2^48 overflows. O(min(k, n - k)).
std::uint64_t ChooseCapped(std::uint64_t n, std::uint64_t k, std::uint64_t cap) {
  // Besides giving the right count, this keeps n - k below from wrapping around.
  if (k > n) return 0;
  k = std::min(k, n - k);
  std::uint64_t c = 1;
  for (std::uint64_t i = 0; i < k; ++i) {
    // The division leaves no remainder, because after step i the value is C(n, i + 1). For C(5,
    // 3), k becomes 2 and the values are 5, then 5 * 4 / 2 = 10; with a cap of 6 the result is 7.
    c = c * (n - i) / (i + 1);
    if (c > cap) return cap + 1;
  }
  return c;
}

// The words may include the verb, so the messages agree in number: "1 fixed terminal is", "2 fixed
// terminals are". Zero takes the plural.
std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool RulesRestrict(const LayoutRules& rules) {
  return AnyMarked(rules.candidates) || AnyMarked(rules.fixed);
}

bool IsFixedSite(const LayoutRules& rules, std::size_t v) { return Marked(rules.fixed, v); }

// Being fixed wins over being a candidate, so a vertex marked as both is not counted among the
// free sites.
bool IsFreeSite(const LayoutRules& rules, std::size_t v) {
  if (IsFixedSite(rules, v)) return false;
  return Marked(rules.candidates, v) || !AnyMarked(rules.candidates);
}

massiv FixedSites(const LayoutRules& rules) {
  massiv sites;
  for (std::size_t v = 1; v < rules.fixed.size(); ++v) {
    if (rules.fixed[v] == 1) sites.push_back(static_cast<std::uint16_t>(v));
  }
  return sites;
}

massiv FreeSites(const LayoutRules& rules, std::size_t n) {
  // Looked up once for the whole loop; asking IsFreeSite for each vertex could scan the mask every
  // time and make this quadratic.
  const bool anyCandidate = AnyMarked(rules.candidates);
  massiv sites;
  for (std::size_t v = 1; v <= n; ++v) {
    if (IsFixedSite(rules, v)) continue;
    if (anyCandidate && !Marked(rules.candidates, v)) continue;
    sites.push_back(static_cast<std::uint16_t>(v));
  }
  return sites;
}

SiteMark MarkOf(const LayoutRules& rules, std::size_t v) {
  if (IsFixedSite(rules, v)) return SiteMark::Fixed;
  if (Marked(rules.candidates, v)) return SiteMark::Candidate;
  return SiteMark::Free;
}

// Sets one mask and clears the other at v, so a vertex marked here is never both candidate and
// fixed. A v outside 1..n changes nothing, not even the mask sizes.
void SetMark(LayoutRules& rules, std::size_t n, std::size_t v, SiteMark mark) {
  if (v < 1 || v > n) return;
  rules.candidates.resize(n + 1, 0);
  rules.fixed.resize(n + 1, 0);
  rules.candidates[v] = mark == SiteMark::Candidate ? 1 : 0;
  rules.fixed[v] = mark == SiteMark::Fixed ? 1 : 0;
  // A mask of zeros and an empty one mean the same but compare unequal, so clearing lets rules
  // without marks equal default ones.
  if (!AnyMarked(rules.candidates)) rules.candidates.clear();
  if (!AnyMarked(rules.fixed)) rules.fixed.clear();
}

SiteMark NextMark(SiteMark mark) {
  switch (mark) {
    case SiteMark::Free:
      return SiteMark::Candidate;
    case SiteMark::Candidate:
      return SiteMark::Fixed;
    case SiteMark::Fixed:
      break;
  }
  return SiteMark::Free;
}

bool LayoutFollowsRules(const LayoutRules& rules, const massiv& layout) {
  const bool anyCandidate = AnyMarked(rules.candidates);
  for (std::size_t v = 1; v < layout.size(); ++v) {
    const bool fixed = IsFixedSite(rules, v);
    if (fixed && layout[v] != 1) return false;
    // Reached for vertices that are not fixed: with fixed 1 and candidates 2 and 3, terminals {1,
    // 2} pass, {1, 4} fail here and {2, 3} fail above for lack of 1.
    if (!fixed && layout[v] == 1 && anyCandidate && !Marked(rules.candidates, v)) return false;
  }
  // A fixed vertex the layout does not reach is not in it.
  for (std::size_t v = layout.size(); v < rules.fixed.size(); ++v) {
    if (rules.fixed[v] == 1) return false;
  }
  return true;
}

std::uint64_t AllowedLayoutCount(const LayoutRules& rules, std::size_t n, std::size_t terms,
                                 std::uint64_t cap) {
  const std::size_t fixed = FixedSites(rules).size();
  // The counts are unsigned, so terms - fixed would wrap around without this test. With one fixed
  // vertex, three free sites and terms = 3 the result is C(3, 2) = 3.
  if (fixed > terms) return 0;
  return ChooseCapped(FreeSites(rules, n).size(), terms - fixed, cap);
}

bool CheckLayoutRules(const LayoutRules& rules, std::size_t terms, std::size_t n,
                      std::string* err) {
  auto refuse = [err](std::string reason) {
    if (err) *err = std::move(reason);
    return false;
  };
  for (const massiv* mask : {&rules.candidates, &rules.fixed}) {
    // An empty mask suits a graph of any size. The sizes are checked before the counts because
    // FixedSites walks the whole mask while FreeSites stops at n.
    if (!mask->empty() && mask->size() != n + 1) {
      return refuse("the candidate and fixed marks are of a graph of " +
                    std::to_string(mask->size() - 1) + " vertices, not of this one of " +
                    std::to_string(n));
    }
  }
  const std::size_t fixed = FixedSites(rules).size();
  if (fixed > terms) {
    return refuse(Plural(fixed, "fixed terminal is", "fixed terminals are") +
                  " more than the T = " + std::to_string(terms) + " terminals of a layout");
  }
  const std::size_t free = FreeSites(rules, n).size();
  // The subtraction relies on the refusal above. With T = 4, one fixed terminal and two other
  // candidates, 3 more are needed and 2 sites are left, so the rules are refused.
  if (free < terms - fixed) {
    const std::string sites = AnyMarked(rules.candidates)
                                  ? Plural(free, "candidate site is", "candidate sites are")
                                  : Plural(free, "vertex is", "vertices are");
    return refuse("a layout of T = " + std::to_string(terms) + " terminals with " +
                  Plural(fixed, "fixed terminal", "fixed terminals") + " needs " +
                  std::to_string(terms - fixed) + " more, but only " + sites + " not fixed");
  }
  return true;
}

massiv LayoutWithFixed(const LayoutRules& rules, std::size_t n, const massiv& chosen) {
  massiv layout(n + 1, 0);
  for (std::size_t v = 1; v <= n; ++v) {
    if (IsFixedSite(rules, v)) layout[v] = 1;
  }
  // Numbers outside 1..n are skipped, and a repeated or already fixed one adds nothing, so the
  // layout can hold fewer terminals than the two counts together. Whether a chosen vertex is a
  // candidate is not checked here.
  for (const std::uint16_t v : chosen) {
    if (v >= 1 && v <= n) layout[v] = 1;
  }
  return layout;
}

}  // namespace termplace
