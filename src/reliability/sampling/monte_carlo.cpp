#include "reliability/sampling/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "reliability/network/network.h"
#include "reliability/network/sample_stream.h"
#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/failure_cuts.h"
#include "reliability/sampling/sample_blocks.h"
#include "reliability/sampling/sample_statistics.h"
#include "reliability/sampling/sampler.h"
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

// Draws blocks [first, last) of `total` samples on up to `threads` threads (with `spread`, only
// this part's share of them, the rest drawn by the other parts) and merges them into `sums` in
// block order, whatever thread drew them. Once the stop flag is raised no block starts; the sums
// are then incomplete and the caller gives them up (a spread run is never stopped: its parts
// would wait for each other). `scratch` holds one entry per thread.
void RunBlocks(const Sampler& sampler, std::uint64_t first, std::uint64_t last, std::uint64_t total,
               int threads, SampleBlockSpread* spread, std::vector<Sampler::Scratch>& scratch,
               SampleBlockSums& sums, StopFlag stop) {
  const std::uint64_t count = last - first;
  std::vector<SampleBlockSums> blocks(count);
  const std::uint64_t parts =
      spread != nullptr ? static_cast<std::uint64_t>(std::max(1, spread->parts())) : 1;
  const std::uint64_t part = spread != nullptr ? static_cast<std::uint64_t>(spread->part()) : 0;
  ForEachBlock(count, threads, [&](std::uint64_t b, std::size_t slot) {
    if (StopRaised(stop)) return;  // the caller gives the estimate up
    if ((first + b) % parts != part) return;
    const std::uint64_t begin = (first + b) * kBlockSize;
    const std::uint64_t end = std::min(begin + kBlockSize, total);
    blocks[b] = sampler.Block(begin, end, scratch[slot]);
  });
  if (spread != nullptr && parts > 1) spread->Share(blocks);
  for (const SampleBlockSums& b : blocks) MergeBlockSums(sums, b);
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
  const Sampler sampler(problem, mixture, std::move(cuts), options.seed, split ? &strata : nullptr);
  const int threads = std::max(1, options.threads);
  // Draws the samples the options ask for into `sums`.
  auto run = [&](const Sampler& from, SampleBlockSums* sums) {
    std::vector<Sampler::Scratch> scratch;
    for (int t = 0; t < threads; ++t) scratch.push_back(from.NewScratch());
    if (options.samples > 0) {
      const std::uint64_t blocks = (options.samples + kBlockSize - 1) / kBlockSize;
      if (options.progress != nullptr) options.progress->Drawn(0, options.samples);
      RunBlocks(from, 0, blocks, options.samples, threads, options.spread, scratch, *sums,
                options.stop);
      if (options.progress != nullptr) options.progress->Drawn(options.samples, options.samples);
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
      FailureInterval(*sums, from.Mixture(), offset, scale, &lowQ, &highQ);
      const double q = offset + scale * sums->mean;
      const double halfWidth = std::max(q - lowQ, highQ - q);
      if (options.progress != nullptr) {
        // The half-width narrows as 1 / sqrt(samples): the samples the rule will want.
        const double drawn = static_cast<double>(std::min(done * kBlockSize, cap));
        const double ratio = q > 0 ? halfWidth / (relError * q) : 0;
        const double wanted =
            std::min(static_cast<double>(cap), drawn * std::max(1.0, ratio * ratio));
        options.progress->Drawn(std::min(done * kBlockSize, cap),
                                static_cast<std::uint64_t>(wanted));
      }
      if (halfWidth <= relError * q) break;
    }
  };
  SampleBlockSums sums;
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
    sums = SampleBlockSums{};
    run(*plain, &sums);
    if (StopRaised(options.stop)) return Stopped(out, err);
  }
  const bool weighted = sampler.Mixture() && !plainAgain;

  double lowQ = 0;
  double highQ = 0;
  FailureInterval(sums, weighted, offset, scale, &lowQ, &highQ);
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
  return true;
}

}  // namespace termplace
