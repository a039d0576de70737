// Where the terminals of a layout may stand: candidate sites and fixed terminals, and the pure
// helpers every operator, the local search and the enumeration read them through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/graph_types.h"

namespace termplace {

/// The rules a layout follows. A fixed terminal is a terminal of every layout and counts in
/// T; the other terminals (the free ones) stand only on candidate sites. Both masks hold n + 1
/// entries (entry 0 unused) or none: no candidates means every vertex is one, no fixed mask
/// means no vertex is fixed. A fixed vertex may also be marked a candidate; it stays fixed.
struct LayoutRules {
  massiv candidates;  ///< candidates[v] == 1: a free terminal may stand on v
  massiv fixed;       ///< fixed[v] == 1: v is a terminal of every layout
  bool operator==(const LayoutRules&) const = default;
};

/// What a vertex is under the rules, as the window cycles it: free, candidate, fixed.
enum class SiteMark : std::uint8_t { Free, Candidate, Fixed };

/// Whether the rules restrict anything (a candidate or a fixed vertex is marked). O(n).
bool RulesRestrict(const LayoutRules& rules);

/// Whether vertex v is a fixed terminal. O(1).
bool IsFixedSite(const LayoutRules& rules, std::size_t v);

/// Whether vertex v may hold a free terminal: not fixed, and a candidate or no candidates are
/// marked at all. O(n) when no fixed vertex and no candidate is marked, else O(1).
bool IsFreeSite(const LayoutRules& rules, std::size_t v);

/// The fixed terminals, in increasing order. O(n).
massiv FixedSites(const LayoutRules& rules);

/// The vertices 1..n that may hold a free terminal, in increasing order. O(n).
massiv FreeSites(const LayoutRules& rules, std::size_t n);

/// The mark of vertex v (Fixed before Candidate; Free where neither mask marks it). O(1).
SiteMark MarkOf(const LayoutRules& rules, std::size_t v);

/// Sets the mark of vertex v (1..n) of an n-vertex graph, sizing the masks to n + 1 entries;
/// the masks end empty again when nothing is marked. O(n).
void SetMark(LayoutRules& rules, std::size_t n, std::size_t v, SiteMark mark);

/// The next mark in the window's cycle: free, candidate, fixed, free.
SiteMark NextMark(SiteMark mark);

/// Whether `layout` (n + 1 entries) follows the rules: every fixed vertex a terminal, every
/// other terminal on a free site. O(n).
bool LayoutFollowsRules(const LayoutRules& rules, const massiv& layout);

/// The number of layouts of `terms` terminals of an n-vertex graph that follow the rules,
/// C(free sites, terms - fixed), or cap + 1 when it is larger than cap (below 2^48); 0 when
/// there is none.
/// O(n + terms).
std::uint64_t AllowedLayoutCount(const LayoutRules& rules, std::size_t n, std::size_t terms,
                                 std::uint64_t cap);

/// Whether layouts of `terms` terminals of an n-vertex graph can follow the rules: the masks
/// are of this graph, the fixed terminals are at most `terms`, and the free sites hold the
/// terminals that are not fixed. False with the reason (the counts that do not fit) in *err.
/// The terminal count itself is checked apart (TerminalCountFits). O(n).
[[nodiscard]] bool CheckLayoutRules(const LayoutRules& rules, std::size_t terms, std::size_t n,
                                    std::string* err);

/// The layout of the fixed terminals and the free sites `chosen` (vertex numbers), n + 1
/// entries. O(n).
massiv LayoutWithFixed(const LayoutRules& rules, std::size_t n, const massiv& chosen);

}  // namespace termplace
