// The factoring loop on an explicit stack of frames, shared by the vertex-set representations.
//
// The loop decides vertices in place in the one state vector and puts each state back on the way
// out: memory grows with n plus the depth, and deep graphs (long paths) cannot overflow the call
// stack. The representation (a class `Sets` below) keeps, around the state vector, what makes each
// step cheap: the pivot candidates, the first terminal's piece of present vertices, and a way to
// tell whether the terminals can still be joined once the pivot fails. All of it answers yes/no
// questions exactly, so the numbers are those of the plain recursion that copies the state vector
// at every level and searches with fresh marks.
//
// What `Sets` provides is the concept VertexSets below.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "model/graph_types.h"
#include "reliability/factoring/factoring_context.h"

namespace termplace::factoring {

/// A vertex-set kind the factoring loop runs on, built on a context and a state vector W
/// (entries 1..n the states, the counters not read); the frame is the one at stack index top.
template <class S>
concept VertexSets = std::constructible_from<S, FactoringContext&, massiv2&> &&
    requires(S sets, const S& view, FactoringFrame& frame, std::size_t top, std::uint16_t v,
             double x) {
  sets.Init();                                                    // sets of the states
  { view.State(v) } -> std::same_as<double>;                      // state of v
  { view.LowestCandidate() } -> std::same_as<std::uint16_t>;      // pivot, 0: none
  sets.SetPresent(frame, top);                                    // pivot becomes present
  sets.SetFailed(frame, top);                                     // present pivot fails
  sets.Restore(frame, top);                                       // failed pivot undecided
  { view.Connected() } -> std::same_as<bool>;                     // terminals joined
  { sets.ConnectableWithout(frame, top) } -> std::same_as<bool>;  // fails pivot; joinable?
  { sets.ClosedForm(x, x, &x) } -> std::same_as<double>;          // all possible work
};

/// True for a state strictly between 0 and 1.
inline bool Undecided(double s) { return s > 0.0 && s < 1.0; }

/// R1 + (1 - p) * R formed at extended precision and rounded to double once.
inline double CombineFails(double r1, double p, double r) {
  const long double sum = static_cast<long double>(r1) +
                          (1.0L - static_cast<long double>(p)) * static_cast<long double>(r);
  return static_cast<double>(sum);
}

/// 1 - (product of `states`), summed as positive terms (the first state fails, or it works and
/// the second fails, ...), so that it keeps its relative precision when the product is near 1.
/// Entries equal to 1 add nothing. O(n).
class NotAllWork {
 public:
  /// One more state joins the product.
  void Add(double s) {
    failing_ += works_ * (1.0 - s);
    works_ *= s;
  }
  /// 1 - the product of the states added so far.
  double Value() const { return failing_; }

 private:
  double works_ = 1.0;
  double failing_ = 0.0;
};

/// (1 - p) times every undecided state of w[1..n] in increasing vertex order (present states are
/// 1 and leave the product as it is); `possible` receives the number of vertices of state > 0,
/// *notAll 1 - the product of the undecided states (see NotAllWork). The closed form of a fails
/// branch in which every vertex still possible must work. O(n).
inline double AllPossibleWorkFactor(const double* w, std::uint32_t n, double p,
                                    std::uint32_t& possible, double* notAll) {
  double q = 1.0 - p;
  NotAllWork failing;
  possible = 0;
  for (std::uint32_t u = 1; u <= n; ++u) {
    const double s = w[u];
    if (s != 0.0) {
      ++possible;
      if (s != 1.0) {
        q = q * s;
        failing.Add(s);
      }
    }
  }
  *notAll = failing.Value();
  return q;
}

/// A frame that has not started yet.
inline FactoringFrame NewFrame(FrameKind kind, std::uint16_t decided, std::uint16_t working,
                               std::uint32_t version) {
  FactoringFrame f;
  f.Kind = kind;
  f.Stage = FrameStage::Start;
  f.Decided = decided;
  f.Working = working;
  f.Version = version;
  return f;
}

/// Measure of the state held by `sets` in the phase `kind` with the given counters, and its
/// complement summed over the failing leaves of the same recursion (Q = p Q_works + (1 - p)
/// Q_fails); the measure's bits are those of the measure alone. The state is the same again on
/// return. Exponential in the number of undecided vertices in the worst case; the frame stack
/// holds at most n + 2 frames.
template <VertexSets Sets>
MeasurePair Run(FactoringContext& ctx, Sets& sets, FrameKind kind, std::uint16_t decided,
                std::uint16_t working) {
  sets.Init();
  // Every level decides one more undecided vertex, so n + 2 frames always suffice.
  if (ctx.Frames.size() < ctx.VertexCount() + 2u) ctx.Frames.resize(ctx.VertexCount() + 2u);
  FactoringFrame* frames = ctx.Frames.data();
  std::size_t top = 0;
  std::uint32_t versions = 1;  // names each set of vertices of state > 0 met on the way
  frames[0] = NewFrame(kind, decided, working, versions);
  const std::int64_t nonTerm = ctx.NonTermCount;
  const std::int64_t numb = ctx.Numb;
  double ret = 0.0;
  double retQ = 1.0;  // the complement of ret, summed on its own
  while (true) {
    FactoringFrame& f = frames[top];
    const std::int64_t d1 = std::int64_t{f.Decided} + 1;
    const auto next = static_cast<std::uint16_t>(d1);
    if (f.Stage == FrameStage::Start) {
      if (ctx.StepsLeft == 0 && !ctx.MoreSteps()) {
        return MeasurePair{};
      }
      --ctx.StepsLeft;
      const std::uint16_t v = sets.LowestCandidate();
      if (v == 0) {
        ret = 0.0;
        retQ = 1.0;
        if (top == 0) break;
        --top;
        continue;
      }
      f.Pivot = v;
      f.P = sets.State(v);
      sets.SetPresent(f, top);
      if (f.Kind == FrameKind::Threshold && f.Working + 1 != numb) {
        f.Stage = FrameStage::AfterWorks;
        const auto raised = static_cast<std::uint16_t>(f.Working + 1);
        frames[top + 1] = NewFrame(FrameKind::Threshold, next, raised, f.Version);
        ++top;
        continue;
      }
      if (sets.Connected()) {
        f.R1 = f.P;
        f.Q1 = 0.0;
      } else if (nonTerm > d1) {
        f.Stage = FrameStage::AfterWorks;
        const auto working1 =
            static_cast<std::uint16_t>(f.Kind == FrameKind::Threshold ? f.Working + 1 : f.Working);
        frames[top + 1] = NewFrame(FrameKind::Joining, next, working1, f.Version);
        ++top;
        continue;
      } else {
        f.R1 = 0.0;
        f.Q1 = f.P;
      }
    } else if (f.Stage == FrameStage::AfterWorks) {
      f.R1 = ret * f.P;
      f.Q1 = retQ * f.P;
    } else {  // FrameStage::AfterFails
      ret = CombineFails(f.R1, f.P, ret);
      retQ = f.Q1 + (1.0 - f.P) * retQ;
      sets.Restore(f, top);
      if (top == 0) break;
      --top;
      continue;
    }

    // Fails branch. Whether the terminals can still be joined is asked only when the answer
    // matters: with too few possible non-terminals left the branch adds nothing either way.
    bool closedForm = false;
    bool recurse = false;
    if (f.Kind == FrameKind::Threshold) {
      const std::int64_t x = nonTerm - d1 + f.Working;
      closedForm = x == numb;
      recurse = !closedForm && nonTerm > d1 && numb < x;
    } else {
      recurse = nonTerm > d1;
    }
    const bool ask = closedForm || recurse;
    const bool joinable = ask && sets.ConnectableWithout(f, top);
    if (!ask) sets.SetFailed(f, top);
    double result = f.R1;
    double failing = 1.0;  // the fails branch's probability of failing
    if (joinable && closedForm) {
      result = sets.ClosedForm(f.R1, f.P, &failing);
    } else if (joinable && recurse) {
      f.Stage = FrameStage::AfterFails;
      frames[top + 1] = NewFrame(f.Kind, next, f.Working, ++versions);
      ++top;
      continue;
    }
    ret = result;
    retQ = f.Q1 + (1.0 - f.P) * failing;
    sets.Restore(f, top);
    if (top == 0) break;
    --top;
  }
  return MeasurePair{ret, retQ};
}

/// Run on a fresh `Sets` built on ctx and W.
template <VertexSets Sets>
MeasurePair RunWith(FactoringContext& ctx, massiv2& W, FrameKind kind, std::uint16_t decided,
                    std::uint16_t working) {
  Sets sets(ctx, W);
  return Run(ctx, sets, kind, decided, working);
}

}  // namespace termplace::factoring
