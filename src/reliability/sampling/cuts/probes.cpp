#include "reliability/sampling/cuts/probes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include <boost/pending/disjoint_sets.hpp>

#include "reliability/network/event_holds.h"
#include "reliability/network/first_terminal_search.h"
#include "reliability/network/sample_stream.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/shortfalls.h"

namespace termplace {
namespace {

// Ways in which each cut read off a failing probe is made minimal.
constexpr std::uint64_t kProbeOrders = 4;
// Cuts of more vertices are made minimal one way only: each way costs a search per vertex.
constexpr std::size_t kProbeOrderedSize = 16;

std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> vertices) {
  std::sort(vertices.begin(), vertices.end());
  return vertices;
}

}  // namespace

std::uint64_t ProbeSeed(std::uint64_t seed) { return MixBits(seed ^ 0x3c6ef372fe94f82bULL); }

std::uint64_t ProbeThreshold(double p, double m) {
  const double q = 1.0 - p;
  return PresenceThreshold(1.0 - std::min(std::max(q, 0.5), m * q));
}

CutProber::CutProber(const SamplingProblem& problem, const CutSearchLimits& limits,
                     std::uint64_t seed, const CutSearchCache* cache, std::vector<FailureCut>* cuts,
                     KnownSets* known)
    : problem_(problem),
      limits_(limits),
      seed_(seed),
      cache_(cache),
      cuts_(cuts),
      known_(known),
      size_(problem.Size()),
      present_(problem.FixedPresence()),
      queue_(size_),
      seen_(size_, 0),
      trial_(size_, 1),
      reached_(size_, 0),
      sealed_(size_, 0),
      inRegion_(size_, 0),
      inPiece_(size_, 0) {}

std::uint32_t CutProber::NextStamp() {
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  return stamp_;
}

bool CutProber::ReachVertex(std::uint32_t x) {
  reached_[x] = 1;
  grown_.push_back(x);
  pending_.push_back(x);
  if (problem_.IsTerminal(x)) {
    ++reach_.terminals;
  } else {
    ++reach_.others;
  }
  return EventHolds(reach_.terminals, problem_.TerminalCount(), reach_.others, problem_.Numb());
}

bool CutProber::Extend(std::uint32_t from) {
  pending_.clear();
  if (ReachVertex(from)) return true;
  while (!pending_.empty()) {
    const std::uint32_t u = pending_.back();
    pending_.pop_back();
    for (const std::uint32_t* it = problem_.OutBegin(u); it != problem_.OutEnd(u); ++it) {
      if (reached_[*it] || !trial_[*it]) continue;
      if (ReachVertex(*it)) return true;
    }
  }
  return false;
}

// Its vertices are given back the likeliest present first; among equally likely ones in orders
// that differ from one way to the next: one greedy order alone keeps only the cuts of vertices
// it tries last.
void CutProber::Offer(std::vector<std::uint32_t> cut) {
  if (cut.empty()) return;
  if (!triedCuts_.Insert(Sorted(cut))) return;
  const std::uint64_t ways = cut.size() <= kProbeOrderedSize ? kProbeOrders : 1;
  for (std::uint64_t way = 0; way < ways; ++way) {
    std::sort(cut.begin(), cut.end(), [&](std::uint32_t a, std::uint32_t b) {
      const double pa = problem_.Probability(a);
      const double pb = problem_.Probability(b);
      if (pa != pb) return pa > pb;
      return MixBits(VertexWord(a) + way) < MixBits(VertexWord(b) + way);
    });
    std::fill(trial_.begin(), trial_.end(), 1);
    for (std::uint32_t v : cut) trial_[v] = 0;
    // The first terminal's reach is found once and grown as vertices are given back, rather
    // than searched afresh for each: a vertex given back changes it only when the reach lists
    // it, and a growth that makes the event hold is undone.
    std::fill(reached_.begin(), reached_.end(), 0);
    reach_ = Reach{};
    grown_.clear();
    if (Extend(problem_.FirstTerminal())) return;
    FailureCut minimal;
    minimal.probability = 1.0;
    for (std::uint32_t v : cut) {
      trial_[v] = 1;
      bool joined = false;
      for (std::uint32_t u : problem_.Adjacent(v)) {
        if (!reached_[u]) continue;
        joined =
            joined || std::find(problem_.OutBegin(u), problem_.OutEnd(u), v) != problem_.OutEnd(u);
        if (joined) break;
      }
      if (!joined) continue;  // the reach and the event stay as they were: still failing
      const Reach before = reach_;
      grown_.clear();
      if (!Extend(v)) continue;
      for (std::uint32_t x : grown_) reached_[x] = 0;
      reach_ = before;
      trial_[v] = 0;
      minimal.vertices.push_back(v);
      minimal.probability *= 1.0 - problem_.Probability(v);
    }
    // The event fails with exactly these vertices absent: each step above kept it failing.
    AddIfCut(problem_, std::move(minimal), cuts_, known_, true);
  }
}

void CutProber::Explore(std::uint32_t from, bool lists) {
  piece_.assign(1, from);
  border_.clear();
  const std::uint32_t mark = NextStamp();
  seen_[from] = mark;
  auto visit = [&](std::uint32_t, std::uint32_t x) {
    if (seen_[x] == mark) return Walk::Skip;
    seen_[x] = mark;
    if (present_[x]) return Walk::Take;
    border_.push_back(x);
    return Walk::Skip;
  };
  if (lists) {
    GrowPiece(
        piece_, 0,
        [&](std::uint32_t u) {
          return std::span<const std::uint32_t>(problem_.OutBegin(u), problem_.OutEnd(u));
        },
        visit);
  } else {
    GrowPiece(
        piece_, 0,
        [&](std::uint32_t u) -> const std::vector<std::uint32_t>& { return problem_.Adjacent(u); },
        visit);
  }
}

// The border is given back vertex by vertex, the likeliest present first, wherever the region
// the rest of it seals still holds fewer than Numb non-terminals present in the probe. What
// stays is a small separator; the failure is the shortfall of the region behind it, which takes
// it and a few absences more, in any of many ways. The region grows as border vertices are given
// back, each growth undone when it reaches Numb, so a probe costs about one search of its region
// and not one per border vertex.
void CutProber::OfferShortfall() {
  Explore(problem_.FirstTerminal(), false);
  std::uint32_t terminals = 0;
  for (std::uint32_t v : piece_) terminals += problem_.IsTerminal(v) ? 1 : 0;
  if (terminals < problem_.TerminalCount() || piece_.size() - terminals >= problem_.Numb() ||
      border_.empty() || !triedBorders_.Insert(Sorted(border_))) {
    return;
  }
  std::vector<std::uint32_t> order = border_;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const double pa = problem_.Probability(a);
    const double pb = problem_.Probability(b);
    if (pa != pb) return pa > pb;
    return VertexWord(a) < VertexWord(b);
  });
  for (std::uint32_t v : order) sealed_[v] = 1;
  // With the border sealed, the region is the piece.
  region_ = piece_;
  for (std::uint32_t v : region_) inRegion_[v] = 1;
  std::uint32_t others = static_cast<std::uint32_t>(piece_.size()) - terminals;
  for (std::uint32_t v : order) {
    sealed_[v] = 0;
    bool joined = false;
    for (std::uint32_t u : problem_.Adjacent(v)) joined = joined || inRegion_[u] != 0;
    if (!joined) continue;  // apart for now: it joins with a neighbour given back later
    const std::size_t before = region_.size();
    std::uint32_t count = others;
    inRegion_[v] = 1;
    region_.push_back(v);
    count += present_[v] && !problem_.IsTerminal(v) ? 1 : 0;
    // The region grows from v until it holds Numb present non-terminals.
    if (count < problem_.Numb()) {
      GrowPiece(
          region_, before,
          [&](std::uint32_t u) -> const std::vector<std::uint32_t>& {
            return problem_.Adjacent(u);
          },
          [&](std::uint32_t, std::uint32_t y) {
            if (inRegion_[y] || sealed_[y]) return Walk::Skip;
            inRegion_[y] = 1;
            count += present_[y] && !problem_.IsTerminal(y) ? 1 : 0;
            return count >= problem_.Numb() ? Walk::TakeAndStop : Walk::Take;
          });
    }
    if (count >= problem_.Numb()) {
      for (std::size_t i = before; i < region_.size(); ++i) inRegion_[region_[i]] = 0;
      region_.resize(before);
      sealed_[v] = 1;
    } else {
      others = count;
    }
  }
  std::vector<std::uint32_t> kept;
  for (std::uint32_t v : order) {
    if (sealed_[v]) kept.push_back(v);
    sealed_[v] = 0;
  }
  for (std::uint32_t v : region_) inRegion_[v] = 0;
  if (kept.empty()) return;
  std::sort(kept.begin(), kept.end());
  FailureCut way;
  if (!known_->Contains(kept) && MakeShortfall(problem_, region_, kept, &way)) {
    known_->Insert(kept);
    cuts_->push_back(std::move(way));
  }
}

// The borders of the first terminal's piece and of the pieces of the terminals it misses; only
// the smallest are offered (within twice the smallest size): a large border is mostly vertices
// that do not matter, and costly to make minimal.
void CutProber::OfferFailure() {
  Explore(problem_.FirstTerminal(), true);
  std::fill(inPiece_.begin(), inPiece_.end(), 0);
  for (std::uint32_t v : piece_) inPiece_[v] = 1;
  borders_.assign(1, border_);
  for (std::uint32_t t = 0; t < size_; ++t) {
    if (!problem_.IsTerminal(t) || inPiece_[t]) continue;
    Explore(t, false);
    for (std::uint32_t v : piece_) inPiece_[v] = 1;
    borders_.push_back(border_);
  }
  std::size_t smallest = SIZE_MAX;
  for (const auto& b : borders_) smallest = std::min(smallest, b.size());
  for (auto& b : borders_) {
    if (b.size() <= 2 * smallest) Offer(std::move(b));
  }
  if (problem_.Numb() > 0) OfferShortfall();
}

void CutProber::ListTerminals() {
  if (cache_ != nullptr) {
    isTerminal_.assign(cache_->VertexCount() + 1, 0);
    terminals_.push_back(problem_.Original(problem_.FirstTerminal()));
    for (std::uint32_t v = 0; v < size_; ++v) {
      if (problem_.IsTerminal(v) && v != problem_.FirstTerminal()) {
        terminals_.push_back(problem_.Original(v));
      }
    }
    for (std::uint32_t t : terminals_) isTerminal_[t] = 1;
  }
  parent_.resize(terminals_.size());
  rank_.resize(terminals_.size());
}

// Every terminal joined with the first one, and their pieces holding Numb non-terminals. The
// same as the event's search wherever every join is listed both ways; elsewhere it only chooses
// which probes are read.
bool CutProber::HoldsShared(const CutSearchCache::ProbeLevel& level, std::uint32_t k) {
  const std::uint16_t* pieceOf = level.piece.data() + std::size_t{k} * level.vertices;
  const std::uint32_t* sizes = level.sizes.data() + level.start[k];
  if (owner_.size() < level.vertices + 1) {
    owner_.assign(level.vertices + 1, -1);
    counted_.assign(level.vertices + 1, 0);
  }
  boost::disjoint_sets<std::uint32_t*, std::uint32_t*> pieces(rank_.data(), parent_.data());
  for (std::uint32_t i = 0; i < terminals_.size(); ++i) pieces.make_set(i);
  touched_.clear();
  for (std::uint32_t i = 0; i < terminals_.size(); ++i) {
    const std::uint32_t t = terminals_[i];
    auto join = [&](std::uint16_t p) {
      if (p == 0) return;
      if (owner_[p] < 0) {
        owner_[p] = static_cast<std::int32_t>(i);
        touched_.push_back(p);
      } else {
        pieces.union_set(static_cast<std::uint32_t>(owner_[p]), i);
      }
    };
    join(pieceOf[t]);
    for (std::uint32_t y : cache_->Adjacent(t)) {
      if (isTerminal_[y]) {
        for (std::uint32_t j = 0; j < terminals_.size(); ++j) {
          if (terminals_[j] == y) pieces.union_set(j, i);
        }
      } else {
        join(pieceOf[y]);
      }
    }
  }
  bool all = true;
  for (std::uint32_t i = 1; i < terminals_.size(); ++i) {
    all = all && pieces.find_set(i) == pieces.find_set(0u);
  }
  std::uint64_t others = 0;
  if (all) {
    for (std::uint32_t p : touched_) others += sizes[p - 1];
    for (std::uint32_t t : terminals_) others -= pieceOf[t] != 0 ? 1 : 0;
  }
  for (std::uint32_t p : touched_) owner_[p] = -1;
  const std::uint32_t joined = all ? problem_.TerminalCount() : 0;
  return EventHolds(joined, problem_.TerminalCount(),
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(others, UINT32_MAX)),
                    problem_.Numb());
}

void CutProber::Run() {
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  if (drawn.empty() || limits_.probeSamples == 0) return;
  const std::uint64_t probeSeed = ProbeSeed(seed_);
  ListTerminals();
  std::vector<std::uint64_t> threshold(drawn.size());
  std::uint32_t failures = 0;
  std::uint64_t index = 0;
  for (std::uint32_t levelIndex = 0;; ++levelIndex) {
    const double m = std::ldexp(1.0, static_cast<int>(levelIndex) + 1);
    bool saturated = true;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const double q = 1.0 - problem_.Probability(drawn[i]);
      const double biased = std::min(std::max(q, 0.5), m * q);
      saturated = saturated && biased >= std::max(q, 0.5);
      threshold[i] = ProbeThreshold(problem_.Probability(drawn[i]), m);
    }
    const std::shared_ptr<const CutSearchCache::ProbeLevel> shared =
        cache_ != nullptr ? cache_->Probes(seed_, levelIndex) : nullptr;
    for (std::uint32_t k = 0; k < limits_.probeSamples; ++k, ++index) {
      if (shared && HoldsShared(*shared, k)) continue;
      const std::uint64_t key = SampleKey(probeSeed, index);
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        present_[drawn[i]] = SampleDraw(key, problem_.Original(drawn[i])) < threshold[i] ? 1 : 0;
      }
      if (!shared && problem_.Holds(present_.data(), queue_.data(), seen_.data(), NextStamp())) {
        continue;
      }
      ++failures;
      OfferFailure();
    }
    if (failures >= limits_.probeFailures || saturated) break;
  }
}

}  // namespace termplace
