// Monte Carlo estimate of a layout's reliability with a 95% confidence interval.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/graph_types.h"
#include "reliability/network/evaluation.h"
#include "reliability/network/stop_flag.h"
#include "reliability/sampling/sample_statistics.h"

namespace termplace {

class CutSearchCache;

/// Spreads the sample blocks of estimates over several processes that all run the same
/// estimates in the same order. Block b of a round is drawn by part b % parts(); Share then
/// gives every part every block, so all of them merge the same sums in the same order and take
/// the same decisions: the estimate has the same bits as on one process.
class SampleBlockSpread {
 public:
  virtual ~SampleBlockSpread() = default;
  /// Processes taking part (at least 1).
  virtual int parts() const = 0;
  /// This process's index, 0 to parts() - 1.
  virtual int part() const = 0;
  /// Called by every part with the same number of blocks, each holding the blocks it drew and
  /// empty sums for the others; on return every part holds all of them.
  virtual void Share(std::vector<SampleBlockSums>& blocks) = 0;
};

/// How the samples of an estimate are drawn.
enum class SamplingMethod {
  /// The default: generalized splitting over arrival times (see SplittingSampler), valid
  /// whatever ways of failing the graph has; its interval is HeavyTailedInterval's, and once its
  /// relative-error rule is met as many replicates again are drawn (the interval is then about
  /// 0.7 of the asked width). A pilot run places the levels; where they show failure is not rare
  /// (the failure probability above about 1/128), samples are drawn plainly instead, counting
  /// only failures outside the bound's ways. Pieces of up to 32 drawn vertices are summed by
  /// strata as with CutMixture.
  Splitting,
  /// Importance sampling from a mixture: in most samples the vertices of one listed way of
  /// failing (see FindFailureCuts: a cut, or the separator of a region that may fall short of
  /// Numb) are forced absent, the way chosen in proportion to its probability, and every other
  /// vertex is drawn with its own probability; 10% are drawn plainly; 30% are drawn biased toward
  /// absence, split evenly over levels that double, quadruple, ... each vertex's absence
  /// probability (up to 1/2), as far as a level stays within reach of the plain distribution.
  /// Each sample is weighted by its likelihood ratio, at most 10 thanks to the plain share, so
  /// the estimator is unbiased and has finite variance whatever the graph. It is precise when
  /// the listed cuts hold nearly all the failure probability, or when failure takes many absent
  /// vertices of many kinds, which a biased level meets often. When the listed cuts fail with
  /// probability above 0.1 failure is not rare and samples are drawn plainly. So are they, from
  /// a seed of their own, after a run that finds Q at least 2e-4 while 4096 biased samples of
  /// its own show failures no listed way explains carrying at least 1% of it: the mixture meets
  /// those only seldom, and its interval would be too narrow. On small pieces
  /// (up to about 30 drawn vertices) the states with few absent vertices are instead summed
  /// exactly when the others are at most 5% likely, and only those are sampled, plainly given
  /// their number.
  CutMixture,
  /// Every drawn vertex present with its own probability; the failure rate outside the bound's
  /// ways, plus their exact probability, is the estimate.
  Plain,
};

/// Stop rule used when neither a sample count nor a relative error is asked for.
inline constexpr double kDefaultRelError = 0.1;
/// Most samples an estimate draws when it stops on a relative error.
inline constexpr std::uint64_t kDefaultMaxSamples = 100'000'000;

/// Tuning of one estimate.
struct MonteCarloOptions {
  /// Draw exactly this many samples (0: stop on relError); with splitting, replicates.
  std::uint64_t samples = 0;
  /// Stop once the 95% interval's half-width is at most relError times the estimated failure
  /// probability Q = 1 - R (given present terminals), or at maxSamples. 0 with samples 0:
  /// kDefaultRelError.
  double relError = 0;
  std::uint64_t maxSamples = kDefaultMaxSamples;  ///< cap of the relError rule
  std::uint64_t seed = 0;  ///< the same seed gives the same draws (for every layout)
  int threads = 1;         ///< threads drawing samples; the result does not depend on it
  SamplingMethod method = SamplingMethod::Splitting;  ///< how samples are drawn
  /// The cut search's shared part for the graph being evaluated (see MakeCutSearchCache), or
  /// null to search afresh. It changes which cuts are listed, never the estimator's honesty.
  const CutSearchCache* cache = nullptr;
  /// The run's stop flag (may be null), read before every block of samples and between the
  /// cut searches: when it is raised the estimate gives up (kStoppedReason, result.stopped).
  StopFlag stop = nullptr;
  /// Processes the sample blocks are spread over, or null for this process alone.
  SampleBlockSpread* spread = nullptr;
  /// Told the samples drawn after each round (null: nobody).
  SampleProgress* progress = nullptr;
  /// Splitting replicates whose own value lies below the certain bound are drawn again (as
  /// many once more, three times at most) also at a fixed sample count: they met too few of
  /// the rare large replicates that carry most of q. Always so for a relative error; for an
  /// estimate to be reported, not for a search's many coarse ones, whose cost is to be known.
  bool sure = false;
};

/// An estimate and its precision.
struct MonteCarloResult {
  double value = 0;            ///< estimated reliability
  double stdError = 0;         ///< standard error of value
  double low = 0;              ///< lower end of the 95% confidence interval
  double high = 0;             ///< upper end of the 95% confidence interval
  std::uint64_t samples = 0;   ///< samples (splitting: replicates) drawn (0 when exact)
  std::uint64_t failures = 0;  ///< samples in which the event failed
  bool exact = false;          ///< value known without sampling (low = high = value)
  /// 1 - R as estimated directly (the failure probability, not 1 - value), so that it keeps
  /// its relative precision where R rounds to 1.
  double unreliability = 1;
  double unreliabilityLow = 1;   ///< lower end of the 95% confidence interval of 1 - R
  double unreliabilityHigh = 1;  ///< upper end of the 95% confidence interval of 1 - R
  /// A certain lower bound on 1 - R: the exact probability of the ways of failing the cut search
  /// found (see FailureLowerBound), or where splitting estimates, of the likeliest pieces the
  /// terminals can be left in (PieceRegions) if that is more. unreliabilityLow and
  /// unreliability are never below it.
  double unreliabilityBound = 0;
  /// The samples disagreed with the bound (their interval lay below it) even after more were
  /// drawn: the interval was moved up to start at the bound, its width kept.
  bool belowBound = false;
  bool stopped = false;  ///< the estimate gave up because the stop flag was raised
};

/// Estimates the measure WSNReliability computes for (graph, S, numb): the probability that all
/// terminals are present and joined through present vertices in a piece with at least numb
/// present non-terminals. Non-terminals of state 1 are present, of state 0 absent; terminal
/// states multiply the result; a layout without terminals gives 0. Exact without sampling when
/// nothing is left to chance (see SamplingProblem). Samples are drawn in fixed blocks with
/// counter-based random numbers, so a given seed gives the same result on any number of threads.
/// Every estimate carries a certain lower bound on 1 - R (out->unreliabilityBound): the ways of
/// failing of the cut search and of the splitting pilot, disjoint ones combined
/// (FailureLowerBound), and with splitting the likeliest failing pieces of the terminals
/// (PieceRegions), the larger of the two; the value and interval never lie below it (see the
/// result's fields).
/// False with a reason in *err when the arrays break the contract, or when options.stop was
/// raised before the estimate finished (out->stopped then).
/// Cost O(samples * (size + edges of the first terminal's piece + cuts)) plus the cut search;
/// with splitting, O(T * D * (size + edges)) per replicate and state it carries for T levels
/// and D drawn vertices, plus the pilot's O(256 * T * D * (size + edges) log D).
[[nodiscard]] bool EstimateReliability(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                                       const MonteCarloOptions& options, MonteCarloResult* out,
                                       std::string* err);

/// The estimate of one terminal layout (n + 1 entries, entry v == 1 makes v a terminal) of a
/// graph (KAO, FO, PArray): terminals present, every other vertex at its PArray probability,
/// samples, relError, seed and threads taken from `options`. A layout of the wrong length or
/// without terminals gives an exact 0. The value is marked estimated unless nothing was left to
/// chance. Same refusals and cost as EstimateReliability.
/// With `cache` (from MakeCutSearchCache of the same graph), the layouts share its searches.
[[nodiscard]] bool EstimateLayout(const kGraph& graph, const massiv& layout, std::uint16_t numb,
                                  const EngineOptions& options, Evaluation* out, std::string* err,
                                  const CutSearchCache* cache = nullptr, StopFlag stop = nullptr);

/// The cut search's layout-independent part for the layouts of one graph (KAO, FO, PArray),
/// with the limits the estimate uses. Cost O(n + |FO| log d).
std::shared_ptr<const CutSearchCache> MakeCutSearchCache(const kGraph& graph);

}  // namespace termplace
