#include "reliability/sampling/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "reliability/bounds/piece_regions.h"
#include "reliability/network/network.h"
#include "reliability/network/sample_stream.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/failure_cuts.h"
#include "reliability/sampling/failure_bound.h"
#include "reliability/sampling/sample_blocks.h"
#include "reliability/sampling/sample_statistics.h"
#include "reliability/sampling/sampler.h"
#include "reliability/sampling/splitting.h"
#include "reliability/sampling/strata.h"

namespace termplace {
namespace {

constexpr std::uint64_t kBlockSize = 1024;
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
// Seed of such a plain run, apart from the mixture run's.
std::uint64_t PlainRunSeed(std::uint64_t seed) { return MixBits(seed ^ 0x6a09e667f3bcc909ULL); }

// Replicates per block of the splitting estimate: each costs some thousand samples' work.
constexpr std::uint64_t kSplittingBlockSize = 8;
// The splitting estimate's rounds double without end: its replicates' estimates are skewed (most
// are 0, a few large), their mean and spread rise and fall together, and a rule looked at after
// every few replicates stops too often just where both happen to be low, leaving the truth above
// the interval. Looked at after every doubling, the rule stops at most at twice the replicates
// it needs.
constexpr std::uint64_t kSplittingMaxRound = std::uint64_t{1} << 40;
// States of the splitting estimate's pilot run, which places its levels; an estimate of a fixed
// count of replicates below it takes as many states as replicates, at least kMinPilotStates
// (the levels are then coarser, the estimate as unbiased: the pilot would otherwise cost more
// than the replicates).
constexpr std::uint32_t kPilotStates = 256;
constexpr std::uint32_t kMinPilotStates = 64;
std::uint32_t PilotStates(std::uint64_t samples) {
  if (samples == 0 || samples >= kPilotStates) return kPilotStates;
  return std::max<std::uint32_t>(kMinPilotStates, static_cast<std::uint32_t>(samples));
}
// Splitting levels up to which failure is not rare (q above about 2^-7): plain samples, cheaper
// per sample and with an interval sound at any count, are drawn instead.
constexpr std::size_t kPlainLevels = 8;
// Most drawn vertices of a piece that splitting leaves to the strata's exact sums.
constexpr std::size_t kSplitStrataDrawn = 32;
// Seed of the splitting run, apart from the other samplers' (its pilot is keyed by it too).
std::uint64_t SplittingSeed(std::uint64_t seed) { return MixBits(seed ^ 0xbb67ae8584caa73bULL); }
// Where the samples' interval lies below the certain bound, as many samples again are drawn, at
// most this many times, before the interval is moved up to start at the bound.
constexpr int kBoundRetries = 3;
// Plain samples drawn instead where the splitting replicates still lie below the bound.
constexpr std::uint64_t kBelowBoundSamples = std::uint64_t{1} << 16;
// Regions grown per terminal for the certain bound of a splitting estimate (PieceRegions::Sum):
// 5-10 ms on a 200-vertex network of mean degree 11, where they hold 50-60% of a 1 - R of
// 1e-25, against seconds for the replicates.
constexpr std::size_t kBoundRegions = 4096;
// Relative amount the regions' sum is lowered by, well above the rounding of its terms.
constexpr double kRegionRounding = 1e-12;

// The likeliest failing pieces of the problem's terminals, summed (PieceRegions): a certain
// lower bound on q. O(kBoundRegions * T * b * d) for borders of b vertices and degree d.
double PieceRegionBound(const SamplingProblem& problem) {
  std::vector<double> presence(problem.Size());
  std::vector<std::uint32_t> terms;
  for (std::uint32_t v = 0; v < problem.Size(); ++v) {
    presence[v] = problem.Probability(v);
    if (problem.IsTerminal(v)) terms.push_back(v);
  }
  const PieceRegions regions(problem.AdjacentLists(), std::move(presence));
  PieceRegions::Scratch s = regions.NewScratch();
  return regions.Sum(terms, problem.Numb(), kBoundRegions, s) * (1 - kRegionRounding);
}

// How the interval of an estimate's samples is formed.
enum class Spread {
  Count,     // plain samples: Wilson's interval of the failure count
  Weighted,  // the mixture's weighted samples: the normal interval
  Heavy,     // splitting's replicates: the normal interval with the variance's doubt added
};

// The 95% interval of Q = offset + scale * mean.
void QInterval(const SampleBlockSums& sums, Spread spread, double offset, double scale,
               double* lowQ, double* highQ) {
  if (spread == Spread::Heavy) return HeavyTailedInterval(sums, offset, scale, lowQ, highQ);
  FailureInterval(sums, spread == Spread::Weighted, offset, scale, lowQ, highQ);
}

// Draws the blocks of an estimate from one sampler (Sampler or SplittingSampler) and keeps
// their sums, merged in block order whatever thread drew them.
template <class From>
class BlockRun {
 public:
  // Rounds of the relative-error rule double up to maxRound blocks.
  BlockRun(const From& from, std::uint64_t blockSize, std::uint64_t maxRound,
           const MonteCarloOptions& options)
      : from_(from), blockSize_(blockSize), maxRound_(maxRound), options_(options) {
    for (int t = 0; t < std::max(1, options.threads); ++t) scratch_.push_back(from.NewScratch());
  }

  // Draws blocks [done(), last) of `total` samples on the options' threads (with a spread, only
  // this part's share, the rest drawn by the other parts). Once the stop flag is raised no
  // block starts; the sums are then incomplete and the caller gives them up (a spread run is
  // never stopped: its parts would wait for each other).
  void Draw(std::uint64_t last, std::uint64_t total) {
    if (last <= done_) return;
    SampleBlockSpread* spread = options_.spread;
    const std::uint64_t count = last - done_;
    std::vector<SampleBlockSums> blocks(count);
    const std::uint64_t parts =
        spread != nullptr ? static_cast<std::uint64_t>(std::max(1, spread->parts())) : 1;
    const std::uint64_t part = spread != nullptr ? static_cast<std::uint64_t>(spread->part()) : 0;
    const std::uint64_t first = done_;
    ForEachBlock(count, std::max(1, options_.threads), [&](std::uint64_t b, std::size_t slot) {
      if (StopRaised(options_.stop)) return;  // the caller gives the estimate up
      if ((first + b) % parts != part) return;
      const std::uint64_t begin = (first + b) * blockSize_;
      const std::uint64_t end = std::min(begin + blockSize_, total);
      blocks[b] = from_.Block(begin, end, scratch_[slot]);
    });
    if (spread != nullptr && parts > 1) spread->Share(blocks);
    for (const SampleBlockSums& b : blocks) MergeBlockSums(sums_, b);
    done_ = last;
  }

  // Draws what the options ask for: a fixed count, or rounds of doubling size until the 95%
  // interval of Q = offset + scale * mean is within relError of Q, or the cap.
  void DrawAsked(Spread spread, double offset, double scale) {
    SampleProgress* progress = options_.progress;
    if (options_.samples > 0) {
      if (progress != nullptr) progress->Drawn(0, options_.samples);
      Draw((options_.samples + blockSize_ - 1) / blockSize_, options_.samples);
      if (progress != nullptr) progress->Drawn(options_.samples, options_.samples);
      return;
    }
    const double relError = options_.relError > 0 ? options_.relError : kDefaultRelError;
    // Splitting: once the rule is met, as many replicates again are drawn, and the interval is
    // about 0.7 of the asked width. A rule that stops on the samples it judges stops where they
    // happen to look precise (a high mean with a spread not yet as high), and the replicates'
    // estimates are heavy-tailed: a state that reached a way of failing early keeps it from
    // level to level and doubles at each, so that a run of 16000 replicates meets a few far
    // above the others or none. Measured on a 126-vertex strip (1 - R 3e-8, 40 seeds), the
    // interval at the asked width missed in 4 runs, at 0.7 of it in 1 of 38.
    const bool after = spread == Spread::Heavy;
    const std::uint64_t cap = std::max<std::uint64_t>(options_.maxSamples, blockSize_);
    const std::uint64_t capBlocks = (cap + blockSize_ - 1) / blockSize_;
    std::uint64_t round = 1;
    bool met = false;
    while (done_ < capBlocks && !met) {
      Draw(std::min(done_ + round, capBlocks), cap);
      if (StopRaised(options_.stop)) return;
      round = std::min(round * 2, maxRound_);
      // (Wilson's interval of a count is sound with few failures; a weighted mean's is not.)
      if (spread != Spread::Count && sums_.failures < kMinFailures) continue;
      double lowQ = 0;
      double highQ = 0;
      QInterval(sums_, spread, offset, scale, &lowQ, &highQ);
      const double q = offset + scale * sums_.mean;
      const double halfWidth = std::max(q - lowQ, highQ - q);
      met = halfWidth <= relError * q;
      if (progress != nullptr) {
        // The half-width narrows as 1 / sqrt(samples): the samples the rule will want.
        const double drawn = static_cast<double>(std::min(done_ * blockSize_, cap));
        const double ratio = q > 0 ? halfWidth / (relError * q) : 0;
        const double wanted = std::min(static_cast<double>(cap),
                                       drawn * std::max(1.0, ratio * ratio) * (after ? 2.0 : 1.0));
        progress->Drawn(std::min(done_ * blockSize_, cap), static_cast<std::uint64_t>(wanted));
      }
    }
    if (met && after) Draw(std::min(2 * done_, capBlocks), cap);
  }

  // Draws as many blocks again as were drawn (at least one), full ones.
  void DrawAgain() { Draw(done_ + std::max<std::uint64_t>(1, done_), UINT64_MAX); }

  const SampleBlockSums& sums() const { return sums_; }

 private:
  const From& from_;
  std::uint64_t blockSize_;
  std::uint64_t maxRound_;
  const MonteCarloOptions& options_;
  std::vector<typename From::Scratch> scratch_;
  SampleBlockSums sums_;
  std::uint64_t done_ = 0;
};

// Gives a stopped estimate up: false with the reason.
bool Stopped(MonteCarloResult* out, std::string* err) {
  *out = MonteCarloResult{};
  out->stopped = true;
  if (err) *err = kStoppedReason;
  return false;
}

// The interval of q a run's sums give, and q itself.
struct Interval {
  double q = 0;
  double low = 0;
  double high = 0;
};

Interval IntervalOf(const SampleBlockSums& sums, Spread spread, double offset, double scale) {
  Interval i;
  QInterval(sums, spread, offset, scale, &i.low, &i.high);
  i.q = std::clamp(offset + scale * sums.mean, 0.0, 1.0);
  return i;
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
    out->unreliabilityBound = out->unreliability;
    out->exact = true;
    return true;
  }

  // Small pieces: the states with few absent vertices are summed, the rest sampled plainly.
  Strata strata;
  // (Splitting leaves larger pieces to itself: there the unsummed states carry most failures,
  // and plain samples of them seldom fail.)
  const bool split = options.method != SamplingMethod::Plain &&
                     (options.method != SamplingMethod::Splitting ||
                      problem.Drawn().size() <= kSplitStrataDrawn) &&
                     SplitStrata(problem, &strata);
  bool mixture = options.method == SamplingMethod::CutMixture && !split;
  // Rare failure on a large piece: generalized splitting, unless its pilot finds failure is not
  // rare after all.
  std::unique_ptr<SplittingSampler> splitting;
  if (options.method == SamplingMethod::Splitting && !split) {
    splitting = std::make_unique<SplittingSampler>(problem, SplittingSeed(options.seed));
    if (!splitting->PlaceLevels(PilotStates(options.samples), options.threads, options.stop))
      return Stopped(out, err);
    if (splitting->Levels().size() < kPlainLevels) splitting.reset();
  }
  // The ways of failing the cut search finds: the certain bound, whatever the method, and the
  // mixture's ways.
  std::vector<FailureCut> cuts =
      FindFailureCuts(problem, {}, options.seed, options.cache, options.stop);
  if (StopRaised(options.stop)) return Stopped(out, err);
  std::vector<FailureCut> ways = cuts;

  if (splitting) {
    std::vector<FailureCut> seen = splitting->PilotWays();
    ways.insert(ways.end(), seen.begin(), seen.end());
  }
  std::vector<FailureCut> family;  // the disjoint ways the bound sums
  const double familyQ = FailureLowerBound(ways, &family);
  // Where failure is rare the ways bound it poorly (their events nest and cross, so one of a
  // hundred alike counts): the likeliest pieces the terminals can be left in, whose events are
  // disjoint, sum to far more, often half of q.
  const double boundQ = splitting ? std::max(familyQ, PieceRegionBound(problem)) : familyQ;
  if (mixture) {
    // When the listed cuts fail often, failure is not rare: plain samples see it at once, and
    // forcing cuts would only spend samples on what is already likely.
    double total = 0;
    for (const FailureCut& c : cuts) total += c.probability;
    if (total > kRareCutTotal) mixture = false;
  }
  // Q = offset + scale * (the samples' mean): the strata's exact sum and tail, or for plain
  // samples the bound's family summed exactly and the failures outside it sampled.
  double offset = split ? strata.exact : 0.0;
  const double scale = split ? strata.tail : 1.0;

  SampleBlockSums sums;
  Spread spread = Spread::Count;
  // Draws until the asked precision, then, while the interval lies below the certain bound, as
  // many samples again: the samples have then missed failures the search found. Replicates
  // asked for a relative error, or sure ones, are drawn again while their estimate alone lies
  // below it: they met too few of the rare large replicates that carry most of q, and their
  // interval, cut at the bound, would be narrow around too small a value.
  auto measure = [&](auto& run, Spread kind, bool asked) {
    if (!asked) run.DrawAsked(kind, offset, scale);
    const bool byEstimate = kind == Spread::Heavy && (options.sure || options.samples == 0);
    RedrawWhileBelow(
        boundQ, kBoundRetries,
        [&] {
          const Interval i = IntervalOf(run.sums(), kind, offset, scale);
          return byEstimate ? i.q : i.high;
        },
        [&] { run.DrawAgain(); }, [&] { return StopRaised(options.stop); });
    sums = run.sums();
    spread = kind;
  };
  // Samples that stay below the bound after the redraws.
  bool belowBound = false;
  if (splitting) {
    BlockRun<SplittingSampler> run(*splitting, kSplittingBlockSize, kSplittingMaxRound, options);
    measure(run, Spread::Heavy, false);
    if (!StopRaised(options.stop) && IntervalOf(sums, spread, offset, scale).high < boundQ) {
      // The replicates missed the failures the bound holds, and their interval, however narrow,
      // tells nothing of the rest: plain samples, the bound's ways summed exactly and the
      // failures outside them counted, give an interval sound at any count, wide as it may be.
      // A fixed count, since a relative error on a rare Q would take them without end.
      belowBound = true;
      MonteCarloOptions fixed = options;
      fixed.samples = std::max(options.samples, kBelowBoundSamples);
      fixed.relError = 0;
      Sampler plain(problem, false, std::vector<FailureCut>{}, PlainRunSeed(options.seed));
      plain.SetKnownFailures(family);
      offset = familyQ;
      BlockRun<Sampler> again(plain, kBlockSize, kMaxRoundBlocks, fixed);
      again.DrawAsked(Spread::Count, offset, scale);
      sums = again.sums();
      spread = Spread::Count;
    }
  } else {
    if (!mixture) cuts.clear();
    Sampler sampler(problem, mixture, std::move(cuts), options.seed, split ? &strata : nullptr);
    if (!mixture && !split) {
      sampler.SetKnownFailures(family);
      offset = familyQ;
    }
    BlockRun<Sampler> run(sampler, kBlockSize, kMaxRoundBlocks, options);
    const Spread kind = sampler.Mixture() ? Spread::Weighted : Spread::Count;
    run.DrawAsked(kind, offset, scale);
    if (StopRaised(options.stop)) return Stopped(out, err);
    // Failure that is not rare, and that the listed ways miss in part: the mixture meets the
    // failures no listed way explains only in its plain and biased samples, seldom and at large
    // weights, so a run that happens to meet few of them reports an interval too narrow. Plain
    // samples, from a seed of their own, see such a Q at once, and their interval is sound.
    bool plainAgain = false;
    if (sampler.Mixture() && run.sums().mean >= kNotRare) {
      Sampler::Scratch s = sampler.NewScratch();
      // Samples weighing below a ten-thousandth of the threshold are not searched: all together
      // they could move the estimate by that much at most.
      const double threshold = kUnlistedShare * run.sums().mean;
      plainAgain = sampler.Unlisted(kUnlistedSamples, 1e-4 * threshold, s) >= threshold;
    }
    if (plainAgain) {
      Sampler plain(problem, false, std::vector<FailureCut>{}, PlainRunSeed(options.seed));
      plain.SetKnownFailures(family);
      offset = familyQ;
      BlockRun<Sampler> again(plain, kBlockSize, kMaxRoundBlocks, options);
      measure(again, Spread::Count, false);
    } else {
      measure(run, kind, true);
    }
  }
  if (StopRaised(options.stop)) return Stopped(out, err);

  const Interval sampled = IntervalOf(sums, spread, offset, scale);
  // The bound is certain: the interval is cut at it, and a point estimate below it (splitting
  // or the mixture missed the failures it holds) is raised to it. Plain samples estimate only
  // the failures outside the bound's ways, so their estimate is never below it and unbiased.
  // An interval wholly below it, even after more samples, is moved up to start at it.
  const SampledInterval i = HeldAtBound({sampled.low, sampled.q, sampled.high}, boundQ);
  out->belowBound = belowBound || i.belowBound;
  const double factor = problem.TerminalFactor();
  const double n = static_cast<double>(sums.count);
  out->value = factor * (1.0 - i.q);
  out->stdError = sums.count > 1 ? factor * scale * std::sqrt(sums.m2 / (n - 1) / n) : 0.0;
  // Near 1 a double holds R only to about 1e-16, and an exact computation of R by sums of
  // products is off by more (2.7e-15 measured on a 24-vertex graph whose Q is 6e-21): the
  // interval is widened by 2^-43 (1.1e-13) so that rounding alone never leaves R outside it.
  constexpr double kRounding = 0x1.0p-43;
  out->low = std::max(0.0, factor * (1.0 - i.high) - kRounding);
  out->high = std::min(factor, factor * (1.0 - i.low) + kRounding);
  out->samples = sums.count;
  out->failures = sums.failures;
  // Q = (1 - t) + t q for the terminals' factor t and the failure probability q given present
  // terminals; q and its interval are what the samples estimate, so Q keeps their precision.
  // Sums of positive terms are off by a few rounding steps relative to themselves: the interval
  // is widened by 2^-40 of its ends (like R's above) so that rounding alone never leaves Q out;
  // the bound is narrowed by as much, so that it stays certain.
  constexpr double kRelativeRounding = 0x1.0p-40;
  const double termFailing = problem.TerminalFailing();
  out->unreliability = std::min(1.0, termFailing + factor * i.q);
  out->unreliabilityBound = (termFailing + factor * boundQ) * (1.0 - kRelativeRounding);
  out->unreliabilityLow = (termFailing + factor * i.low) * (1.0 - kRelativeRounding);
  out->unreliabilityHigh =
      std::min(1.0, (termFailing + factor * i.high) * (1.0 + kRelativeRounding));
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
  // The copies cost O(n + m), little beside the estimate's cut search and samples.
  kGraph work;
  massiv2 S;
  work.KAO = graph.KAO;
  work.FO = graph.FO;
  work.Targets = layout;
  LayoutStateVector(graph.PArray, layout, &S, nullptr);
  MonteCarloOptions mc;
  mc.samples = options.samples;
  mc.relError = options.relError;
  mc.sure = options.sure;
  mc.seed = options.seed;
  mc.threads = options.threads;
  mc.cache = cache;
  mc.stop = stop;
  mc.spread = options.spread;
  mc.progress = options.progress;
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
  out->unreliabilityBound = r.unreliabilityBound;
  out->belowBound = r.belowBound;
  return true;
}

}  // namespace termplace
