#include "reliability/sampling/sampler.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "reliability/network/sample_stream.h"

namespace termplace {
namespace {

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
// Index of the first sample of Sampler::Unlisted, far past any run's own.
constexpr std::uint64_t kUnlistedIndex = std::uint64_t{1} << 63;
// Least share of a shortfall (see Sampler::share_): a region that is seldom short by absences
// alone may well fail otherwise once its separator is absent (cut again inside), and the
// mixture must not give those failures a weight near the plain share's bound.
constexpr double kShareFloor = 0.05;
// The floor lifts the shortfalls' shares by at most this times the ways' summed probability.
constexpr double kLiftBound = 3;

}  // namespace

Sampler::Sampler(const SamplingProblem& problem, bool mixture, std::vector<FailureCut> cuts,
                 std::uint64_t seed, const Strata* strata)
    : problem_(problem), cuts_(std::move(cuts)), seed_(seed), mixture_(mixture), strata_(strata) {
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
    if (!c.region.empty())
      lift += c.absence * std::max(0.0, kShareFloor - c.probability / c.absence);
  }
  const double scaled = lift > kLiftBound * own ? kLiftBound * own / lift : 1.0;
  for (const FailureCut& c : cuts_) {
    const double share = c.probability / c.absence;
    share_.push_back(c.region.empty() ? 1.0 : share + scaled * std::max(0.0, kShareFloor - share));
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

Sampler::Scratch Sampler::NewScratch() const {
  Scratch s;
  s.present = problem_.FixedPresence();
  s.queue.assign(problem_.Size(), 0);
  s.seen.assign(problem_.Size(), 0);
  s.absent.assign(problem_.Size() / 64 + 1, 0);
  return s;
}

double Sampler::Draw(std::uint64_t index, Scratch& s) const {
  const std::uint64_t key = SampleKey(seed_, index);
  const std::vector<std::uint32_t>& drawn = problem_.Drawn();
  std::uint8_t* present = s.present.data();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    present[drawn[i]] = SampleDraw(key, original_[i]) < threshold_[i] ? 1 : 0;
  }
  if (strata_ != nullptr) return DrawTail(key, s);
  if (!Mixture()) return !InKnown(s) && Fails(s) ? 1.0 : 0.0;

  const double u = UnitInterval(SampleDraw(key, 0));
  if (u >= kPlainShare && u < 1.0 - cutShare_ && !levels_.empty()) {
    const std::size_t k =
        std::min(levels_.size() - 1, static_cast<std::size_t>((u - kPlainShare) / levelShare_));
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
double Sampler::DrawTail(std::uint64_t key, Scratch& s) const {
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
    const double chance =
        (1.0 - problem_.Probability(v)) * ways[i + 1][absent - 1] / ways[i][absent];
    const bool gone = absent == d - i || UnitInterval(SampleDraw(key, original_[i])) < chance;
    present[v] = gone ? 0 : 1;
    absent -= gone ? 1 : 0;
  }
  return Fails(s) ? 1.0 : 0.0;
}

double Sampler::Unlisted(std::uint64_t count, double negligible, Scratch& s) const {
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

SampleBlockSums Sampler::Block(std::uint64_t begin, std::uint64_t end, Scratch& s) const {
  SampleBlockSums b;
  for (std::uint64_t i = begin; i < end; ++i) AddSample(b, Draw(i, s));
  return b;
}

void Sampler::MarkAbsent(Scratch& s) const {
  std::fill(s.absent.begin(), s.absent.end(), 0);
  for (std::uint32_t v : problem_.Drawn()) {
    if (!s.present[v]) s.absent[v / 64] |= std::uint64_t{1} << (v % 64);
  }
}

bool Sampler::AllAbsent(std::uint32_t c, const Scratch& s) const {
  for (std::uint32_t i = maskStart_[c]; i < maskStart_[c + 1]; ++i) {
    if ((s.absent[maskWord_[i]] & maskBits_[i]) != maskBits_[i]) return false;
  }
  return true;
}

void Sampler::SetKnownFailures(std::vector<FailureCut> ways) {
  if (!Mixture() && strata_ == nullptr) known_ = std::move(ways);
}

bool Sampler::InKnown(const Scratch& s) const {
  for (const FailureCut& way : known_) {
    bool absent = true;
    for (std::uint32_t v : way.vertices) absent = absent && s.present[v] == 0;
    if (!absent) continue;
    std::uint32_t present = 0;
    for (std::uint32_t v : way.region) present += s.present[v];
    if (way.region.empty() || present < way.below) return true;
  }
  return false;
}

bool Sampler::Fails(Scratch& s) const {
  if (++s.stamp == 0) {  // the stamps wrapped: clear the marks once
    std::fill(s.seen.begin(), s.seen.end(), 0);
    s.stamp = 1;
  }
  return !problem_.Holds(s.present.data(), s.queue.data(), s.seen.data(), s.stamp);
}

}  // namespace termplace
