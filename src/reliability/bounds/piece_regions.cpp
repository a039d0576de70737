#include "reliability/bounds/piece_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace termplace {
namespace {

/// The first seen set's slots (a power of two), doubled whenever it is half full.
constexpr std::size_t kFirstSlots = std::size_t{1} << 12;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

PieceRegions::PieceRegions(std::vector<std::vector<std::uint32_t>> adjacent,
                           std::vector<double> presence)
    : adjacent_(std::move(adjacent)) {
  const std::size_t n = adjacent_.size();
  constexpr double kNever = -std::numeric_limits<double>::infinity();
  logPresent_.resize(n);
  logAbsent_.resize(n);
  certain_.resize(n);
  keys_.resize(n);
  for (std::size_t v = 0; v < n; ++v) {
    const double p = v < presence.size() ? presence[v] : 0.0;
    certain_[v] = p >= 1.0 ? 1 : 0;
    logPresent_[v] = p <= 0.0 ? kNever : (p >= 1.0 ? 0.0 : std::log(p));
    logAbsent_[v] = p >= 1.0 ? kNever : (p <= 0.0 ? 0.0 : std::log1p(-p));
    keys_[v] = Mix(v + 1);
  }
}

PieceRegions::Scratch PieceRegions::NewScratch() const {
  Scratch s;
  s.marks.assign(size(), 0);
  s.childMarks.assign(size(), 0);
  s.terminal.assign(size(), 0);
  s.seen.assign(kFirstSlots, 0);
  return s;
}

std::uint32_t PieceRegions::NextStamp(Scratch& s) const {
  if (++s.stamp == 0) {
    std::fill(s.marks.begin(), s.marks.end(), 0);
    std::fill(s.childMarks.begin(), s.childMarks.end(), 0);
    s.stamp = 1;
  }
  return s.stamp;
}

bool PieceRegions::Insert(Scratch& s, std::uint64_t key) {
  // Key 0 marks an empty slot: a region whose key is 0 counts as seen, and is left out, which
  // can only lower a sum.
  if (key == 0) return false;
  if (2 * (s.seenCount + 1) > s.seen.size()) {
    std::vector<std::uint64_t> old(2 * s.seen.size(), 0);
    old.swap(s.seen);
    s.seenCount = 0;
    for (const std::uint64_t k : old) {
      if (k != 0) Insert(s, k);
    }
  }
  const std::size_t mask = s.seen.size() - 1;
  for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
    if (s.seen[i] == key) return false;
    if (s.seen[i] == 0) {
      s.seen[i] = key;
      ++s.seenCount;
      return true;
    }
  }
}

double PieceRegions::Sum(std::span<const std::uint32_t> terms, std::uint32_t numb,
                         std::size_t budget, Scratch& s) const {
  double best = 0;
  const auto count = static_cast<std::uint32_t>(terms.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (terms[i] < size()) s.terminal[terms[i]] = i + 1;
  }
  const auto certainAt = [&](std::uint32_t v) { return certain_[v] || s.terminal[v] != 0; };
  // The stamps of a region's members and border in s.marks.
  struct Stamps {
    std::uint32_t inside;
    std::uint32_t border;
  };
  const auto mark = [&](const Scratch::Region& region) {
    const Stamps stamps{NextStamp(s), NextStamp(s)};
    for (const std::uint32_t m : region.members) s.marks[m] = stamps.inside;
    for (const std::uint32_t b : region.border) s.marks[b] = stamps.border;
    return stamps;
  };
  // The members a region makes by taking in `v` (then every certain vertex next to them) are
  // left in s.added and stamped `taken` in s.childMarks, their keys xored into `key`; false
  // when they hold a terminal earlier than the root's place `root`, whose sum holds that region.
  std::uint64_t key = 0;
  const auto takeIn = [&](std::uint32_t v, Stamps stamps, std::uint32_t taken, std::uint32_t root) {
    s.added.assign(1, v);
    s.childMarks[v] = taken;
    key ^= keys_[v];
    bool fine = s.terminal[v] == 0 || s.terminal[v] > root;
    for (std::size_t k = 0; k < s.added.size(); ++k) {
      for (const std::uint32_t w : adjacent_[s.added[k]]) {
        if (s.marks[w] == stamps.inside || s.childMarks[w] == taken || !certainAt(w)) continue;
        s.childMarks[w] = taken;
        s.added.push_back(w);
        key ^= keys_[w];
        if (s.terminal[w] != 0 && s.terminal[w] <= root) fine = false;
      }
    }
    return fine;
  };
  // Calls f(w) once for each vertex next to s.added that was neither in the region nor on its
  // border: the border the taking in adds. The certain vertices taken in never lay on it.
  const auto forNewBorder = [&](Stamps stamps, std::uint32_t taken, const auto& f) {
    for (const std::uint32_t x : s.added) {
      for (const std::uint32_t w : adjacent_[x]) {
        if (s.marks[w] == stamps.inside || s.marks[w] == stamps.border ||
            s.childMarks[w] == taken) {
          continue;
        }
        s.childMarks[w] = taken;
        f(w);
      }
    }
  };
  // A region with s.added taken in: its counts and key (its border left to the caller).
  const auto extended = [&](const Scratch::Region& parent) {
    Scratch::Region child;
    child.key = key;
    child.logP = parent.logP;
    child.terminals = parent.terminals;
    child.others = parent.others;
    child.members = parent.members;
    for (const std::uint32_t x : s.added) {
      child.members.push_back(x);
      if (s.terminal[x] != 0) {
        ++child.terminals;
      } else {
        ++child.others;
        child.logP += logPresent_[x];
      }
    }
    std::sort(child.members.begin(), child.members.end());
    return child;
  };
  const auto heapOrder = [](const Scratch::Queued& a, const Scratch::Queued& b) {
    return a.logP < b.logP;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t root = terms[i];
    if (root >= size()) continue;
    std::fill(s.seen.begin(), s.seen.end(), 0);
    s.seenCount = 0;
    s.grown.clear();
    s.queue.clear();
    double sum = 0;
    // The root's own region: it and the certain vertices it reaches through certain ones.
    const Stamps none = mark(Scratch::Region{});
    const std::uint32_t first = NextStamp(s);
    key = 0;
    if (!takeIn(root, none, first, i)) continue;
    std::sort(s.added.begin(), s.added.end());
    Scratch::Region start = extended(Scratch::Region{});
    forNewBorder(none, first, [&](std::uint32_t w) {
      start.border.push_back(w);
      start.logP += logAbsent_[w];
    });
    std::sort(start.border.begin(), start.border.end());
    Insert(s, start.key);
    if (start.terminals == count && start.others >= numb) continue;  // none of its regions fails
    sum += std::exp(start.logP);
    s.grown.push_back(std::move(start));
    // Queues every failing region that grown region g makes by taking in one border vertex.
    const auto grow = [&](std::uint32_t g) {
      const Scratch::Region& parent = s.grown[g];
      const Stamps stamps = mark(parent);
      for (const std::uint32_t v : parent.border) {
        if (std::isinf(logPresent_[v])) continue;  // never present
        const std::uint32_t taken = NextStamp(s);
        key = parent.key;
        if (!takeIn(v, stamps, taken, i) || !Insert(s, key)) continue;
        std::uint32_t terminals = parent.terminals;
        std::uint32_t others = parent.others;
        for (const std::uint32_t x : s.added) ++(s.terminal[x] != 0 ? terminals : others);
        if (terminals == count && others >= numb) continue;
        // v leaves the border.
        double logP = parent.logP + logPresent_[v] - logAbsent_[v];
        forNewBorder(stamps, taken, [&](std::uint32_t w) { logP += logAbsent_[w]; });
        sum += std::exp(logP);
        s.queue.push_back({logP, g, v});
        std::push_heap(s.queue.begin(), s.queue.end(), heapOrder);
      }
    };
    grow(0);
    for (std::size_t taken = 1; taken < budget && !s.queue.empty(); ++taken) {
      std::pop_heap(s.queue.begin(), s.queue.end(), heapOrder);
      const Scratch::Queued next = s.queue.back();
      s.queue.pop_back();
      // Lays the region out: the parent's members and border with v and what came with it.
      const Scratch::Region& parent = s.grown[next.parent];
      const Stamps stamps = mark(parent);
      const std::uint32_t stamped = NextStamp(s);
      key = parent.key;
      takeIn(next.vertex, stamps, stamped, i);
      Scratch::Region child = extended(parent);
      child.logP = next.logP;
      for (const std::uint32_t b : parent.border) {
        if (b != next.vertex) child.border.push_back(b);
      }
      forNewBorder(stamps, stamped, [&](std::uint32_t w) { child.border.push_back(w); });
      std::sort(child.border.begin(), child.border.end());
      s.grown.push_back(std::move(child));
      grow(static_cast<std::uint32_t>(s.grown.size() - 1));
    }
    best = std::max(best, sum);
  }
  for (const std::uint32_t t : terms) {
    if (t < size()) s.terminal[t] = 0;
  }
  return best;
}

}  // namespace termplace
