#include "input/graph_rules.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "input/graph_file.h"
#include "model/adjacency_rules.h"

namespace termplace {

namespace {

std::string Str(std::size_t value) { return std::to_string(value); }

std::string Times(std::size_t count) { return count == 1 ? "once" : Str(count) + " times"; }

/// Stores `reason` in *err (when given) and returns false.
bool Fail(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

// The likely cause of a broken rule, judged from the arrays' shape: the usual slips are a
// blank after the last number of a line and line breaks other than CR LF.
std::string LikelyCause(const massiv& KAO, const massiv& FO, bool decreasing) {
  if (FO.empty()) {
    return " Likely cause: FO is empty, so line 2 was not read as a list of its own. That "
           "happens when line 1 ends with a blank or tab (line 2 is then read into KAO), when "
           "the lines are broken by LF alone or CR alone instead of CR LF, or when the file "
           "has only one line.";
  }
  if (FO.back() == 0 && KAO.back() + 1u == FO.size()) {
    return " Likely cause: line 2 ends with a blank or tab after its last number, which adds "
           "an entry 0 at the end of FO.";
  }
  if (decreasing) {
    return " Likely cause: line 1 ends with a blank or tab, or the lines are broken by LF "
           "alone, so the numbers of the next line were read into KAO.";
  }
  return {};
}

// Every edge u-v must be listed as often from u as from v; false with the first edge that is
// not in *err.
bool EdgesListedFromBothEnds(const massiv& KAO, const massiv& FO, std::string* err) {
  const std::size_t n = KAO.size() - 1;
  std::vector<std::uint32_t> listed;    // (u << 16) | v for each entry v in the list of u
  std::vector<std::uint32_t> reversed;  // (v << 16) | u for the same entries
  listed.reserve(FO.size());
  reversed.reserve(FO.size());
  for (std::size_t u = 1; u <= n; ++u) {
    for (std::size_t i = KAO[u - 1]; i < KAO[u]; ++i) {
      listed.push_back(static_cast<std::uint32_t>(u << 16 | FO[i]));
      reversed.push_back(static_cast<std::uint32_t>(std::size_t{FO[i]} << 16 | u));
    }
  }
  std::sort(listed.begin(), listed.end());
  std::sort(reversed.begin(), reversed.end());
  const auto [at_listed, at_reversed] =
      std::mismatch(listed.begin(), listed.end(), reversed.begin(), reversed.end());
  if (at_listed == listed.end() && at_reversed == reversed.end()) return true;

  // Both sorted lists agree up to here; the smaller of the two differing pairs is an edge
  // listed a different number of times from its two ends.
  std::uint32_t pair = 0xFFFFFFFFu;
  if (at_listed != listed.end()) pair = *at_listed;
  if (at_reversed != reversed.end()) pair = std::min(pair, *at_reversed);
  std::size_t u = pair >> 16;
  std::size_t v = pair & 0xFFFFu;
  auto count = [&](std::size_t from, std::size_t to) {
    const auto key = static_cast<std::uint32_t>(from << 16 | to);
    const auto range = std::equal_range(listed.begin(), listed.end(), key);
    return static_cast<std::size_t>(range.second - range.first);
  };
  if (count(u, v) < count(v, u)) std::swap(u, v);
  std::size_t first = KAO[u - 1];
  while (FO[first] != v) ++first;
  return Fail(err, "Every edge must be listed from both ends, but vertex " + Str(u) +
                       " lists vertex " + Str(v) + " " + Times(count(u, v)) + " (first at FO[" +
                       Str(first) + "]) while vertex " + Str(v) + " lists vertex " + Str(u) + " " +
                       (count(v, u) == 0 ? std::string("never") : Times(count(v, u))) + ".");
}

}  // namespace

bool CheckGraphRules(const massiv& KAO, const massiv& FO, std::string* err) {
  if (KAO.size() > kGraphListLimit || FO.size() > kGraphListLimit) {
    return Fail(err, "A graph allows at most " + Str(kGraphListLimit) +
                         " entries in KAO and in FO, but KAO has " + Str(KAO.size()) +
                         " and FO has " + Str(FO.size()) + ".");
  }
  if (KAO.empty()) {
    return Fail(err,
                "The graph needs at least one vertex, but line 1 holds no number (KAO is empty). "
                "Likely cause: the file is empty or begins with an empty line.");
  }
  if (KAO.size() == 1) {
    return Fail(err, "The graph needs at least one vertex, but KAO holds the single entry " +
                         Str(KAO[0]) +
                         " (n = 0); a graph of one vertex without edges is written 0 0.");
  }
  const std::size_t n = KAO.size() - 1;
  if (KAO[0] != 0) {
    return Fail(err,
                "KAO[0] must be 0, but it is " + Str(KAO[0]) + "." + LikelyCause(KAO, FO, false));
  }
  if (const std::size_t v = FirstDecreasingOffset(KAO); v != 0) {
    return Fail(err, "KAO must never decrease, but KAO[" + Str(v) + "] = " + Str(KAO[v]) +
                         " is less than KAO[" + Str(v - 1) + "] = " + Str(KAO[v - 1]) + "." +
                         LikelyCause(KAO, FO, true));
  }
  if (KAO[n] != FO.size()) {
    return Fail(err, "KAO[n] must equal the length of FO, but KAO[" + Str(n) +
                         "] = " + Str(KAO[n]) + " while FO has " + Str(FO.size()) + " entries." +
                         LikelyCause(KAO, FO, false));
  }
  std::size_t i = 0;
  std::size_t v = 0;
  if (FindStrayNeighbour(KAO, FO, &i, &v)) {
    return Fail(err, "Every FO entry must be a vertex number from 1 to n = " + Str(n) +
                         ", but FO[" + Str(i) + "] = " + Str(FO[i]) + " (in the list of vertex " +
                         Str(v) + ")." + LikelyCause(KAO, FO, false));
  }
  return EdgesListedFromBothEnds(KAO, FO, err);
}

}  // namespace termplace
