// The buffers of one factoring evaluation, bound to the prepared graph it works on.
#pragma once

#include <cstdint>
#include <vector>

#include "model/graph_types.h"
#include "reliability/first_terminal_search.h"
#include "reliability/measure_pair.h"
#include "reliability/prepared_graph.h"
#include "reliability/terminal_separators.h"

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
  /// Levels the factoring may still start; when none is left it gives up, sets OutOfSteps and
  /// leaves its buffers and the state vector spoilt. Unlimited unless set.
  std::uint64_t StepsLeft = UINT64_MAX;
  /// Set when the factoring gave up for want of steps.
  bool OutOfSteps = false;

 private:
  const PreparedGraph* graph_ = nullptr;
};

}  // namespace termplace
