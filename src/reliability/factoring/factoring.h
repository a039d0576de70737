// Exact reliability by factoring on vertex states: decide one vertex both ways, recurse.
//
// Words used throughout the factoring, one per concept (a state is a vertex's entry in the
// state vector the factoring works on; terminals enter with state 1):
//   present    state exactly 1: the vertex works in this branch.
//   failed     state exactly 0: the vertex does not work in this branch.
//   undecided  state strictly between 0 and 1: not yet decided.
//   possible   state > 0: present or undecided.
//   possible graph  the graph of the possible vertices.
//   piece      the vertices reached from the first terminal through vertices of one kind: the
//              present piece (through present vertices) or the possible piece (through possible
//              ones). The first terminal always belongs to its piece.
//   joined     every terminal lies in the present piece.
//   joinable   every terminal lies in the possible piece: the terminals can still be joined.
//   candidate  an undecided vertex with a present vertex in its own neighbour list.
//   pivot      the lowest-numbered candidate: the vertex a level of the factoring decides.
//   works branch / fails branch  the two ways a level decides its pivot: present, failed.
//   threshold phase  fewer than Numb non-terminals decided present so far.
//   joining phase    Numb reached: only whether the terminals get joined is left.
#pragma once

#include <atomic>
#include <cstdint>

#include "model/graph_types.h"
#include "reliability/factoring/factoring_context.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {

/// Runs the factoring loop with one vertex-set kind: the phase, and the counters of decided and
/// of present non-terminals.
using FactoringRunner = MeasurePair (*)(FactoringContext& ctx, massiv2& W, FrameKind kind,
                                        std::uint16_t decided, std::uint16_t working);

/// The factoring engine: owns its buffers, evaluates prepared graphs one after the other.
class FactoringEngine {
 public:
  /// Probability that every terminal of g works, all terminals lie in one piece of working
  /// vertices, and that piece holds at least numb working non-terminals, the states being those
  /// of g. 0 when g has no terminal. Exponential in the number of undecided vertices of the
  /// first terminal's possible piece in the worst case.
  double Evaluate(const PreparedGraph& g, std::uint16_t numb);

  /// Evaluate's measure (the same bits) beside its complement 1 - R, summed from the failing
  /// leaves of the same recursion as positive terms, so that it keeps its relative precision
  /// (about n rounding steps) where R rounds to 1. A few more operations per level.
  MeasurePair EvaluatePair(const PreparedGraph& g, std::uint16_t numb);

  /// EvaluatePair, giving up once the factoring has started `steps` levels, or, when `stop` is
  /// given, once it finds the flag raised (read every
  /// FactoringContext::kStepsBetweenStopChecks levels): false then, with *value untouched, the
  /// engine's buffers made afresh and stopped() telling which. When it finishes, *value is
  /// exactly what EvaluatePair gives. At most `steps` levels of Evaluate's cost.
  bool EvaluateWithin(const PreparedGraph& g, std::uint16_t numb, std::uint64_t steps,
                      MeasurePair* value, const std::atomic<bool>* stop = nullptr);

  /// Whether the last EvaluateWithin gave up because its stop flag was raised.
  bool stopped() const { return stopped_; }

  /// The same with the measure alone.
  bool EvaluateWithin(const PreparedGraph& g, std::uint16_t numb, std::uint64_t steps,
                      double* value);

  /// Makes every later evaluation use `runner` instead of the vertex-set kind chosen by size
  /// (nullptr: back to the choice by size). For tests that compare the kinds.
  void ForceRunner(FactoringRunner runner) { runner_ = runner; }

 private:
  MeasurePair Factor(const PreparedGraph& g, std::uint16_t numb, massiv2& w, double termFactor,
                     double termFailing);

  FactoringContext ctx_;
  PreparedGraph piece_;
  massiv2 work_;
  FactoringRunner runner_ = nullptr;
  bool stopped_ = false;
};

/// One worker's buffers for factoring evaluations of the layouts of one graph at a time: a work
/// copy of the graph's arrays that takes each layout as its Targets (copied again only when the
/// graph changes, see workOf), the layout's state vector and prepared graph, and the engine. A
/// worker hands the same scratch to every evaluation it runs; never used by two at once.
struct FactoringScratch {
  kGraph work;               ///< the graph's arrays, Targets the layout being evaluated
  std::uint64_t workOf = 0;  ///< the caller's number for the graph `work` copies (0: none)
  massiv2 states;            ///< the layout's state vector
  PreparedGraph prepared;    ///< the layout's prepared graph
  FactoringEngine engine;    ///< the factoring's own buffers
};

/// Threshold phase of the factoring: measure of the state W (counters in W[0] and W[n+1]) on the
/// graph bound to ctx, with the vertex-set kind chosen by the graph's size (or `runner`).
/// W is used as working storage and holds its original entries again on return.
double FactorThreshold(FactoringContext& ctx, massiv2& W, FactoringRunner runner = nullptr);

/// Joining phase of the factoring (Numb already reached): probability that the terminals
/// become joined through present vertices. W holds its original entries again on return.
double FactorConnect(FactoringContext& ctx, massiv2& W, FactoringRunner runner = nullptr);

}  // namespace termplace
