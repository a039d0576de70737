// The sampler of the Monte Carlo estimate: plain samples, the cut mixture with its bias levels,
// and the tail of the strata.
#pragma once

#include <cstdint>
#include <vector>

#include "reliability/network/sampling_problem.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/sample_statistics.h"
#include "reliability/sampling/strata.h"

namespace termplace {

/// Draws samples of one problem with counter-based random numbers: sample i under a seed is the
/// same whoever draws it. Const, so threads share it, each with its own Scratch.
class Sampler {
 public:
  /// One drawing thread's buffers (see NewScratch).
  struct Scratch {
    std::vector<std::uint8_t> present;  ///< the sample's presence of every piece vertex
    std::vector<std::uint32_t> queue;   ///< the event test's queue
    std::vector<std::uint32_t> seen;    ///< the event test's marks
    std::uint32_t stamp = 0;            ///< the current mark
    std::vector<std::uint64_t> absent;  ///< the sample's absent vertices, one bit each
  };

  /// A mixture over `cuts` and the bias levels, or plain samples when `mixture` is false; with
  /// `strata` (kept alive by the caller), samples of the unsummed states only.
  /// Cost O(levels * D + cuts' vertices) for D drawn vertices.
  Sampler(const SamplingProblem& problem, bool mixture, std::vector<FailureCut> cuts,
          std::uint64_t seed, const Strata* strata = nullptr);

  /// Plain samples only (no mixture, no strata): `ways`, failing for sure and pairwise disjoint
  /// (see FailureLowerBound), are a known part of the failure probability, summed exactly by the
  /// caller; a sample then counts as failing only when it fails in none of them, so that the
  /// samples estimate the rest (a control variate: unbiased, never below the known part).
  /// Cost per sample O(the ways' vertices).
  void SetKnownFailures(std::vector<FailureCut> ways);

  /// Whether samples are weighted (drawn from the mixture) rather than plain.
  bool Mixture() const { return mixture_; }

  /// Fresh buffers for one drawing thread. Cost O(size).
  Scratch NewScratch() const;

  /// The weighted failure indicator of sample `index`: its mean over samples estimates Q.
  /// Cost O(size + edges of the piece + listed ways met).
  double Draw(std::uint64_t index, Scratch& s) const;

  /// An estimate of the failure probability that no listed way explains, from `count` samples
  /// apart from the run's own, drawn at the bias levels only (in turn) and weighted by the plain
  /// over the levels' mixed probability: those failures take many absences, which the levels
  /// meet far more often than the run's own samples, most of which force a listed way. Samples
  /// weighing less than `negligible` are left out unsearched. 0 without levels.
  /// Cost O(count * (size + edges)).
  double Unlisted(std::uint64_t count, double negligible, Scratch& s) const;

  /// The sums of samples [begin, end). Cost O((end - begin) * Draw).
  SampleBlockSums Block(std::uint64_t begin, std::uint64_t end, Scratch& s) const;

 private:
  // A state with more than strata_->largest absent vertices, drawn from its conditional
  // distribution; its failure indicator.
  double DrawTail(std::uint64_t key, Scratch& s) const;
  // Sets the bits of the sample's absent drawn vertices.
  void MarkAbsent(Scratch& s) const;
  // Whether the sample drew all of way c's vertices absent (MarkAbsent first).
  bool AllAbsent(std::uint32_t c, const Scratch& s) const;
  // Whether the event fails in the sample.
  bool Fails(Scratch& s) const;
  // Whether the sample fails in one of the known ways (see SetKnownFailures).
  bool InKnown(const Scratch& s) const;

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
  std::vector<std::uint32_t>
      keyedStart_;  // cuts listed under vertex v: keyed_[start[v]..start[v+1])
  std::vector<std::uint32_t> keyed_;
  double cutTotal_ = 0;
  std::vector<FailureCut> known_;  // see SetKnownFailures
};

}  // namespace termplace
