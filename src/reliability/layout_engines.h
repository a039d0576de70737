// One interface over the engines that evaluate layouts of a network, and the choice between them.
//
// Words used across the engines:
//   network      the loaded graph (KAO, FO, PArray) checked once: `Network`, shared read-only.
//   vertex p     the probability PArray[v] that vertex v works; vertices fail independently.
//   layout       n + 1 entries, entry v == 1 makes v a terminal; terminals are taken as working.
//   Numb         how many working non-terminals the terminals' piece must hold.
//   piece        the vertices joined to the first terminal through working vertices.
//   the event    every terminal in the piece and at least Numb working non-terminals in it.
//   R            the probability of the event; Q = 1 - R, summed from the failing outcomes
//                so that it keeps its digits where R rounds to 1.
//   state vector S: n + 2 entries, terminals 1, others their p, the two ends 0 (LayoutStates).
//   estimate     a sampled value (Monte Carlo) with a 95% interval; exact engines give none.
//   stop flag    the run's atomic flag; every engine looks at it at a fine grain and gives up.
//   refusal      false with a reason: bad input, an instance an engine cannot take, a stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "reliability/factoring/factoring.h"
#include "reliability/frontier/frontier_engine.h"
#include "reliability/network/evaluation.h"
#include "reliability/network/network.h"
#include "reliability/network/stop_flag.h"

namespace termplace {

class CutSearchCache;

/// One worker's buffers for the engines' evaluations, handed in with each query: a worker (a
/// thread of a search, or a caller's loop) keeps one and passes it to every evaluation it runs,
/// so that the engines allocate nothing once it has met the largest piece. The engines keep no
/// per-thread state of their own. Never used by two evaluations at once.
struct EvaluationScratch {
  FactoringScratch factoring;  ///< the factoring's work copy, prepared graph and engine
  FrontierScratch frontier;    ///< the sweep's workspace
  massiv2 states;              ///< a layout's state vector (frontier engine)
  massiv targets;              ///< a layout's terminal flags (frontier engine)
  massiv layout;               ///< a layout's copy (Monte Carlo engine)
  massiv2 choiceStates;        ///< the state vector the choice policy counts on (AutoEngine)
};

/// One layout of a network to evaluate, with the run's stop flag and the caller's buffers.
struct LayoutQuery {
  std::shared_ptr<const Network> network;  ///< the graph; must be the engine's own
  std::span<const std::uint16_t> layout;   ///< n + 1 entries, entry v == 1 makes v a terminal
  std::uint16_t numb = 0;                  ///< non-terminals the terminals' piece must hold
  StopFlag stop = nullptr;                 ///< the run's stop flag (may be null)
  /// The calling worker's buffers; null: the evaluation allocates buffers of its own.
  EvaluationScratch* scratch = nullptr;
};

/// An engine that evaluates the layouts of one network: terminals enter as present, every
/// other vertex with its PArray probability; the measure is the probability that the terminals
/// lie in one piece of working vertices with at least Numb working non-terminals, and 1 - R is
/// computed beside it from the failing outcomes. Evaluate is const and may run on several
/// threads at once.
class ReliabilityEngine {
 public:
  virtual ~ReliabilityEngine() = default;
  /// Evaluates the query into *out. A layout without terminals, or not n + 1 long, measures 0.
  /// False with the reason in *err when the engine refuses (a network that is not its own, or
  /// one it cannot take), or when the stop flag was raised (kStoppedReason, out->stopped).
  [[nodiscard]] virtual bool Evaluate(const LayoutQuery& query, Evaluation* out,
                                      std::string* err) const = 0;

 protected:
  // The checks every engine makes first; true with *done set when they decide the answer.
  [[nodiscard]] bool Precheck(const LayoutQuery& query, const Network& own, Evaluation* out,
                              std::string* err, bool* done) const;
};

/// Exact: factoring on vertex states (bit-identical to the plain transcription). Exponential
/// in the number of undecided vertices of the first terminal's piece in the worst case.
class FactoringLayoutEngine final : public ReliabilityEngine {
 public:
  explicit FactoringLayoutEngine(std::shared_ptr<const Network> network);
  [[nodiscard]] bool Evaluate(const LayoutQuery& query, Evaluation* out,
                              std::string* err) const override;
  /// Evaluate within `levels` levels of the factoring: false when they do not suffice (*err
  /// untouched, out->stopped false), or when the stop flag was raised. O(levels * (n + m)).
  [[nodiscard]] bool EvaluateWithin(const LayoutQuery& query, std::uint64_t levels, Evaluation* out,
                                    std::string* err) const;

 private:
  std::shared_ptr<const Network> network_;
  std::uint64_t id_;  // names this engine's network in the scratch's work copy
};

/// Exact: a sweep over a small-frontier vertex order, prepared once per network. Refuses
/// pieces whose sweep passes the memory budget. Time O(n * S * (w + Numb)) for S states per
/// layer and width w.
class FrontierLayoutEngine final : public ReliabilityEngine {
 public:
  /// Finds the vertex order (SmallFrontierOrder); sweeps of all threads share `budgetBytes`.
  FrontierLayoutEngine(std::shared_ptr<const Network> network, std::size_t budgetBytes);
  [[nodiscard]] bool Evaluate(const LayoutQuery& query, Evaluation* out,
                              std::string* err) const override;
  /// Evaluate, refusing at once a piece whose order is wider than maxWidth, and a sweep once
  /// its layers' states together pass maxStates.
  [[nodiscard]] bool EvaluateNarrow(const LayoutQuery& query, int maxWidth, Evaluation* out,
                                    std::string* err,
                                    std::size_t maxStates = FrontierEngine::kNoStateLimit) const;
  /// Width of the whole network's order.
  int width() const;

 private:
  std::shared_ptr<const Network> network_;
  std::shared_ptr<const FrontierEngine> engine_;  // null when it cannot take the network
  std::string refusal_;                           // why it cannot
};

/// Estimate: Monte Carlo with a 95% interval of R and of 1 - R (see EstimateReliability), the
/// cut searches shared by the network's layouts.
class MonteCarloLayoutEngine final : public ReliabilityEngine {
 public:
  /// samples, relError, seed and threads are taken from `options`.
  MonteCarloLayoutEngine(std::shared_ptr<const Network> network, const EngineOptions& options);
  [[nodiscard]] bool Evaluate(const LayoutQuery& query, Evaluation* out,
                              std::string* err) const override;

 private:
  std::shared_ptr<const Network> network_;
  EngineOptions options_;
  std::shared_ptr<const CutSearchCache> cutCache_;
};

/// The choice between the engines, one policy for every front end (EngineKind::Auto, and
/// EngineKind::Exact, which refuses where Auto would estimate). The budget: an exact engine is
/// expected to finish within about 5 s on one core.
///  1. Pieces of at most kAutoFactoringNonTerminals possible non-terminals: the factoring.
///  2. Otherwise the frontier engine, when the order of the layout's piece is at most
///     kExactFrontierWidth wide and the sweep stays within the memory budget and within
///     kAutoFrontierStates states over all its layers; for orders of the whole network from
///     kAutoTrialWidth on, the factoring first gets AutoTrialLevels(width) levels. Where the
///     piece is the whole connected network and the sweep of its highest-degree layout of as
///     many terminals failed (WholeSweepHopeless), no sweep is tried: on a 200-vertex unit-disk
///     network of width 19 (T 3, Numb 30) every layout's sweep gave up after 1-2 s, ten times
///     the cost of its estimate, and a search ran ten times as long.
///  3. Otherwise the factoring, when there are at most kExactFactoringNonTerminals possible
///     non-terminals.
///  4. Otherwise the factoring gets FactoringTrialLevels() levels (some layouts it finishes at
///     once however large, such as adjacent terminals with a small Numb).
///  5. Otherwise Auto estimates by Monte Carlo (Evaluation::estimated), and Exact refuses with
///     the reason.
class AutoEngine final : public ReliabilityEngine {
 public:
  /// Prepares the frontier engine and, unless exactOnly, the Monte Carlo engine.
  AutoEngine(std::shared_ptr<const Network> network, const EngineOptions& options, bool exactOnly);
  [[nodiscard]] bool Evaluate(const LayoutQuery& query, Evaluation* out,
                              std::string* err) const override;

  /// See the class comment.
  static constexpr std::uint32_t kAutoFactoringNonTerminals = 14;
  /// Widest order of a piece swept under the budget. Past width 18 the width alone no longer
  /// tells, so kAutoFrontierStates and the memory budget decide there (one core, p 0.9): on
  /// 40-vertex random graphs (T 3, Numb 5) orders 21 and 22 wide swept in 1.0 and 2.6 s; on
  /// 100-vertex unit-disk graphs (T 3, Numb 10) layouts of width 19 swept 32 to 38 million
  /// states (3.4 to 4.7 s), width 20 44 to 50 million, width 21 48 to 66 million with 9 to 10
  /// million in the widest layer (3.5 GB): those of width 20 to 22 gave up after 1.9 to 5.4 s.
  /// Annealed orders left these counts as they were per width; they make most such graphs
  /// narrower (14 unit-disk graphs whose order was 19 to 22 wide now sweep in 0.6-4.2 s).
  static constexpr int kExactFrontierWidth = 22;
  /// Most states the sweep's layers may hold together under the budget: sweeps of width 19
  /// and 20 spent 100-125 ns a state on one core, so about 4-5 s. A count, not a clock: the
  /// same choice on every run and thread. A sweep foreseen to pass it gives up early
  /// (FrontierEngine::Evaluate).
  static constexpr std::size_t kAutoFrontierStates = 40'000'000;
  /// Most possible non-terminals the factoring takes under the budget when the frontier
  /// engine cannot: a 30-vertex sensor network's layouts took 0.1 to 1 s, a 40-vertex one's
  /// 23 to 56 s.
  static constexpr std::uint32_t kExactFactoringNonTerminals = 32;
  /// Before sweeping with an order at least this wide, the factoring gets
  /// AutoTrialLevels(width) levels and answers when it finishes within them.
  static constexpr int kAutoTrialWidth = 15;
  /// Levels of the factoring's trial before a sweep of an order `width` wide: 2^width from
  /// width kAutoTrialWidth to 20, 2^20 from there to kExactFrontierWidth (a few per cent of the
  /// sweep's time: 0.05 s before a 1.1 s sweep of width 21; a 40-vertex random graph of width
  /// 22 that the factoring finishes in 0.006 s needs more than 2^18), none below or past them (past
  /// them only a narrower piece is swept, and the trial of step 4 covers the rest at a cost bounded
  /// by the graph's size).
  static std::uint64_t AutoTrialLevels(int width);
  /// Work of the last trial (step 4), in vertex and list entries read: about 0.1-0.5 s.
  static constexpr std::uint64_t kFactoringTrialWork = std::uint64_t{1} << 26;
  /// Levels of that trial on a graph of `vertices` vertices and `listed` list entries, each
  /// level reading about all of them: kFactoringTrialWork / (vertices + listed), at least 4096.
  static std::uint64_t FactoringTrialLevels(std::size_t vertices, std::size_t listed);

 private:
  // Whether sweeping the whole network for `terms` terminals and `numb` is hopeless: the sweep
  // of one fixed layout, the terms vertices of highest degree (a layout whose sweep is among
  // the cheapest: on 100-vertex unit-disk graphs 0.4-2.3 s where terminals 1, 50, 100 took
  // 0.4-4.4 s), passed kAutoFrontierStates or the memory budget. Found once per (terms, numb)
  // and kept, whichever thread asks first, so that the choice depends on the network alone.
  // A stop during the trial gives false and keeps nothing.
  // False at once unless wholeSweepTrial_. O(1) once found; the trial costs one sweep.
  bool WholeSweepHopeless(std::size_t terms, std::uint16_t numb, StopFlag stop) const;

  std::shared_ptr<const Network> network_;
  bool exactOnly_;
  FactoringLayoutEngine factoring_;
  FrontierLayoutEngine frontier_;
  std::unique_ptr<const MonteCarloLayoutEngine> estimate_;  // null when exactOnly
  // Every layout's piece is the whole connected network, whose order is kAutoTrialWidth to
  // kExactFrontierWidth wide: where WholeSweepHopeless may answer true.
  bool wholeSweepTrial_ = false;
  std::vector<std::uint16_t> byDegree_;  // vertices by degree, highest first (then number)
  mutable std::mutex trialMutex_;        // guards hopeless_ and the trials
  mutable std::map<std::pair<std::size_t, std::uint16_t>, bool> hopeless_;  // (T, Numb)
};

/// The engine `options.kind` names for `network`.
std::unique_ptr<const ReliabilityEngine> MakeEngine(std::shared_ptr<const Network> network,
                                                    const EngineOptions& options);

}  // namespace termplace
