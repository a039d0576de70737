// The buffers of one factoring evaluation, bound to the prepared graph it works on.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/graph_types.h"
#include "reliability/factoring/terminal_separators.h"
#include "reliability/network/first_terminal_search.h"
#include "reliability/network/measure_pair.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {

/// The two phases of the factoring.
enum class FrameKind : std::uint8_t {
  Threshold,  ///< fewer than Numb non-terminals decided present so far
  Joining,    ///< Numb reached: only joining the terminals is left
};

/// How far a frame has come.
enum class FrameStage : std::uint8_t {
  Start,       ///< not started
  AfterWorks,  ///< the works branch is pending (or done, its result in ret)
  AfterFails,  ///< the fails branch is pending
};

/// One pending level of the factoring, kept on an explicit stack instead of the call stack.
struct FactoringFrame {
  std::uint16_t Pivot = 0;                ///< vertex decided at this level
  FrameKind Kind = FrameKind::Threshold;  ///< phase of this level
  FrameStage Stage = FrameStage::Start;   ///< branch pending at this level
  std::uint16_t Decided = 0;              ///< non-terminals decided above this level
  std::uint16_t Working = 0;              ///< of those, the ones decided present (threshold)
  std::uint32_t Version = 0;              ///< names the set of possible vertices at this level
  std::uint64_t Saved = 0;                ///< list sets: the piece's undo mark before the pivot
  double P = 0.0;                         ///< the pivot's state before it was decided
  double R1 = 0.0;                        ///< result of the works branch
  double Q1 = 0.0;                        ///< the works branch's failing outcomes, times P
};

/// What the factoring reads besides the state vector, plus its reusable buffers.
///
/// Bind() points it at a prepared graph, which must stay alive and unchanged while the context
/// is used. The buffers keep their capacity between evaluations, so a context that is reused
/// allocates nothing once it has seen its largest graph.
class FactoringContext {
 public:
  /// Binds the graph and Numb: NonTermCount becomes the number of non-terminals. O(1), or O(n)
  /// when the search buffers grow.
  void Bind(const PreparedGraph& graph, std::uint16_t numb);

  /// The graph under evaluation.
  const PreparedGraph& Graph() const { return *graph_; }
  /// Number of vertices n.
  std::uint32_t VertexCount() const { return graph_->VertexCount(); }
  /// Lowest-numbered terminal, 0 when the layout has none.
  std::uint16_t FirstTerminal() const { return graph_->FirstTerminal(); }
  /// Number of terminals.
  std::uint32_t TerminalCount() const { return graph_->TerminalCount(); }

  /// Number of non-terminals the factoring may still find present; the entry routine leaves out
  /// non-terminals of state exactly 0, and a restricted graph adds the possible ones left outside.
  std::uint16_t NonTermCount = 0;
  /// Required number of present non-terminals joined with the terminals.
  std::uint16_t Numb = 0;

  /// Marks and queues of the searches from the first terminal.
  SearchScratch Search;
  /// Number of present entries in each vertex's own neighbour list (candidates need one).
  std::vector<std::uint32_t> PresentNeighbours;
  /// Bit v set when vertex v is undecided and has a present neighbour: the pivot candidates.
  std::vector<std::uint64_t> PivotWords;
  /// Neighbour list of each vertex as a bit mask of K words (bit v - 1 for vertex v), for the
  /// bit-mask searches on graphs of at most 64 K vertices.
  std::vector<std::uint64_t> NeighbourMasks;
  /// Reverse lists as bit masks: the vertices that list v (same layout as NeighbourMasks).
  std::vector<std::uint64_t> ListedByMasks;
  /// Per factoring level, the pivot candidates and the present piece as bit masks before the
  /// level's pivot was decided (bit-mask searches only).
  std::vector<std::uint64_t> SavedMasks;
  /// Marks of the present piece (larger graphs).
  std::vector<std::uint8_t> InPiece;
  /// Vertices added to the present piece, in order, for undoing (larger graphs).
  std::vector<std::uint16_t> PieceAdded;
  /// Terminal separators of the possible graph, recomputed when it keeps being asked about.
  TerminalSeparators Separators;
  /// Explicit stack of the factoring.
  std::vector<FactoringFrame> Frames;
  /// Levels the factoring may start before it asks MoreSteps() for more; when none is granted it
  /// gives up, sets OutOfSteps and leaves its buffers and the state vector spoilt.
  std::uint64_t StepsLeft = UINT64_MAX;
  /// Levels not yet handed to StepsLeft. Unlimited unless set.
  std::uint64_t StepsInReserve = 0;
  /// The run's stop flag (may be null), read each time StepsLeft runs out.
  const std::atomic<bool>* Stop = nullptr;
  /// Set when the factoring gave up, for want of steps or because the stop flag was raised.
  bool OutOfSteps = false;
  /// Set when it gave up because the stop flag was raised.
  bool Stopped = false;

  /// Levels handed out at a time while a stop flag is watched: the flag is read every few
  /// milliseconds at most.
  static constexpr std::uint64_t kStepsBetweenStopChecks = 4096;

  /// Gives the loop up to `steps` levels in all, and the stop flag to read between slices of
  /// kStepsBetweenStopChecks levels (none with a null flag). O(1).
  void Limit(std::uint64_t steps, const std::atomic<bool>* stop) {
    Stop = stop;
    OutOfSteps = Stopped = false;
    const std::uint64_t slice = stop == nullptr ? steps : std::min(steps, kStepsBetweenStopChecks);
    StepsLeft = slice;
    StepsInReserve = steps - slice;
  }

  /// Called when StepsLeft is 0: refills it from the reserve unless the reserve is empty or the
  /// stop flag is raised; false (with OutOfSteps, and Stopped when stopped) when the loop must
  /// give up. O(1).
  bool MoreSteps() {
    if (Stop != nullptr && Stop->load(std::memory_order_relaxed)) {
      OutOfSteps = Stopped = true;
      return false;
    }
    if (StepsInReserve == 0) {
      OutOfSteps = true;
      return false;
    }
    const std::uint64_t slice =
        Stop == nullptr ? StepsInReserve : std::min(StepsInReserve, kStepsBetweenStopChecks);
    StepsLeft = slice;
    StepsInReserve -= slice;
    return true;
  }

 private:
  const PreparedGraph* graph_ = nullptr;
};

}  // namespace termplace
