// One sweep of the frontier engine over a plan, in one thread's workspace.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "reliability/frontier/frontier_engine.h"
#include "reliability/frontier/state_table.h"
#include "reliability/frontier/sweep_memory.h"

namespace termplace {
namespace sweep {

/// Everything one worker's evaluations sweep in (held by its FrontierScratch).
struct Workspace {
  LayerPair<1> layers1;
  LayerPair<2> layers2;
  LayerPair<3> layers3;
  SweepPlan plan;
  std::vector<std::uint32_t> piece, position, mark;
  std::vector<std::uint8_t> terminal;
  std::vector<double> state;
  std::vector<std::uint32_t> nonTerminalsAfter;
  std::vector<std::size_t> layerSizes;  // states after each step of the last sweep

  // The budget the buffers kept after the last sweep are counted on, and their bytes.
  std::shared_ptr<SweepMemory> keptOn;
  std::size_t kept = 0;

  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { ReleaseSweepBuffers(); }

  std::size_t SweepBytes() const { return layers1.Bytes() + layers2.Bytes() + layers3.Bytes(); }
  void ReleaseSweepBuffers() {
    layers1.Release();
    layers2.Release();
    layers3.Release();
    if (keptOn) keptOn->Unkeep(kept);
    keptOn.reset();
    kept = 0;
  }
  // Counts the buffers the sweep leaves on `memory`'s share for kept buffers, or gives them
  // back when that share cannot take them. The kept bytes stay counted while the next sweep
  // runs in them (beside what it charges): the budget then holds however they are used.
  void KeepWithin(const std::shared_ptr<SweepMemory>& memory) {
    const std::size_t bytes = SweepBytes();
    if (keptOn && keptOn != memory) {  // counted on another engine's budget until now
      keptOn->Unkeep(kept);
      keptOn.reset();
      kept = 0;
    }
    if (bytes == 0 || !memory) {
      ReleaseSweepBuffers();
      return;
    }
    if (bytes <= kept) {
      memory->Unkeep(kept - bytes);
    } else if (!memory->Keep(bytes - kept)) {
      ReleaseSweepBuffers();
      return;
    }
    keptOn = memory;
    kept = bytes;
  }
};

/// Input of one sweep: the plan and, per vertex of the plain graph, its state and terminal flag.
struct SweepInput {
  const SweepPlan* plan;
  const double* state;
  const std::uint8_t* terminal;
  const std::uint32_t* nonTerminalsAfter;  // possible non-terminals not yet swept after step i
  std::size_t lastTerminalStep;
  std::uint16_t numb;
  std::size_t budgetBytes;        // most bytes the sweep buffers may hold
  SweepMemory* memory = nullptr;  // budget shared with other sweeps, charged as buffers grow
  std::size_t budgetTotal = std::numeric_limits<std::size_t>::max();  // most over all layers
  // Also give up as soon as the states so far and those foreseen for the steps to come pass
  // budgetTotal (see Sweeper::Foreseen).
  bool foresee = false;
  bool failures = false;  // also sum the failing outcomes' probability (the complement)
  const std::atomic<bool>* stop = nullptr;  // the run's stop flag, read between chunks
  std::size_t firstTerminalStep = 0;  // the first terminal swept: the one whose piece is followed
  std::vector<std::size_t>* layerSizes = nullptr;  // when set, the states after each step
};

/// What a sweep gave.
struct SweepOutcome {
  bool ok = false;
  double value = 0;
  double failing = 0;  // with SweepInput::failures: the complement of value
  std::size_t peak = 0;
  std::size_t total = 0;
  bool crowded = false;  // refused only because other sweeps held the shared budget
  bool stopped = false;  // given up because the stop flag was raised
};

/// Runs the sweep with key layout `layout` (0, 1 or 2, wide enough for the plan). Exponential
/// in the plan's width, linear in its steps; bounded by the input's budgets.
SweepOutcome RunSweep(int layout, const SweepInput& in, Workspace& ws);

}  // namespace sweep
}  // namespace termplace
