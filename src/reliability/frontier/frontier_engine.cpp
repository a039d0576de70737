/*
 * Computes the probability that all terminals are joined with at least Numb non-terminals present,
 * by sweeping the vertices in a prepared order. Preparation turns the lists into a graph, picks or
 * accepts an order and builds the plan of the whole graph; it must succeed before an evaluation.
 * An evaluation takes terminal failures out as a factor, finds the first terminal's piece, chooses
 * or builds a plan for it and hands both to RunSweep, whose result it scales back. Evaluations
 * only read the engine and write to the caller's scratch; what they share is the memory budget and
 * its turn lock.
 */
#include "reliability/frontier/frontier_engine.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "reliability/frontier/sweep.h"
#include "reliability/frontier/sweep_memory.h"
#include "reliability/network/event_holds.h"
#include "reliability/network/first_terminal_search.h"

namespace termplace {

using sweep::kNone;
using sweep::NarrowestLayout;
using sweep::RunSweep;
using sweep::SweepInput;
using sweep::SweepOutcome;
using sweep::Workspace;

namespace {

// Measures orders by sweeping: the states of all layers, with every vertex at 1/2, Numb 0 and
// the last vertex the only terminal (no piece can close early). All measurements of one order
// search share one budget of states (at most about 0.3 s; examples/sensors100.txt needs 1.3
// million to tell its annealed order from the others); an order whose sweep passes the cap,
// the budget left or kMaxWidth costs infinity, mostly found within a third of that work.
struct SweepMeasure {
  // Drawn down by each sweep of the order search, across all components of the graph, so a costly
  // early order leaves less for later ones.
  double budget = 4e6;
  Workspace workspace;  // the order search's own

  double operator()(const PlainGraph& g, std::span<const std::uint32_t> order, double cap) {
    const double inf = std::numeric_limits<double>::infinity();
    if (budget <= 0) return inf;
    Workspace& ws = workspace;
    const std::vector<std::uint32_t> sequence(order.begin(), order.end());
    SweepPlan plan;
    plan.Build(g, sequence, ws.position);
    // Refused before any sweep, so an order that is too wide uses up none of the budget.
    if (plan.width > FrontierEngine::kMaxWidth) return inf;
    const std::vector<double> state(g.size(), 0.5);
    std::vector<std::uint8_t> terminal(g.size(), 0);
    terminal[sequence.back()] = 1;
    const std::vector<std::uint32_t> after(sequence.size(), 0);
    // The last terminal's step is the last step, and the byte limit is the largest possible: only
    // the state budget set below bounds this sweep.
    SweepInput in{&plan,
                  state.data(),
                  terminal.data(),
                  after.data(),
                  sequence.size() - 1,
                  0,
                  std::numeric_limits<std::size_t>::max()};
    // The cap is the lowest cost measured so far and infinite for the first order. With a cap of
    // 1.3 million and 2.7 million left, the sweep may use 1.3 million states.
    in.budgetTotal = static_cast<std::size_t>(std::min(cap, budget));
    in.foresee = true;
    const SweepOutcome out = RunSweep(NarrowestLayout(plan.width), in, ws);
    // Charged for failed sweeps too, since their states were also work done.
    budget -= static_cast<double>(out.total);
    return out.ok ? static_cast<double>(out.total) : inf;
  }
};

}  // namespace

std::string FrontierTooWideMessage(int width) {
  return "too wide for the frontier engine: frontier width " + std::to_string(width);
}

// On the path 0-1-2 swept in that order, the last neighbours' steps are 1, 2, 2. Step 0 keeps slot
// 0; step 1 finds neighbour 0 in slot 0, drops that slot and keeps slot 1; step 2 finds vertex 1
// in slot 0 and drops both slots. The width is 1.
void SweepPlan::Build(const PlainGraph& g, const std::vector<std::uint32_t>& sequence,
                      std::vector<std::uint32_t>& position) {
  steps.clear();
  neighbourSlots.clear();
  neighbourVertices.clear();
  leaveSlots.clear();
  keepSlots.clear();
  width = 0;
  // Vertices outside the sequence keep kNone, which is how their edges are left out below.
  position.assign(g.size(), kNone);
  for (std::uint32_t i = 0; i < sequence.size(); ++i) position[sequence[i]] = i;
  // The step after which each vertex leaves: that of its last neighbour in the sequence.
  std::vector<std::uint32_t> last(sequence.size());
  for (std::uint32_t i = 0; i < sequence.size(); ++i) {
    // Starting from its own step lets a vertex without later neighbours leave as soon as it is
    // swept.
    std::uint32_t l = i;
    for (std::uint32_t u : g.neighbours(sequence[i])) {
      if (position[u] != kNone) l = std::max(l, position[u]);
    }
    last[i] = l;
  }
  std::vector<std::uint32_t> frontier;  // positions in the sequence, in slot order
  std::vector<std::uint16_t> slotOf(sequence.size(), 0);
  for (std::uint32_t i = 0; i < sequence.size(); ++i) {
    Step step;
    step.vertex = sequence[i];
    step.before = static_cast<std::uint16_t>(frontier.size());
    // Slots close up whenever a vertex leaves, so they are numbered afresh before each step. An
    // earlier neighbour of the swept vertex is still in the frontier, because its own last step is
    // this one or later; this relies on the lists naming each edge both ways.
    for (std::uint16_t s = 0; s < frontier.size(); ++s) slotOf[frontier[s]] = s;
    step.neighbourBegin = static_cast<std::uint32_t>(neighbourSlots.size());
    for (std::uint32_t u : g.neighbours(sequence[i])) {
      if (position[u] != kNone && position[u] < i) {
        neighbourSlots.push_back(slotOf[position[u]]);
        neighbourVertices.push_back(u);
      }
    }
    step.neighbourEnd = static_cast<std::uint32_t>(neighbourSlots.size());
    // The swept vertex joins last, in slot number step.before, and may leave again in the same
    // step.
    frontier.push_back(i);
    step.leaveBegin = static_cast<std::uint32_t>(leaveSlots.size());
    step.keepBegin = static_cast<std::uint32_t>(keepSlots.size());
    std::vector<std::uint32_t> kept;
    kept.reserve(frontier.size());
    for (std::uint16_t s = 0; s < frontier.size(); ++s) {
      if (last[frontier[s]] <= i) {
        leaveSlots.push_back(s);
      } else {
        keepSlots.push_back(s);
        kept.push_back(frontier[s]);
      }
    }
    step.leaveEnd = static_cast<std::uint32_t>(leaveSlots.size());
    frontier.swap(kept);
    step.after = static_cast<std::uint16_t>(frontier.size());
    // Counted after the leavers are gone, so a step may briefly handle one slot more than the
    // width.
    width = std::max(width, static_cast<int>(frontier.size()));
    steps.push_back(step);
  }
}

FrontierEngine::FrontierEngine() : memory_(std::make_shared<SweepMemory>(kDefaultBudgetBytes)) {}

// Puts a new SweepMemory in place of the old one, so the recorded peak starts again with it.
void FrontierEngine::SetMemoryBudget(std::size_t bytes) {
  memory_ = std::make_shared<SweepMemory>(bytes);
}

std::size_t FrontierEngine::memoryBudget() const { return memory_->limit(); }

std::size_t FrontierEngine::memoryPeak() const { return memory_->peak(); }

bool FrontierEngine::Prepare(const massiv& KAO, const massiv& FO, std::string* err) {
  if (!PlainGraphFromLists(KAO, FO, &graph_, err)) return false;
  SweepMeasure measure;
  // Passed by reference so that every measurement draws on this one budget and workspace.
  order_ = SmallFrontierOrder(graph_, &width_, std::ref(measure));
  // The whole graph's plan serves every evaluation whose piece is the whole graph.
  std::vector<std::uint32_t> position;
  wholePlan_.Build(graph_, order_, position);
  return true;
}

bool FrontierEngine::PrepareInOrder(const massiv& KAO, const massiv& FO,
                                    std::span<const std::uint32_t> order, std::string* err) {
  if (!PlainGraphFromLists(KAO, FO, &graph_, err)) return false;
  std::vector<char> seen(graph_.size(), 0);
  // The right length, entries in range and no repeats together prove that each vertex occurs once.
  // For three vertices, 0, 2, 2 fails at its third entry.
  bool permutation = order.size() == graph_.size();
  for (std::size_t i = 0; permutation && i < order.size(); ++i) {
    permutation = order[i] < graph_.size() && !seen[order[i]];
    if (permutation) seen[order[i]] = 1;
  }
  if (!permutation) {
    if (err) *err = "the sweep order is not a permutation of the vertices";
    return false;
  }
  order_.assign(order.begin(), order.end());
  width_ = FrontierWidthOf(graph_, order_);
  std::vector<std::uint32_t> position;
  wholePlan_.Build(graph_, order_, position);
  return true;
}

// Defined here, where Workspace is a complete type; the header only declares it. A scratch that
// has been moved from holds no workspace and must not be used for an evaluation.
FrontierScratch::FrontierScratch() : workspace_(std::make_unique<Workspace>()) {}
FrontierScratch::~FrontierScratch() = default;
FrontierScratch::FrontierScratch(FrontierScratch&&) noexcept = default;
FrontierScratch& FrontierScratch::operator=(FrontierScratch&&) noexcept = default;
const std::vector<std::size_t>& FrontierScratch::LayerSizes() const {
  return workspace_->layerSizes;
}

bool FrontierEngine::Evaluate(const massiv& targets, const massiv2& S, std::uint16_t numb,
                              FrontierResult* out, std::string* err, StopFlag stop, int maxWidth,
                              std::size_t maxStates) const {
  FrontierScratch scratch;
  return Evaluate(scratch, targets, S, numb, out, err, stop, maxWidth, maxStates);
}

bool FrontierEngine::Evaluate(FrontierScratch& scratch, const massiv& targets, const massiv2& S,
                              std::uint16_t numb, FrontierResult* out, std::string* err,
                              StopFlag stop, int maxWidth, std::size_t maxStates) const {
  *out = FrontierResult{};
  const std::size_t n = graph_.size();
  if (n == 0) {
    if (err) *err = "the frontier engine has no graph: Prepare it first";
    return false;
  }
  if (!CheckLayoutLength(n, targets.size(), err) || !CheckStateVector(n, S, err)) return false;
  Workspace& ws = *scratch.workspace_;
  ws.state.resize(n);
  ws.terminal.resize(n);
  // Terminals are swept as if certain and their states multiplied in at the end. States 0.9 and
  // 0.8 give termFailing 0.1 + 0.9 * 0.2 = 0.28 and termFactor 0.72.
  double termFactor = 1.0;
  double termFailing = 0.0;  // 1 - termFactor as positive terms: a terminal fails, or ...
  std::uint32_t first = kNone;
  std::uint32_t terminals = 0;
  for (std::uint32_t v = 0; v < n; ++v) {
    const bool isTerminal = targets[v + 1] == 1;
    ws.terminal[v] = isTerminal ? 1 : 0;
    ws.state[v] = isTerminal ? 1.0 : S[v + 1];
    if (isTerminal) {
      if (S[v + 1] < 1.0) {
        termFailing += termFactor * (1.0 - S[v + 1]);
        termFactor *= S[v + 1];
      }
      if (first == kNone) first = v;
      ++terminals;
    }
  }
  // Without a terminal the fresh result stands: value 0, unreliability 1, and no error.
  if (first == kNone) return true;

  // The first terminal's piece of possible vertices, marked in ws.mark.
  ws.mark.assign(n, 0);
  ws.piece.assign(1, first);
  ws.mark[first] = 1;
  std::uint32_t reachedTerminals = 1;
  std::uint32_t nonTerminals = 0;
  GrowPiece(
      ws.piece, 0, [&](std::uint32_t u) { return graph_.neighbours(u); },
      [&](std::uint32_t, std::uint32_t w) {
        // Terminals pass this test even when their given state is 0, because ws.state holds 1 for
        // them.
        if (ws.mark[w] || !(ws.state[w] > 0.0)) return Walk::Skip;
        ws.mark[w] = 1;
        if (ws.terminal[w]) {
          ++reachedTerminals;
        } else {
          ++nonTerminals;
        }
        return Walk::Take;
      });
  // If the event fails with every possible vertex of the piece present, no smaller set can meet
  // it, so value 0 is exact and no sweep is needed.
  if (!EventHolds(reachedTerminals, terminals, nonTerminals, numb)) return true;

  const SweepPlan* plan = &wholePlan_;
  if (ws.piece.size() != n) {
    // The search order is replaced by the prepared order filtered to the marked vertices, which
    // keeps the sweep's frontier small.
    ws.piece.clear();
    for (std::uint32_t v : order_) {
      if (ws.mark[v]) ws.piece.push_back(v);
    }
    ws.plan.Build(graph_, ws.piece, ws.position);
    plan = &ws.plan;
  }
  // Set before the width check, so a refused caller can still read the width.
  out->width = plan->width;
  if (plan->width > std::min(maxWidth, kMaxWidth)) {
    if (err) *err = FrontierTooWideMessage(plan->width);
    return false;
  }

  // Possible non-terminals still to come after each step, and the last terminal's step.
  const std::size_t stepCount = plan->steps.size();
  ws.nonTerminalsAfter.assign(stepCount, 0);
  std::size_t lastTerminalStep = 0;
  std::size_t firstTerminalStep = kNone;
  // For a piece swept as terminal, a, b, terminal, the counts after the steps are 2, 1, 0, 0, the
  // first terminal step is 0 and the last is 3.
  std::uint32_t toCome = nonTerminals;
  for (std::size_t i = 0; i < stepCount; ++i) {
    const std::uint32_t v = plan->steps[i].vertex;
    if (ws.terminal[v]) {
      lastTerminalStep = i;
      firstTerminalStep = std::min<std::size_t>(firstTerminalStep, i);
    } else {
      --toCome;
    }
    ws.nonTerminalsAfter[i] = toCome;
  }

  // The chosen layout is only a lower bound: at width 20, layout 0 becomes 1.
  const int layout = std::max(keyLayout_, NarrowestLayout(plan->width));
  SweepInput in{
      plan, ws.state.data(),      ws.terminal.data(), ws.nonTerminalsAfter.data(), lastTerminalStep,
      numb, memory_->sweepLimit()};
  // A raw pointer into memory_, one reason the budget must not be replaced while an evaluation
  // runs.
  in.memory = memory_.get();
  in.firstTerminalStep = firstTerminalStep;
  in.failures = unreliability_;
  in.stop = stop;
  in.layerSizes = &ws.layerSizes;
  in.budgetTotal = maxStates;
  in.foresee = maxStates != kNoStateLimit;
  // A sweep refused because other sweeps held part of the budget sweeps again alone, so that
  // only its own size decides.
  SweepOutcome sweep;
  {
    // Shared, so ordinary sweeps run side by side. The inner scope releases it before the
    // exclusive lock below, which would otherwise wait for this very thread.
    std::shared_lock turn(memory_->turns());
    sweep = RunSweep(layout, in, ws);
  }
  if (sweep.crowded && !StopRaised(stop)) {
    std::unique_lock alone(memory_->turns());
    sweep = RunSweep(layout, in, ws);
  }
  ws.KeepWithin(memory_);
  const bool ok = sweep.ok;
  const double value = sweep.value;
  out->peakStates = sweep.peak;
  out->totalStates = sweep.total;
  out->steps = stepCount;
  if (!ok) {
    // The flag is read again because a crowded sweep is not repeated once a stop is raised, and
    // its own outcome need not say stopped.
    out->stopped = sweep.stopped || StopRaised(stop);
    if (err) *err = out->stopped ? kStoppedReason : FrontierTooWideMessage(plan->width);
    return false;
  }
  // The paths' sum can round past 1 when the event is (nearly) sure; it is a probability.
  out->value = std::min(value, 1.0) * termFactor;
  // One minus the product, split into positive terms: with termFailing 0.28, termFactor 0.72 and
  // failing 0.1 this is 0.28 + 0.072 = 0.352, which equals 1 - 0.72 * 0.9.
  out->unreliability =
      unreliability_ ? std::min(termFailing + termFactor * sweep.failing, 1.0) : 1.0 - out->value;
  return true;
}

bool FrontierEngine::Evaluate(const PreparedGraph& graph, std::uint16_t numb, FrontierResult* out,
                              std::string* err, StopFlag stop) const {
  FrontierScratch scratch;
  return Evaluate(scratch, graph, numb, out, err, stop);
}

bool FrontierEngine::Evaluate(FrontierScratch& scratch, const PreparedGraph& graph,
                              std::uint16_t numb, FrontierResult* out, std::string* err,
                              StopFlag stop) const {
  // Only the vertex count is compared; that the lists agree is up to the caller.
  if (graph.VertexCount() != graph_.size()) {
    *out = FrontierResult{};
    if (err) *err = "the prepared graph is not the graph of the frontier engine";
    return false;
  }
  const auto flags = graph.TerminalFlags();
  // Copied into the scratch's own vectors, whose capacity is reused. The evaluation writes its
  // arrays to the workspace, so these inputs stay unchanged while it reads them.
  scratch.targets_.assign(flags.begin(), flags.end());
  scratch.states_.assign(graph.States().begin(), graph.States().end());
  return Evaluate(scratch, scratch.targets_, scratch.states_, numb, out, err, stop);
}

bool FrontierReliability(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                         FrontierResult* out, std::string* err, std::size_t budgetBytes) {
  FrontierEngine engine;
  if (!engine.Prepare(graph.KAO, graph.FO, err)) return false;
  // Setting the budget after Prepare loses nothing, as the order search does not charge memory_.
  engine.SetMemoryBudget(budgetBytes);
  return engine.Evaluate(graph.Targets, S, numb, out, err);
}

}  // namespace termplace
