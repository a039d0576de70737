#include "reliability/sampling/monte_carlo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "reliability/sampling/cuts/failure_cuts.h"
#include "reliability/network/sample_stream.h"
#include "reliability/network/sampling_problem.h"

namespace termplace {
namespace {

constexpr std::uint64_t kBlockSize = 1024;
constexpr double kZ95 = 1.959963984540054;
// Shares of the cut mixture's samples drawn plainly and drawn biased toward absence; the rest
// force a listed cut absent. The plain share bounds every weight by 1 / kPlainShare, so the
// estimator has finite variance whatever the graph. The biased share reaches failures that no
// listed cut explains far more often than plain samples do, at a smaller weight: where failure
// takes many absent vertices of many kinds at once (a piece left short of Numb non-terminals by
// any of thousands of small sets), no list of cuts can hold them, and only bias finds them.
constexpr double kPlainShare = 0.1;
constexpr double kBiasShare = 0.3;
// The biased share is split evenly over levels k = 1, 2, ...: at level k each drawn vertex is
// absent with probability min(max(q, 1/2), 2^k q), q its own absence probability, so some level
// is near the bias under which a failure mode is common, whatever its size. The levels stop
// where every vertex is at its cap, at kMaxBiasLevels, or where the level's divergence from the
// plain distribution passes kMaxLevelDivergence nats: on a large piece a strong bias draws
// states so far from the likely ones that their weights are nil, and each such sample costs a
// search through many absences. Without listed cuts the levels share all but the plain share.
constexpr int kMaxBiasLevels = 6;
constexpr double kMaxLevelDivergence = 20;
// Small pieces: every set of at most s absent drawn vertices is decided exactly, s the largest
// size (at most half the drawn vertices) whose sets number at most kExactSets in all, and only
// the rest is sampled, when its probability is at most kTailLimit. There failure may take any of
// thousands of small sets of like probability, which neither a list of cuts nor a bias holds.
constexpr std::uint64_t kExactSets = 60000;
constexpr double kTailLimit = 0.05;
// Above this summed probability of the listed cuts, the cut mixture gives way to plain samples.
constexpr double kRareCutTotal = 0.1;
// The relative-error rule waits for this many failing samples: with fewer, the sample variance
// is itself too uncertain to stop on.
constexpr std::uint64_t kMinFailures = 50;
// Blocks per round of the relative-error rule, at most.
constexpr std::uint64_t kMaxRoundBlocks = 64;
// A mixture run whose estimate of Q is at least kNotRare, where failures that no listed way
// explains carry at least kUnlistedShare of it by an estimate from kUnlistedSamples samples
// (see Sampler::Unlisted; their indices start at kUnlistedIndex, far past any run's own), is
// drawn again plainly (see EstimateReliability). Fewer samples (as many as a short run drew)
// missed a share of 4% on an 8 x 8 grid in a fifth of the runs.
constexpr double kNotRare = 2e-4;
constexpr double kUnlistedShare = 0.01;
constexpr std::uint64_t kUnlistedSamples = 4096;
constexpr std::uint64_t kUnlistedIndex = std::uint64_t{1} << 63;
// Least share of a shortfall (see Sampler::share_): a region that is seldom short by absences
// alone may well fail otherwise once its separator is absent (cut again inside), and the
// mixture must not give those failures a weight near the plain share's bound.
constexpr double kShareFloor = 0.05;
// The floor lifts the shortfalls' shares by at most this times the ways' summed probability.
constexpr double kLiftBound = 3;
// Seed of such a plain run, apart from the mixture run's.
std::uint64_t PlainRunSeed(std::uint64_t seed) { return MixBits(seed ^ 0x6a09e667f3bcc909ULL); }

using BlockSums = SampleBlockSums;

// Chan's pairwise update: merging in a fixed order gives the same bits on any thread count.
void Merge(BlockSums& total, const BlockSums& b) {
  if (b.count == 0) return;
  const double n1 = static_cast<double>(total.count);
  const double n2 = static_cast<double>(b.count);
  const double n = n1 + n2;
  const double delta = b.mean - total.mean;
  total.mean += delta * n2 / n;
  total.m2 += b.m2 + delta * delta * n1 * n2 / n;
  total.count += b.count;
  total.failures += b.failures;
}

// The split of a small piece's states by the number K of absent drawn vertices: the states of
// K <= largest are summed exactly, and the rest is sampled from its conditional distribution.
struct Strata {
  std::uint32_t largest = 0;  // states with at most this many absent vertices are summed
  double exact = 0;           // probability of the failing states among them
  double tail = 0;            // P(K > largest)
  // ways[i][j]: probability that exactly j of drawn vertices i, i + 1, ... are absent.
  std::vector<std::vector<double>> ways;
};

// The strata of `problem` when they pay: false when the piece is too large for enough sizes to be
// summed, or the unsummed states are too likely. Cost O(D^2) for D drawn vertices, plus
// O(kExactSets * (size + edges)) for the sum.
bool SplitStrata(const SamplingProblem& problem, Strata* out) {
  const std::vector<std::uint32_t>& drawn = problem.Drawn();
  const std::uint64_t d = drawn.size();
  std::uint64_t sets = 1;
  std::uint32_t largest = 0;
  for (std::uint64_t size = 1, count = d; 2 * size <= d; ++size) {
    if (sets + count > kExactSets) break;
    sets += count;
    largest = static_cast<std::uint32_t>(size);
    count = count * (d - size) / (size + 1);  // C(d, size + 1)
  }
  if (largest < 2) return false;
  std::vector<std::vector<double>> ways(d + 1);
  ways[d].assign(1, 1.0);
  for (std::uint64_t i = d; i-- > 0;) {
    const double p = problem.Probability(drawn[i]);
    ways[i].assign(d - i + 1, 0.0);
    for (std::uint64_t j = 0; j <= d - i; ++j) {
      if (j < ways[i + 1].size()) ways[i][j] += p * ways[i + 1][j];
      if (j > 0) ways[i][j] += (1.0 - p) * ways[i + 1][j - 1];
    }
  }
  double tail = 0;
  for (std::uint64_t k = largest + 1; k <= d; ++k) tail += ways[0][k];
  if (!(tail > 0) || tail > kTailLimit) return false;

  // Sum over the sets of 1..largest absent vertices, in lexicographic order of drawn indices.
  double allPresent = 1;
  std::vector<double> ratio(d);
  for (std::uint64_t i = 0; i < d; ++i) {
    const double p = problem.Probability(drawn[i]);
    allPresent *= p;
    ratio[i] = (1.0 - p) / p;
  }
  std::vector<std::uint8_t> present = problem.FixedPresence();
  for (std::uint32_t v : drawn) present[v] = 1;
  std::vector<std::uint32_t> queue(problem.Size());
  std::vector<std::uint32_t> seen(problem.Size(), 0);
  std::uint32_t stamp = 0;
  double exact = 0;
  std::vector<std::size_t> pick;
  for (std::size_t size = 1; size <= largest; ++size) {
    pick.resize(size);
    for (std::size_t i = 0; i < size; ++i) pick[i] = i;
    while (true) {
      double probability = allPresent;
      for (std::size_t i : pick) {
        present[drawn[i]] = 0;
        probability *= ratio[i];
      }
      if (!problem.Holds(present.data(), queue.data(), seen.data(), ++stamp)) exact += probability;
      for (std::size_t i : pick) present[drawn[i]] = 1;
      std::size_t i = size;
      while (i > 0 && pick[i - 1] == d - size + i - 1) --i;
      if (i == 0) break;
      ++pick[i - 1];
      for (std::size_t j = i; j < size; ++j) pick[j] = pick[j - 1] + 1;
    }
  }
  out->largest = largest;
  out->exact = exact;
  out->tail = tail;
  out->ways = std::move(ways);
  return true;
}

// Draws samples of one problem; const, so threads share it, each with its own Scratch.
class Sampler {
 public:
  struct Scratch {
    std::vector<std::uint8_t> present;
    std::vector<std::uint32_t> queue;
    std::vector<std::uint32_t> seen;
    std::uint32_t stamp = 0;
    std::vector<std::uint64_t> absent;  // the sample's absent vertices, one bit each
  };

  // A mixture over `cuts` and the bias levels, or plain samples when `mixture` is false; with
  // `strata`, samples of the unsummed states only.
  Sampler(const SamplingProblem& problem, bool mixture, std::vector<FailureCut> cuts,
          std::uint64_t seed, const Strata* strata = nullptr)
      : problem_(problem), cuts_(std::move(cuts)), seed_(seed), mixture_(mixture),
        strata_(strata) {
    const std::vector<std::uint32_t>& drawn = problem_.Drawn();
    for (std::uint32_t v : drawn) {
      threshold_.push_back(PresenceThreshold(problem_.Probability(v)));
      original_.push_back(problem_.Original(v));
    }
    for (int k = 1; k <= kMaxBiasLevels; ++k) {
      BiasLevel level;
      bool capped = true;
      double divergence = 0;
      for (std::uint32_t v : drawn) {
        const double p = problem_.Probability(v);
        const double q = 1.0 - p;
        const double cap = std::max(q, 0.5);
        const double biased = std::min(cap, std::ldexp(q, k));
        capped = capped && biased >= cap;
        level.threshold.push_back(PresenceThreshold(1.0 - biased));
        // Log of biased over plain probability: for a present vertex, and added for an absent one.
        const double presentLog = std::log((1.0 - biased) / p);
        const double absentLog = std::log(biased / q);
        level.presentLog += presentLog;
        level.absentLog.push_back(absentLog - presentLog);
        divergence += biased * absentLog + (1.0 - biased) * presentLog;
      }
      if (divergence > kMaxLevelDivergence) break;
      levels_.push_back(std::move(level));
      if (capped) break;
    }
    const double levels = static_cast<double>(levels_.size());
    if (cuts_.empty()) {
      mixture_ = mixture_ && !levels_.empty();
      levelShare_ = levels_.empty() ? 0.0 : (1.0 - kPlainShare) / levels;
    } else {
      levelShare_ = levels_.empty() ? 0.0 : kBiasShare / levels;
      cutShare_ = 1.0 - kPlainShare - levelShare_ * levels;
    }
    // The floor lifts the shortfalls' shares by a summed probability of at most kLiftBound times
    // the ways' own: where many separators seal regions almost never short (a Numb of 1),
    // lifting them all would spend the forced samples on them.
    double own = 0;
    double lift = 0;
    for (const FailureCut& c : cuts_) {
      own += c.probability;
      if (!c.region.empty()) lift += c.absence * std::max(0.0, kShareFloor - c.probability / c.absence);
    }
    const double scaled = lift > kLiftBound * own ? kLiftBound * own / lift : 1.0;
    for (const FailureCut& c : cuts_) {
      const double share = c.probability / c.absence;
      share_.push_back(c.region.empty() ? 1.0
                                        : share + scaled * std::max(0.0, kShareFloor - share));
      cutTotal_ += c.absence * share_.back();
    }
    double running = 0;
    for (std::size_t c = 0; c < cuts_.size(); ++c) {
      running += cuts_[c].absence * share_[c];
      cumulative_.push_back(running / cutTotal_);
    }
    // Each cut is listed under its most reliable vertex: a sample checks only the cuts whose
    // listed vertex it drew absent, a small share of them all.
    keyedStart_.assign(problem_.Size() + 1, 0);
    std::vector<std::uint32_t> key(cuts_.size());
    for (std::size_t c = 0; c < cuts_.size(); ++c) {
      std::uint32_t best = cuts_[c].vertices.front();
      for (std::uint32_t v : cuts_[c].vertices) {
        if (problem_.Probability(v) > problem_.Probability(best)) best = v;
      }
      key[c] = best;
      ++keyedStart_[best + 1];
    }
    for (std::uint32_t v = 0; v < problem_.Size(); ++v) keyedStart_[v + 1] += keyedStart_[v];
    keyed_.resize(cuts_.size());
    std::vector<std::uint32_t> cursor(keyedStart_.begin(), keyedStart_.end() - 1);
    for (std::size_t c = 0; c < cuts_.size(); ++c) {
      keyed_[cursor[key[c]]++] = static_cast<std::uint32_t>(c);
    }
    // Each way's vertices as words of bits, checked against the sample's absent vertices a word
    // at a time.
    maskStart_.push_back(0);
    for (const FailureCut& c : cuts_) {
      for (std::uint32_t v : c.vertices) {  // increasing, so one word's bits are together
        const std::uint32_t word = v / 64;
        if (maskWord_.size() == maskStart_.back() || maskWord_.back() != word) {
          maskWord_.push_back(word);
          maskBits_.push_back(0);
        }
        maskBits_.back() |= std::uint64_t{1} << (v % 64);
      }
      maskStart_.push_back(static_cast<std::uint32_t>(maskWord_.size()));
    }
  }

  bool Mixture() const { return mixture_; }

  Scratch NewScratch() const {
    Scratch s;
    s.present = problem_.FixedPresence();
    s.queue.assign(problem_.Size(), 0);
    s.seen.assign(problem_.Size(), 0);
    s.absent.assign(problem_.Size() / 64 + 1, 0);
    return s;
  }

  // The sample's weighted failure indicator: its mean over samples estimates Q.
  double Draw(std::uint64_t index, Scratch& s) const {
    const std::uint64_t key = SampleKey(seed_, index);
    const std::vector<std::uint32_t>& drawn = problem_.Drawn();
    std::uint8_t* present = s.present.data();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      present[drawn[i]] = SampleDraw(key, original_[i]) < threshold_[i] ? 1 : 0;
    }
    if (strata_ != nullptr) return DrawTail(key, s);
    if (!Mixture()) return Fails(s) ? 1.0 : 0.0;

    const double u = UnitInterval(SampleDraw(key, 0));
    if (u >= kPlainShare && u < 1.0 - cutShare_ && !levels_.empty()) {
      const std::size_t k = std::min(levels_.size() - 1,
                                     static_cast<std::size_t>((u - kPlainShare) / levelShare_));
      const std::vector<std::uint64_t>& biased = levels_[k].threshold;
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        present[drawn[i]] = SampleDraw(key, original_[i]) < biased[i] ? 1 : 0;
      }
    } else if (u >= 1.0 - cutShare_) {
      const double pick = (u - (1.0 - cutShare_)) / cutShare_;
      std::size_t c = static_cast<std::size_t>(
          std::upper_bound(cumulative_.begin(), cumulative_.end(), pick) - cumulative_.begin());
      c = std::min(c, cuts_.size() - 1);
      for (std::uint32_t v : cuts_[c].vertices) present[v] = 0;
    }
    // Likelihood ratio of the mixture: 1 / (plain + level * sum of B_k + cuts * N / sum of
    // probabilities of the ways), B_k the biased over the plain probability of the sample at
    // level k and N the sum of the shares (see share_) of the listed ways whose vertices the
    // sample drew all absent. A cut among them means a failure for sure.
    // A sample that forced no way is searched first: most hold the event, and then the ways
    // need no check. A forced one mostly fails, often for sure by a listed cut.
    const bool forced = cutShare_ > 0 && u >= 1.0 - cutShare_;
    if (!forced && !Fails(s)) return 0.0;
    double absentShares = 0;
    bool sure = false;
    std::array<double, kMaxBiasLevels> biasLog{};
    for (std::size_t k = 0; k < levels_.size(); ++k) biasLog[k] = levels_[k].presentLog;
    MarkAbsent(s);
    for (std::size_t j = 0; j < drawn.size(); ++j) {
      const std::uint32_t k = drawn[j];
      if (present[k]) continue;
      for (std::size_t l = 0; l < levels_.size(); ++l) biasLog[l] += levels_[l].absentLog[j];
      for (std::uint32_t i = keyedStart_[k]; i < keyedStart_[k + 1]; ++i) {
        if (!AllAbsent(keyed_[i], s)) continue;
        absentShares += share_[keyed_[i]];
        sure = sure || cuts_[keyed_[i]].region.empty();
      }
    }
    if (forced && !sure && !Fails(s)) return 0.0;
    double density = kPlainShare;
    for (std::size_t l = 0; l < levels_.size(); ++l) density += levelShare_ * std::exp(biasLog[l]);
    density += cutShare_ * absentShares / cutTotal_;
    return 1.0 / density;
  }

  // A state with more than strata_->largest absent vertices, drawn from its conditional
  // distribution: first the number K of absent vertices, then vertex by vertex the chance that it
  // is absent given how many of the rest must be. Its failure indicator.
  double DrawTail(std::uint64_t key, Scratch& s) const {
    const std::vector<std::vector<double>>& ways = strata_->ways;
    const std::size_t d = problem_.Drawn().size();
    const double target = UnitInterval(SampleDraw(key, 0)) * strata_->tail;
    std::size_t absent = strata_->largest + 1;
    for (double running = ways[0][absent]; running <= target && absent < d;) {
      running += ways[0][++absent];
    }
    std::uint8_t* present = s.present.data();
    for (std::size_t i = 0; i < d; ++i) {
      const std::uint32_t v = problem_.Drawn()[i];
      if (absent == 0) {
        present[v] = 1;
        continue;
      }
      const double chance = (1.0 - problem_.Probability(v)) * ways[i + 1][absent - 1] /
                            ways[i][absent];
      const bool gone = absent == d - i || UnitInterval(SampleDraw(key, original_[i])) < chance;
      present[v] = gone ? 0 : 1;
      absent -= gone ? 1 : 0;
    }
    return Fails(s) ? 1.0 : 0.0;
  }

  // An estimate of the failure probability that no listed way explains, from `count` samples
  // apart from the run's own, drawn at the bias levels only (in turn) and weighted by the plain
  // over the levels' mixed probability: those failures take many absences, which the levels
  // meet far more often than the run's own samples, most of which force a listed way. Samples
  // weighing less than `negligible` are left out unsearched. 0 without levels.
  double Unlisted(std::uint64_t count, double negligible, Scratch& s) const {
    if (levels_.empty()) return 0.0;
    const std::vector<std::uint32_t>& drawn = problem_.Drawn();
    std::uint8_t* present = s.present.data();
    double sum = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
      const std::uint64_t key = SampleKey(seed_, kUnlistedIndex + index);
      const std::vector<std::uint64_t>& biased = levels_[index % levels_.size()].threshold;
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        present[drawn[i]] = SampleDraw(key, original_[i]) < biased[i] ? 1 : 0;
      }
      std::array<double, kMaxBiasLevels> biasLog{};
      for (std::size_t l = 0; l < levels_.size(); ++l) biasLog[l] = levels_[l].presentLog;
      for (std::size_t j = 0; j < drawn.size(); ++j) {
        if (present[drawn[j]]) continue;
        for (std::size_t l = 0; l < levels_.size(); ++l) biasLog[l] += levels_[l].absentLog[j];
      }
      double density = 0;
      for (std::size_t l = 0; l < levels_.size(); ++l) density += std::exp(biasLog[l]);
      const double weight = static_cast<double>(levels_.size()) / density;
      // Samples this unlikely can add at most `negligible` in all: not worth a search.
      if (weight < negligible || !Fails(s)) continue;
      bool listed = false;
      MarkAbsent(s);
      for (std::size_t j = 0; j < drawn.size() && !listed; ++j) {
        const std::uint32_t k = drawn[j];
        if (present[k]) continue;
        for (std::uint32_t i = keyedStart_[k]; i < keyedStart_[k + 1] && !listed; ++i) {
          listed = AllAbsent(keyed_[i], s);
        }
      }
      if (!listed) sum += weight;
    }
    return sum / static_cast<double>(count);
  }

  BlockSums Block(std::uint64_t begin, std::uint64_t end, Scratch& s) const {
    BlockSums b;
    for (std::uint64_t i = begin; i < end; ++i) {
      const double x = Draw(i, s);
      ++b.count;
      if (x != 0.0) ++b.failures;
      const double delta = x - b.mean;
      b.mean += delta / static_cast<double>(b.count);
      b.m2 += delta * (x - b.mean);
    }
    return b;
  }

 private:
  // Sets the bits of the sample's absent drawn vertices.
  void MarkAbsent(Scratch& s) const {
    std::fill(s.absent.begin(), s.absent.end(), 0);
    for (std::uint32_t v : problem_.Drawn()) {
      if (!s.present[v]) s.absent[v / 64] |= std::uint64_t{1} << (v % 64);
    }
  }

  // Whether the sample drew all of way c's vertices absent (MarkAbsent first).
  bool AllAbsent(std::uint32_t c, const Scratch& s) const {
    for (std::uint32_t i = maskStart_[c]; i < maskStart_[c + 1]; ++i) {
      if ((s.absent[maskWord_[i]] & maskBits_[i]) != maskBits_[i]) return false;
    }
    return true;
  }

  bool Fails(Scratch& s) const {
    if (++s.stamp == 0) {  // the stamps wrapped: clear the marks once
      std::fill(s.seen.begin(), s.seen.end(), 0);
      s.stamp = 1;
    }
    return !problem_.Holds(s.present.data(), s.queue.data(), s.seen.data(), s.stamp);
  }

  const SamplingProblem& problem_;
  std::vector<FailureCut> cuts_;
  std::uint64_t seed_;
  bool mixture_;
  const Strata* strata_;
  // One level of the biased share.
  struct BiasLevel {
    std::vector<std::uint64_t> threshold;  // presence thresholds of the drawn vertices
    double presentLog = 0;                 // log of biased over plain probability, all present
    std::vector<double> absentLog;         // what each absent drawn vertex adds to it
  };

  std::vector<std::uint64_t> threshold_;
  std::vector<BiasLevel> levels_;
  double cutShare_ = 0;
  double levelShare_ = 0;
  std::vector<std::uint32_t> original_;
  std::vector<double> cumulative_;
  // Per listed way: its probability over that of its vertices all absent (1 for a cut), at least
  // kShareFloor. The way is drawn in proportion to this share times its vertices' absence, and
  // then only its vertices are forced absent, the rest drawn plainly: a shortfall's region may
  // then fail in any way, a few absences short or cut again inside.
  std::vector<double> share_;
  std::vector<std::uint32_t> maskStart_;  // way c's words: [maskStart_[c], maskStart_[c + 1])
  std::vector<std::uint32_t> maskWord_;
  std::vector<std::uint64_t> maskBits_;
  std::vector<std::uint32_t> keyedStart_;  // cuts listed under vertex v: keyed_[start[v]..start[v+1])
  std::vector<std::uint32_t> keyed_;
  double cutTotal_ = 0;
};

// Draws blocks [first, last) of `total` samples on up to `threads` threads (with `spread`, only
// this part's share of them, the rest drawn by the other parts) and merges them into `sums` in
// block order. Once the stop flag is raised no block starts; the sums are then incomplete and
// the caller gives them up (a spread run is never stopped: its parts would wait for each other).
void RunBlocks(const Sampler& sampler, std::uint64_t first, std::uint64_t last,
               std::uint64_t total, int threads, SampleBlockSpread* spread,
               std::vector<Sampler::Scratch>& scratch, BlockSums& sums, StopFlag stop) {
  const std::uint64_t count = last - first;
  std::vector<BlockSums> blocks(count);
  const std::uint64_t parts =
      spread != nullptr ? static_cast<std::uint64_t>(std::max(1, spread->parts())) : 1;
  const std::uint64_t part = spread != nullptr ? static_cast<std::uint64_t>(spread->part()) : 0;
  auto work = [&](std::size_t t, std::size_t stride) {
    for (std::uint64_t b = t; b < count; b += stride) {
      if (StopRaised(stop)) return;  // the caller gives the estimate up
      if ((first + b) % parts != part) continue;
      const std::uint64_t begin = (first + b) * kBlockSize;
      const std::uint64_t end = std::min(begin + kBlockSize, total);
      blocks[b] = sampler.Block(begin, end, scratch[t]);
    }
  };
  const std::size_t used = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), count));
  if (used <= 1) {
    work(0, 1);
  } else {
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < used; ++t) pool.emplace_back(work, t, used);
    for (std::thread& th : pool) th.join();
  }
  if (spread != nullptr && parts > 1) spread->Share(blocks);
  for (const BlockSums& b : blocks) Merge(sums, b);
}

// The 95% interval of Q = offset + scale * mean: Wilson's score interval for failure counts
// (sound with few or no failures); the normal interval of the weighted mean for the mixture.
void Interval(const BlockSums& sums, bool mixture, double offset, double scale, double* lowQ,
              double* highQ) {
  const double n = static_cast<double>(sums.count);
  double low = 0;
  double high = 0;
  if (!mixture) {
    const double k = static_cast<double>(sums.failures);
    const double z2 = kZ95 * kZ95;
    const double centre = (k + z2 / 2) / (n + z2);
    const double half = kZ95 / (n + z2) * std::sqrt(k * (n - k) / n + z2 / 4);
    low = std::max(0.0, centre - half);
    high = std::min(1.0, centre + half);
  } else {
    const double se = sums.count > 1 ? std::sqrt(sums.m2 / (n - 1) / n) : 0.0;
    low = std::max(0.0, sums.mean - kZ95 * se);
    high = std::min(1.0, sums.mean + kZ95 * se);
  }
  *lowQ = std::min(1.0, offset + scale * low);
  *highQ = std::min(1.0, offset + scale * high);
}

// Gives a stopped estimate up: false with the reason.
bool Stopped(MonteCarloResult* out, std::string* err) {
  *out = MonteCarloResult{};
  out->stopped = true;
  if (err) *err = kStoppedReason;
  return false;
}

}  // namespace

bool EstimateReliability(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                         const MonteCarloOptions& options, MonteCarloResult* out,
                         std::string* err) {
  *out = MonteCarloResult{};
  SamplingProblem problem;
  if (!problem.Prepare(graph, S, numb, err)) return false;
  if (problem.IsExact()) {
    out->value = out->low = out->high = problem.ExactValue();
    // Exact values are 0 and the terminals' factor (the event then holds once they are present).
    out->unreliability = problem.ExactValue() == 0.0 ? 1.0 : problem.TerminalFailing();
    out->unreliabilityLow = out->unreliabilityHigh = out->unreliability;
    out->exact = true;
    return true;
  }

  // Small pieces: the states with few absent vertices are summed, the rest sampled plainly.
  Strata strata;
  const bool split = options.method == SamplingMethod::CutMixture && SplitStrata(problem, &strata);
  std::vector<FailureCut> cuts;
  bool mixture = options.method == SamplingMethod::CutMixture && !split;
  if (mixture) {
    cuts = FindFailureCuts(problem, {}, options.seed, options.cache, options.stop);
    if (StopRaised(options.stop)) return Stopped(out, err);
    // When the listed cuts fail often, failure is not rare: plain samples see it at once, and
    // forcing cuts would only spend samples on what is already likely.
    double total = 0;
    for (const FailureCut& c : cuts) total += c.probability;
    if (total > kRareCutTotal) {
      cuts.clear();
      mixture = false;
    }
  }
  const double offset = split ? strata.exact : 0.0;
  const double scale = split ? strata.tail : 1.0;
  const Sampler sampler(problem, mixture, std::move(cuts), options.seed,
                        split ? &strata : nullptr);
  const int threads = std::max(1, options.threads);
  // Draws the samples the options ask for into `sums`.
  auto run = [&](const Sampler& from, BlockSums* sums) {
    std::vector<Sampler::Scratch> scratch;
    for (int t = 0; t < threads; ++t) scratch.push_back(from.NewScratch());
    if (options.samples > 0) {
      const std::uint64_t blocks = (options.samples + kBlockSize - 1) / kBlockSize;
      RunBlocks(from, 0, blocks, options.samples, threads, options.spread, scratch, *sums,
                options.stop);
      return;
    }
    const double relError = options.relError > 0 ? options.relError : kDefaultRelError;
    const std::uint64_t cap = std::max<std::uint64_t>(options.maxSamples, kBlockSize);
    const std::uint64_t capBlocks = (cap + kBlockSize - 1) / kBlockSize;
    std::uint64_t done = 0;
    std::uint64_t round = 1;
    while (done < capBlocks) {
      const std::uint64_t last = std::min(done + round, capBlocks);
      RunBlocks(from, done, last, cap, threads, options.spread, scratch, *sums, options.stop);
      if (StopRaised(options.stop)) return;
      done = last;
      round = std::min(round * 2, kMaxRoundBlocks);
      if (sums->failures < kMinFailures) continue;
      double lowQ = 0;
      double highQ = 0;
      Interval(*sums, from.Mixture(), offset, scale, &lowQ, &highQ);
      const double q = offset + scale * sums->mean;
      if (std::max(q - lowQ, highQ - q) <= relError * q) break;
    }
  };
  BlockSums sums;
  run(sampler, &sums);
  if (StopRaised(options.stop)) return Stopped(out, err);
  // Failure that is not rare, and that the listed ways miss in part: the mixture meets the
  // failures no listed way explains only in its plain and biased samples, seldom and at large
  // weights, so a run that happens to meet few of them reports an interval too narrow. Plain
  // samples, from a seed of their own, see such a Q at once, and their interval is sound.
  bool plainAgain = false;
  if (sampler.Mixture() && sums.mean >= kNotRare) {
    Sampler::Scratch s = sampler.NewScratch();
    // Samples weighing below a ten-thousandth of the threshold are not searched: all together
    // they could move the estimate by that much at most.
    const double threshold = kUnlistedShare * sums.mean;
    plainAgain = sampler.Unlisted(kUnlistedSamples, 1e-4 * threshold, s) >= threshold;
  }
  std::unique_ptr<const Sampler> plain;
  if (plainAgain) {
    plain = std::make_unique<const Sampler>(problem, false, std::vector<FailureCut>{},
                                            PlainRunSeed(options.seed));
    sums = BlockSums{};
    run(*plain, &sums);
    if (StopRaised(options.stop)) return Stopped(out, err);
  }
  const bool weighted = sampler.Mixture() && !plainAgain;

  double lowQ = 0;
  double highQ = 0;
  Interval(sums, weighted, offset, scale, &lowQ, &highQ);
  const double factor = problem.TerminalFactor();
  const double q = std::clamp(offset + scale * sums.mean, 0.0, 1.0);
  const double n = static_cast<double>(sums.count);
  out->value = factor * (1.0 - q);
  out->stdError = sums.count > 1 ? factor * scale * std::sqrt(sums.m2 / (n - 1) / n) : 0.0;
  // Near 1 a double holds R only to about 1e-16, and an exact computation of R by sums of
  // products is off by more (2.7e-15 measured on a 24-vertex graph whose Q is 6e-21): the
  // interval is widened by 2^-43 (1.1e-13) so that rounding alone never leaves R outside it.
  constexpr double kRounding = 0x1.0p-43;
  out->low = std::max(0.0, factor * (1.0 - highQ) - kRounding);
  out->high = std::min(factor, factor * (1.0 - lowQ) + kRounding);
  out->samples = sums.count;
  out->failures = sums.failures;
  // Q = (1 - t) + t q for the terminals' factor t and the failure probability q given present
  // terminals; q and its interval are what the samples estimate, so Q keeps their precision.
  // Sums of positive terms are off by a few rounding steps relative to themselves: the interval
  // is widened by 2^-40 of its ends (like R's above) so that rounding alone never leaves Q out.
  constexpr double kRelativeRounding = 0x1.0p-40;
  const double termFailing = problem.TerminalFailing();
  out->unreliability = std::min(1.0, termFailing + factor * q);
  out->unreliabilityLow = (termFailing + factor * lowQ) * (1.0 - kRelativeRounding);
  out->unreliabilityHigh =
      std::min(1.0, (termFailing + factor * highQ) * (1.0 + kRelativeRounding));
  return true;
}

std::shared_ptr<const CutSearchCache> MakeCutSearchCache(const kGraph& graph) {
  return std::make_shared<const CutSearchCache>(graph, CutSearchLimits{});
}

bool EstimateLayout(const kGraph& graph, const massiv& layout, std::uint16_t numb,
                    const EngineOptions& options, Evaluation* out, std::string* err,
                    const CutSearchCache* cache, StopFlag stop) {
  *out = Evaluation{};
  out->engine = EngineKind::MonteCarlo;
  const std::size_t len = layout.size();
  if (len < 2 || graph.KAO.size() != len || graph.PArray.size() != len - 1) return true;
  // Per-thread buffers: a search estimates thousands of layouts of one graph.
  thread_local kGraph work;
  thread_local massiv2 S;
  work.KAO = graph.KAO;
  work.FO = graph.FO;
  work.Targets = layout;
  S.assign(len + 1, 0.0);
  for (std::size_t v = 1; v < len; ++v) S[v] = layout[v] == 1 ? 1.0 : graph.PArray[v - 1];
  MonteCarloOptions mc;
  mc.samples = options.samples;
  mc.relError = options.relError;
  mc.seed = options.seed;
  mc.threads = options.threads;
  mc.cache = cache;
  mc.stop = stop;
  mc.spread = options.spread;
  MonteCarloResult r;
  if (!EstimateReliability(work, S, numb, mc, &r, err)) {
    out->stopped = r.stopped;
    return false;
  }
  out->value = r.value;
  out->estimated = !r.exact;
  out->stdError = r.stdError;
  out->low = r.low;
  out->high = r.high;
  out->samples = r.samples;
  out->unreliability = r.unreliability;
  out->unreliabilityLow = r.unreliabilityLow;
  out->unreliabilityHigh = r.unreliabilityHigh;
  return true;
}

}  // namespace termplace
