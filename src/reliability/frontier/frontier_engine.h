// Exact threshold reliability by a sweep over a vertex order with a small frontier.
//
// Words used here:
//  - possible: a vertex whose state is above 0 (terminals always are);
//  - piece: the first terminal's connected set of possible vertices; nothing outside it matters;
//  - inside: a present vertex of the terminals' final piece; every other vertex is "not inside"
//    (absent, or present but never touching an inside vertex);
//  - frontier: the swept vertices that still have an unswept neighbour;
//  - block: inside frontier vertices already joined through swept inside vertices;
//  - pending: a not-inside frontier vertex with no inside neighbour yet. Its weight is still 1
//    (absent or present); when an inside neighbour comes, it must be absent: factor 1 - state.
//
// A sweep state is the code of each frontier vertex (not tracked, pending, or its block) and
// carries a vector of probabilities indexed by the number of inside non-terminals, capped at
// Numb. Equal states merge by adding their vectors, so the number of states depends neither on
// Numb nor on the probabilities. A block that leaves the frontier while other blocks remain
// fails; the last block leaving closes the terminals' piece, and the event holds when every
// terminal has been swept and the count has reached Numb.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/graph_types.h"
#include "reliability/frontier/frontier_order.h"
#include "reliability/network/prepared_graph.h"
#include "reliability/network/stop_flag.h"

namespace termplace {

/// The refusal of a sweep that would pass its state budget; W is the width of its order.
std::string FrontierTooWideMessage(int width);

/// The sweep of one vertex sequence: for every step, which frontier slots hold the vertex's
/// earlier neighbours and which slots leave. Slots of a step are numbered over the frontier
/// before it plus the swept vertex (last); the kept slots, in order, form the next frontier.
struct SweepPlan {
  /// One step of the sweep.
  struct Step {
    std::uint32_t vertex = 0;  ///< vertex swept (0-based)
    std::uint16_t before = 0;  ///< frontier size before the step; the vertex takes this slot
    std::uint16_t after = 0;   ///< frontier size after the step
    std::uint32_t neighbourBegin = 0, neighbourEnd = 0;  ///< range in neighbourSlots
    std::uint32_t leaveBegin = 0, leaveEnd = 0;          ///< range in leaveSlots
    std::uint32_t keepBegin = 0;  ///< keepSlots[keepBegin .. keepBegin + after)
  };
  std::vector<Step> steps;                       ///< in sweep order
  std::vector<std::uint16_t> neighbourSlots;     ///< slots of earlier neighbours
  std::vector<std::uint32_t> neighbourVertices;  ///< their vertices, alongside
  std::vector<std::uint16_t> leaveSlots;         ///< slots leaving the frontier
  std::vector<std::uint16_t> keepSlots;          ///< slots staying, in order
  int width = 0;                                 ///< largest frontier

  /// Builds the plan of `sequence` (distinct vertices of g, in sweep order) over the sub-graph
  /// they induce; `position` is scratch of g.size() entries. O(n + m).
  void Build(const PlainGraph& g, const std::vector<std::uint32_t>& sequence,
             std::vector<std::uint32_t>& position);
};

class SweepMemory;
namespace sweep {
struct Workspace;
}

/// One worker's buffers for frontier evaluations: the sweep's layers, the piece's plan and the
/// per-vertex arrays. A worker hands the same scratch to every evaluation it runs, so that once
/// it has met its largest piece nothing is allocated (sweep buffers past 64 MB are given back
/// after each evaluation). Never used by two evaluations at once.
class FrontierScratch {
 public:
  FrontierScratch();
  ~FrontierScratch();
  FrontierScratch(FrontierScratch&&) noexcept;
  FrontierScratch& operator=(FrontierScratch&&) noexcept;

  /// States kept after each step of the last sweep run in this scratch (for measurements).
  const std::vector<std::size_t>& LayerSizes() const;

 private:
  friend class FrontierEngine;
  std::unique_ptr<sweep::Workspace> workspace_;
  massiv targets_;  // a prepared graph's terminal flags
  massiv2 states_;  // a prepared graph's states
};

/// Result of one frontier evaluation.
struct FrontierResult {
  double value = 0;  ///< the measure
  /// 1 - the measure, summed from the failing outcomes (pieces of the first terminal that close
  /// short, and terminals' failures) as positive terms: it keeps its relative precision where
  /// the measure rounds to 1.
  double unreliability = 1;
  int width = 0;                ///< frontier width of the order swept (0 when nothing was swept)
  std::size_t peakStates = 0;   ///< most states held at once in one layer
  std::size_t totalStates = 0;  ///< states of all layers together
  std::size_t steps = 0;        ///< steps (layers) of the sweep
  bool stopped = false;         ///< the sweep gave up because the stop flag was raised
};

/// The frontier engine for one graph: its lists, a small-frontier vertex order and the sweep
/// plan of the whole graph, prepared once. Evaluate is const and may run on several threads at
/// once: every thread sweeps in buffers of its own, and all sweeps of one engine share one
/// memory budget. A sweep that would pass the budget only because other sweeps hold part of it
/// waits until it can run alone and sweeps again, so whether an evaluation is refused depends
/// on its own size, never on what runs beside it. Between evaluations each thread keeps at
/// most 64 MB of buffers outside the budget.
class FrontierEngine {
 public:
  /// Memory the sweeps of one engine may hold at once before a sweep refuses.
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t{1} << 30;
  /// Widest order the state keys can hold.
  static constexpr int kMaxWidth = 30;
  /// No bound on the states of a sweep but the memory budget.
  static constexpr std::size_t kNoStateLimit = static_cast<std::size_t>(-1);

  /// Prepares the engine for the lists of KAO and FO: O(n + m log m) plus the order search of
  /// SmallFrontierOrder. False with a reason when the lists break the contract or name an edge
  /// one way only; the engine is then unusable.
  [[nodiscard]] bool Prepare(const massiv& KAO, const massiv& FO, std::string* err);

  /// Prepares the engine to sweep in the given order (vertices 0..n-1, each once) instead of
  /// searching one: O(n + m log m). False with a reason when the lists break the contract or
  /// `order` is not a permutation of the vertices.
  [[nodiscard]] bool PrepareInOrder(const massiv& KAO, const massiv& FO,
                                    std::span<const std::uint32_t> order, std::string* err);

  /// Packs sweep states into key layout `layout` or a wider one where the width needs it:
  /// 0 (the default) one word of 4-bit codes up to width 14, 1 two words of 5-bit codes up to
  /// 24, 2 three words. Every layout gives the same bits; a wider one only costs time.
  void SetKeyLayout(int layout) { keyLayout_ = std::clamp(layout, 0, 2); }

  FrontierEngine();

  /// Whether Evaluate also sums 1 - the measure from the failing outcomes (the default); off,
  /// FrontierResult::unreliability is 1 - value, with no more precision than the measure.
  /// Not to be called while an evaluation runs.
  void SetUnreliability(bool on) { unreliability_ = on; }

  /// Sets the memory budget shared by this engine's sweeps (kDefaultBudgetBytes until then).
  /// Not to be called while an evaluation runs.
  void SetMemoryBudget(std::size_t bytes);
  /// The memory budget shared by this engine's sweeps.
  std::size_t memoryBudget() const;
  /// Most bytes this engine's sweeps have needed at once, all threads together, since the
  /// budget was set.
  std::size_t memoryPeak() const;

  /// Width of the order of the whole graph (the sweep of a smaller piece is never wider).
  int width() const { return width_; }
  /// The vertex order of the whole graph, 0-based.
  const std::vector<std::uint32_t>& order() const { return order_; }
  /// Number of vertices n.
  std::size_t vertexCount() const { return graph_.size(); }
  /// The lists as prepared.
  const PlainGraph& graph() const { return graph_; }

  /// The measure for a state vector as WSNReliability reads it: `targets` has n + 1 entries
  /// (entry v == 1 makes v a terminal), S has n + 2 with S[0] = S[n+1] = 0 and S[v] in [0, 1]
  /// the state of vertex v; terminal states below 1 multiply the result; non-terminal states 0
  /// and 1 are absent and present. Layouts without a terminal give 0; inputs that break this
  /// contract are refused with the reason (CheckLayoutLength, CheckStateVector). False with
  /// FrontierTooWideMessage when the sweep alone would hold more than the memory budget, or at
  /// once when the order of the piece is wider than maxWidth (kMaxWidth at most). The stop
  /// flag (may be null) is read at every step and every few thousand states within one: when
  /// it is raised the sweep gives up, false with kStoppedReason and out->stopped.
  /// The same refusal when the layers' states together pass maxStates (a bound on the work,
  /// the same on every run), or once the states so far and those foreseen from the frontier
  /// sizes of the steps to come pass it: a sweep that will not keep within maxStates is mostly
  /// given up within a third of that work.
  /// Time O(n * S * (w + Numb)) for at most S states per layer and width w; memory
  /// O(S * (w + Numb)).
  /// Sweeps in `scratch`, the calling worker's own.
  [[nodiscard]] bool Evaluate(FrontierScratch& scratch, const massiv& targets, const massiv2& S,
                              std::uint16_t numb, FrontierResult* out, std::string* err,
                              StopFlag stop = nullptr, int maxWidth = kMaxWidth,
                              std::size_t maxStates = kNoStateLimit) const;
  /// The same in buffers of its own, allocated for this call.
  [[nodiscard]] bool Evaluate(const massiv& targets, const massiv2& S, std::uint16_t numb,
                              FrontierResult* out, std::string* err, StopFlag stop = nullptr,
                              int maxWidth = kMaxWidth,
                              std::size_t maxStates = kNoStateLimit) const;

  /// The same for a prepared graph (its terminals and states) built on the lists this engine
  /// was prepared for; a graph of another vertex count is refused with the reason. O(n) on top.
  [[nodiscard]] bool Evaluate(FrontierScratch& scratch, const PreparedGraph& graph,
                              std::uint16_t numb, FrontierResult* out, std::string* err,
                              StopFlag stop = nullptr) const;
  /// The same in buffers of its own, allocated for this call.
  [[nodiscard]] bool Evaluate(const PreparedGraph& graph, std::uint16_t numb, FrontierResult* out,
                              std::string* err, StopFlag stop = nullptr) const;

 private:
  PlainGraph graph_;
  std::vector<std::uint32_t> order_;
  SweepPlan wholePlan_;  // plan of the whole graph when it is connected
  int width_ = 0;
  int keyLayout_ = 0;
  bool unreliability_ = true;
  std::shared_ptr<SweepMemory> memory_;  // the budget all sweeps of this engine charge
};

/// One-shot form with the inputs of WSNReliability: prepares an engine for graph's lists and
/// evaluates S with a memory budget of budgetBytes; an input the engine cannot take is refused
/// with the reason.
[[nodiscard]] bool FrontierReliability(
    const kGraph& graph, const massiv2& S, std::uint16_t numb, FrontierResult* out,
    std::string* err, std::size_t budgetBytes = FrontierEngine::kDefaultBudgetBytes);

}  // namespace termplace
