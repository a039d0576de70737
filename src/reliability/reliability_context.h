// The per-call evaluation context shared by the factoring routines and the connectivity tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/graph_types.h"
#include "reliability/terminal_separators.h"

namespace termplace {

/// One pending level of the factoring, kept on an explicit stack instead of the call stack.
struct FactoringFrame {
  std::uint16_t Pivot = 0;     ///< vertex decided at this level
  std::uint8_t Kind = 0;       ///< 0: threshold phase, 1: joining phase
  std::uint8_t Stage = 0;      ///< 0: not started, 1: works branch pending, 2: fails branch pending
  std::uint16_t Decided = 0;   ///< non-terminals decided above this level
  std::uint16_t Working = 0;   ///< of those, the ones decided working (threshold phase)
  std::uint32_t Version = 0;   ///< names the set of vertices of state > 0 at this level
  std::uint64_t Saved = 0;     ///< the first terminal's present piece before the pivot joined it
  double P = 0.0;              ///< the pivot's state before it was decided
  double R1 = 0.0;             ///< result of the works branch
};

/// Everything one reliability evaluation reads besides the state vector, plus reusable scratch.
///
/// Bind() fills it once per evaluation; KAO, FO and Targets are views of the bound graph, which
/// must stay alive and unchanged while the context is used. The search buffers keep their
/// capacity between evaluations, so a context that is reused allocates nothing once it has seen
/// its largest graph. The factoring routines and the tests expect a successful Bind().
class ReliabilityContext {
 public:
  /// Neighbour offsets of the graph under evaluation (n + 1 entries).
  std::span<const std::uint16_t> KAO;
  /// Neighbour lists of the graph under evaluation.
  std::span<const std::uint16_t> FO;
  /// Terminal layout (n + 1 entries; entry v == 1 makes v a terminal).
  std::span<const std::uint16_t> Targets;
  /// Number of vertices n.
  std::uint16_t VertexCount = 0;
  /// Number of non-terminals the factoring may still find present: after Bind every vertex v in
  /// 1..n with Targets[v] != 1; the entry routine leaves out non-terminals of state exactly 0.
  std::uint16_t NonTermCount = 0;
  /// Required number of present non-terminals joined with the terminals.
  std::uint16_t Numb = 0;
  /// Lowest-numbered terminal, 0 when the layout has none.
  std::uint16_t FirstTerminal = 0;
  /// Vertices of state > 0 left outside when the context is restricted to the first terminal's
  /// piece (see RestrictToFirstPiece); 0 after Bind.
  std::uint32_t OutsidePositive = 0;

  /// Binds graph and Numb; false (context unusable) when KAO, FO or Targets break the contract:
  /// n < 1 or n > 65534, Targets not n + 1 long, KAO decreasing or past the end of FO,
  /// or a used FO entry outside 1..n.
  bool Bind(const kGraph& graph, std::uint16_t numb);

  /// Number of terminals.
  std::uint16_t TerminalCount() const { return terminals_; }

  /// Starts a new search: returns the stamp that marks vertices reached by it.
  std::uint32_t NextMarkStamp();

  /// Reached marks of the current search, indexed by vertex (compared with its stamp).
  std::vector<std::uint32_t> Marks;
  /// Queue of the current breadth-first search.
  std::vector<std::uint16_t> Queue;
  /// Second queue, for searches from two sides at once.
  std::vector<std::uint16_t> Queue2;

  /// Reverse lists: the vertices whose neighbour list names v are InList[InStart[v] .. InStart[v+1]).
  std::vector<std::uint32_t> InStart;
  /// Entries of the reverse lists, see InStart.
  std::vector<std::uint16_t> InList;
  /// Number of state-1 entries in each vertex's own neighbour list (pivot candidates need one).
  std::vector<std::uint32_t> PresentNeighbours;
  /// Bit v set when vertex v is undecided and has a state-1 neighbour: the pivot candidates.
  std::vector<std::uint64_t> PivotWords;
  /// Neighbour list of each vertex as a bit mask of K words (bit v - 1 for vertex v), for the
  /// bit-mask searches on graphs of at most 64 K vertices.
  std::vector<std::uint64_t> NeighbourMasks;
  /// Reverse lists as bit masks: the vertices that list v (same layout as NeighbourMasks).
  std::vector<std::uint64_t> ListedByMasks;
  /// Per factoring level, the pivot candidates and the first terminal's present piece as bit
  /// masks before the level's pivot was decided (bit-mask searches only).
  std::vector<std::uint64_t> SavedMasks;
  /// Marks of the first terminal's present piece (larger graphs).
  std::vector<std::uint8_t> InPiece;
  /// Vertices added to the first terminal's present piece, in order, for undoing (larger graphs).
  std::vector<std::uint16_t> PieceAdded;
  /// Terminal separators of the searchable graph, recomputed when it keeps being asked about.
  TerminalSeparators Separators;
  /// The first terminal's piece when an evaluation is restricted to it, see RestrictToFirstPiece.
  kGraph PieceGraph;
  /// State vector of PieceGraph.
  massiv2 PieceStates;
  /// Number of each vertex of the unrestricted graph in PieceGraph, 0 when outside.
  std::vector<std::uint32_t> PieceNumbers;
  /// Explicit stack of the factoring.
  std::vector<FactoringFrame> Frames;

  /// True when every neighbour list is matched by the reverse lists (each edge listed both ways).
  bool Symmetric = false;

 private:
  void BuildReverseLists();

  std::vector<std::uint32_t> Cursor;  // scratch of BuildReverseLists
  std::uint32_t stamp_ = 0;
  std::uint16_t terminals_ = 0;
};

/// True when every terminal is reachable from the first terminal through vertices of state > 0.
bool TermsConnectable(ReliabilityContext& ctx, const massiv2& W);

/// True when every terminal is reachable from the first terminal through vertices of state 1.
bool TermsConnected(ReliabilityContext& ctx, const massiv2& W);

/// True when every vertex of state 1 lies in the piece of state-1 vertices of the first terminal.
bool AllWorkingConnected(ReliabilityContext& ctx, const massiv2& W);

/// (1 - p) times every undecided state of w[1..n] in increasing vertex order (present states are
/// 1 and leave the product as it is); `positive` receives the number of vertices of state > 0.
/// The closed form of a fails branch in which every vertex still possible must work.
inline double AllPossibleWorkFactor(const double* w, std::uint32_t n, double p,
                                    std::uint32_t& positive) {
  double q = 1.0 - p;
  positive = 0;
  for (std::uint32_t u = 1; u <= n; ++u) {
    const double s = w[u];
    if (s != 0.0) {
      ++positive;
      if (s != 1.0) q = q * s;
    }
  }
  return q;
}

/// Number of vertices reached from the first terminal through vertices of state > 0, the first
/// terminal included: the piece that would be present if every non-zero state were raised to 1.
std::uint32_t PositivePieceSize(ReliabilityContext& ctx, const massiv2& W);

/// Threshold phase of the factoring: measure of the state W (counters in W[0] and W[n+1]).
/// W is used as working storage and holds its original entries again on return.
double FactorThreshold(ReliabilityContext& ctx, massiv2& W);

/// Measure of a state vector whose non-terminals may be certain (state exactly 1: present, counted
/// toward Numb when in the terminals' piece; exactly 0: absent). Plain factoring on the lowest
/// undecided neighbour of the first terminal's present piece, with the event decided by searches.
/// Terminals are taken as present. W holds its original entries again on return.
double FactorWithCertainStates(ReliabilityContext& ctx, massiv2& W);

/// Joining phase of the factoring (Numb already reached): probability that the terminals
/// become joined through present vertices. W holds its original entries again on return.
double FactorConnect(ReliabilityContext& ctx, massiv2& W);

}  // namespace termplace
