/*
 * Answers the cut search's questions about one graph from five maps that fill on demand behind one
 * mutex. The constructor turns the graph into probabilities, log absence weights and neighbour
 * lists, which stay unchanged afterwards, so searches read them without the lock. A request turns
 * its arguments into a 64-bit key, looks under the lock, searches unlocked on a miss, then locks
 * again to charge the result's size and insert it. Charging comes first because it may empty all
 * five maps. Callers hold shared pointers, so what they use outlives that.
 */
#include "reliability/sampling/cuts/cut_store.h"

#include <algorithm>
#include <cmath>

#include "reliability/network/first_terminal_search.h"
#include "reliability/network/plain_graph.h"
#include "reliability/network/sample_stream.h"
#include "reliability/sampling/cuts/bottleneck_cuts.h"
#include "reliability/sampling/cuts/probes.h"
#include "reliability/sampling/cuts/separators.h"
#include "reliability/sampling/cuts/set_search.h"

namespace termplace {
namespace {

// What one stored list costs beyond its vertex numbers (its header and its allocation), in
// vertex numbers: the store's bound counts it, so that many short lists cannot pass it unseen.
constexpr std::size_t kListOverhead = 12;

}  // namespace

CutSearchCache::CutSearchCache(const kGraph& graph, const CutSearchLimits& limits)
    : limits_(limits) {
  const std::size_t n = graph.KAO.empty() ? 0 : graph.KAO.size() - 1;
  regionLog_.assign(n + 1, -HUGE_VAL);
  separatorLog_.assign(n + 1, 0.0);
  possible_.assign(n + 1, 0);
  presence_.assign(n + 1, 0.0);
  for (std::size_t v = 1; v <= n && v <= graph.PArray.size(); ++v) {
    const double p = graph.PArray[v - 1];
    presence_[v] = p;
    possible_[v] = p > 0.0 ? 1 : 0;
    // log1p keeps precision for a tiny p, where 1 - p would round to 1. p = 0.9 gives -2.30; p = 0
    // and p = 1 keep the defaults set above.
    if (p > 0.0 && p < 1.0) regionLog_[v] = separatorLog_[v] = std::log1p(-p);
  }
  // Lists in graph numbers (list v for vertex v, list 0 empty) over the possible vertices.
  std::vector<std::uint32_t> number(n + 1, 0);
  // Numbers are one above the vertex, since 0 marks a vertex to leave out: a possible vertex 3
  // gets 4.
  for (std::size_t v = 1; v <= n; ++v)
    number[v] = possible_[v] ? static_cast<std::uint32_t>(v + 1) : 0;
  adjacent_ = SymmetricLists(graph.KAO, graph.FO, number, n + 1);
}

// Must run before the new entry is inserted, or the clearing would drop it while its cost stayed
// counted. With 15,900,000 stored, 200,000 more pass the bound, so the count restarts at 200,000.
void CutSearchCache::Store(std::size_t vertices) const {
  if (stored_ + vertices > kMaxStoredVertices) {
    sets_.clear();
    regions_.clear();
    separators_.clear();
    bottlenecks_.clear();
    probes_.clear();
    stored_ = 0;
  }
  stored_ += vertices;
}

template <class T, class Find, class Size>
std::shared_ptr<const T> CutSearchCache::Cached(
    std::unordered_map<std::uint64_t, std::shared_ptr<const T>>& map, std::uint64_t key, Find find,
    Size size) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map.find(key);
    if (it != map.end()) return it->second;
  }
  // Without the lock a long search does not block other threads, and one that asks this cache for
  // more cannot deadlock on the non-recursive mutex.
  auto found = std::make_shared<const T>(find());
  const std::size_t vertices = size(*found);
  std::lock_guard<std::mutex> lock(mutex_);
  Store(vertices);
  // If the key has been stored meanwhile, emplace keeps that entry and drops this result.
  return map.emplace(key, std::move(found)).first->second;
}

namespace {

// Order counts: (1, 2) gives 4294967298, (2, 1) gives 8589934593. The cast must precede the shift,
// as a 32-bit value cannot be shifted by 32.
std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

// A region of 5 members and 3 boundary vertices counts 5 + 3 + 2 * 12 = 32.
std::size_t StoredSize(const std::vector<CutSearchCache::Region>& regions) {
  std::size_t vertices = 0;
  for (const CutSearchCache::Region& r : regions) {
    vertices += r.members.size() + r.boundary.size() + 2 * kListOverhead;
  }
  return vertices;
}

std::size_t StoredSize(const std::vector<std::vector<std::uint32_t>>& lists) {
  std::size_t vertices = 0;
  for (const auto& s : lists) vertices += s.size() + kListOverhead;
  return vertices;
}

}  // namespace

std::shared_ptr<const std::vector<CutSearchCache::Region>> CutSearchCache::Regions(
    std::uint32_t root, std::uint32_t depth) const {
  auto find = [&] {
    KnownSets seen;
    return GrowRegions(adjacent_, regionLog_, root, limits_.regionWidth, depth, &seen);
  };
  return Cached(regions_, PairKey(root, depth), find,
                [](const std::vector<Region>& found) { return StoredSize(found); });
}

std::shared_ptr<const std::vector<CutSearchCache::Region>> CutSearchCache::Sets(
    std::uint32_t root, std::uint32_t share) const {
  auto find = [&] { return SetsAround(*this, root, share); };
  return Cached(sets_, PairKey(root, share), find,
                [](const std::vector<Region>& found) { return StoredSize(found); });
}

std::shared_ptr<const CutSearchCache::ProbeLevel> CutSearchCache::Probes(
    std::uint64_t seed, std::uint32_t level) const {
  const std::uint32_t count = limits_.probeSamples;
  const auto vertices = static_cast<std::uint32_t>(adjacent_.size());
  const std::size_t entries = std::size_t{count} * vertices;
  // With 512 samples, 7812 entries per probe still fit and 7813 do not. On null the prober tests
  // each sample itself.
  if (entries > kMaxStoredVertices / 4 || level > 62) return nullptr;
  const std::uint64_t key = MixBits(seed) + level;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = probes_.find(key);
    if (it != probes_.end()) return it->second;
  }
  auto found = std::make_shared<ProbeLevel>();
  found->vertices = vertices;
  found->piece.assign(entries, 0);
  const double m = std::ldexp(1.0, static_cast<int>(level) + 1);
  std::vector<std::uint64_t> threshold(vertices, 0);
  for (std::uint32_t v = 1; v < vertices; ++v) {
    // For p = 0.9, level 0 (m = 2) makes absence 0.2 and level 2 (m = 8) stops at 0.5.
    if (possible_[v] && presence_[v] < 1.0) threshold[v] = ProbeThreshold(presence_[v], m);
  }
  const std::uint64_t probeSeed = ProbeSeed(seed);
  std::vector<std::uint8_t> present(vertices, 0);
  std::vector<std::uint32_t> queue;
  for (std::uint32_t k = 0; k < count; ++k) {
    // Must match the running index in CutProber::Run, which redraws failing probes from it: level
    // 2, k = 5 at 512 samples is 1029.
    const std::uint64_t sampleKey = SampleKey(probeSeed, std::uint64_t{level} * count + k);
    for (std::uint32_t v = 1; v < vertices; ++v) {
      present[v] = possible_[v] && (presence_[v] >= 1.0 || SampleDraw(sampleKey, v) < threshold[v]);
    }
    std::uint16_t* piece = found->piece.data() + std::size_t{k} * vertices;
    found->start.push_back(static_cast<std::uint32_t>(found->sizes.size()));
    for (std::uint32_t v = 1; v < vertices; ++v) {
      if (!present[v] || piece[v] != 0) continue;
      // Numbers restart at 1 in each probe, so piece j has its size at sizes[start[k] + j - 1].
      const auto number = static_cast<std::uint16_t>(found->sizes.size() - found->start[k] + 1);
      piece[v] = number;
      queue.assign(1, v);
      GrowPiece(
          queue, 0,
          [&](std::uint32_t u) -> const std::vector<std::uint32_t>& { return adjacent_[u]; },
          [&](std::uint32_t, std::uint32_t y) {
            if (!present[y] || piece[y] != 0) return Walk::Skip;
            piece[y] = number;
            return Walk::Take;
          });
      found->sizes.push_back(static_cast<std::uint32_t>(queue.size()));
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Piece numbers take 16 bits, half a vertex number, hence entries / 2.
  Store(entries / 2 + found->sizes.size());
  return probes_.emplace(key, std::move(found)).first->second;
}

std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> CutSearchCache::Bottlenecks(
    std::uint32_t a, std::uint32_t b) const {
  auto find = [&] {
    std::vector<double> weight(adjacent_.size(), kUnlimitedWeight);
    for (std::size_t v = 1; v < adjacent_.size(); ++v) {
      // Weights add where absence probabilities multiply, so the lightest cut is the likeliest:
      // two vertices of p = 0.9 weigh 4.61, for 0.01.
      if (possible_[v] && presence_[v] < 1.0) weight[v] = -std::log1p(-presence_[v]);
    }
    return FindBottlenecks(adjacent_, weight, a, b, limits_.flowsPerPair);
  };
  return Cached(
      bottlenecks_, PairKey(a, b), find,
      [](const std::vector<std::vector<std::uint32_t>>& found) { return StoredSize(found); });
}

std::shared_ptr<const std::vector<std::vector<std::uint32_t>>> CutSearchCache::Separators(
    std::uint32_t a, std::uint32_t b) const {
  auto find = [&] {
    return FindSeparators(adjacent_, separatorLog_, a, b, limits_.separatorsPerPair,
                          limits_.separatorWork, limits_.minRelative);
  };
  return Cached(
      separators_, PairKey(a, b), find,
      [](const std::vector<std::vector<std::uint32_t>>& found) { return StoredSize(found); });
}

}  // namespace termplace
