// Probe cuts: ways of failing read off failing samples drawn with every vertex likelier absent.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/sampling/cuts/cut_store.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

class SamplingProblem;

/// Probe keys of `seed`, apart from the estimate's own sample keys. O(1).
std::uint64_t ProbeSeed(std::uint64_t seed);

/// The presence threshold of a vertex of presence probability p at probe bias m: its absence
/// probability q becomes min(max(q, 1/2), m q). O(1).
std::uint64_t ProbeThreshold(double p, double m);

/// Cuts read off failing probes. A failing probe leaves the first terminal's piece (through
/// present vertices, along the lists as the event's search follows them) missing a terminal or
/// short of Numb non-terminals; the absent vertices it reaches form a cut, and so do the absent
/// vertices around each terminal it misses. Each new cut is made minimal by giving back its
/// vertices one by one, the likeliest present first, wherever the event still fails without them.
/// The bias m = 2, 4, 8, ... grows level by level: the mildest bias that fails shows the ways of
/// failing closest to the real ones.
class CutProber {
 public:
  /// A prober of `problem`'s failures; with `cache` (the graph's shared store), whether a probe
  /// fails is read off the shared probe states. The cuts found go to *cuts, their vertex sets to
  /// *known. O(size) to set up.
  CutProber(const SamplingProblem& problem, const CutSearchLimits& limits, std::uint64_t seed,
            const CutSearchCache* cache, std::vector<FailureCut>* cuts, KnownSets* known);

  /// Draws probeSamples probes per bias level until probeFailures failing ones are seen or every
  /// vertex is absent with probability 1/2, adding the cuts they show. Cost
  /// O(probeSamples * L * (V + E)) for L levels, plus O(c * (V + E)) to make each cut of c
  /// vertices minimal and O(V + E) per shortfall.
  void Run();

 private:
  // The vertices reached from the first terminal through vertices present in trial_, and what
  // they count.
  struct Reach {
    std::uint32_t terminals = 0;
    std::uint32_t others = 0;
  };

  std::uint32_t NextStamp();
  // Adds x to the reach; true as soon as the event holds.
  bool ReachVertex(std::uint32_t x);
  // Adds `from` (present and listed by the reach, or the first terminal) and what it reaches to
  // the reach; true as soon as the event holds.
  bool Extend(std::uint32_t from);
  // Makes `cut` minimal in several orders and adds each result when new.
  void Offer(std::vector<std::uint32_t> cut);
  // The present vertices reached from `from` into piece_ (along the lists, or either way when
  // `lists` is false) and the absent ones next to them into border_.
  void Explore(std::uint32_t from, bool lists);
  // The separator and shortfall of a probe whose piece holds every terminal but falls short.
  void OfferShortfall();
  // Offers the borders of a failing probe's pieces.
  void OfferFailure();
  // The terminals in graph numbers and their flags, for the shared probe states.
  void ListTerminals();
  // Whether the event holds in probe k of `level`, read off the shared probe states.
  bool HoldsShared(const CutSearchCache::ProbeLevel& level, std::uint32_t k);

  const SamplingProblem& problem_;
  const CutSearchLimits& limits_;
  const std::uint64_t seed_;
  const CutSearchCache* cache_;
  std::vector<FailureCut>* cuts_;
  KnownSets* known_;
  const std::uint32_t size_;
  std::vector<std::uint8_t> present_;
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
  KnownSets triedCuts_;
  KnownSets triedBorders_;
  std::vector<std::uint8_t> trial_;
  Reach reach_;
  std::vector<std::uint8_t> reached_;
  std::vector<std::uint32_t> grown_;  // vertices the last Extend reached
  std::vector<std::uint32_t> pending_;
  std::vector<std::uint32_t> piece_;
  std::vector<std::uint32_t> border_;
  std::vector<std::uint8_t> sealed_;
  std::vector<std::uint8_t> inRegion_;
  std::vector<std::uint32_t> region_;
  std::vector<std::uint8_t> inPiece_;
  std::vector<std::vector<std::uint32_t>> borders_;
  // For the shared probe states: the terminals in graph numbers, the pieces each probe's
  // terminals join (union-find over the terminals) and the owner of each piece.
  std::vector<std::uint32_t> terminals_;
  std::vector<std::uint8_t> isTerminal_;
  std::vector<std::uint32_t> parent_;  // boost::disjoint_sets' parents and ranks
  std::vector<std::uint32_t> rank_;
  std::vector<std::int32_t> owner_;
  std::vector<std::uint32_t> touched_;
  std::vector<std::uint8_t> counted_;
};

}  // namespace termplace
