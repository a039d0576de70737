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
// `Sets` provides, for the frame at stack index `top`:
//   Init(); LowestCandidate(); SetPresent(f, top); SetFailed(f, top); Restore(f, top);
//   Connected(); ConnectableWithout(f, top) (fails the pivot first); ClosedForm(r1, p).
#pragma once

#include <cstdint>

#include "reliability/reliability_context.h"

namespace termplace::factoring {

inline constexpr std::uint8_t kThreshold = 0;
inline constexpr std::uint8_t kConnect = 1;
inline constexpr std::uint8_t kStart = 0;
inline constexpr std::uint8_t kAfterWorks = 1;
inline constexpr std::uint8_t kAfterFails = 2;

/// True for a state strictly between 0 and 1.
inline bool Undecided(double s) { return s > 0.0 && s < 1.0; }

/// R1 + (1 - p) * R formed at extended precision and rounded to double once.
inline double CombineFails(double r1, double p, double r) {
  const long double sum = static_cast<long double>(r1) +
                          (1.0L - static_cast<long double>(p)) * static_cast<long double>(r);
  return static_cast<double>(sum);
}

/// A frame that has not started yet.
inline FactoringFrame NewFrame(std::uint8_t kind, std::uint16_t decided, std::uint16_t working,
                               std::uint32_t version) {
  FactoringFrame f;
  f.Kind = kind;
  f.Stage = kStart;
  f.Decided = decided;
  f.Working = working;
  f.Version = version;
  return f;
}

/// Measure of the state held by `sets` (the threshold phase for kind kThreshold, the joining
/// phase for kConnect) with the given counters. The state is the same again on return.
template <class Sets>
double Run(ReliabilityContext& ctx, Sets& sets, std::uint8_t kind, std::uint16_t decided,
           std::uint16_t working) {
  sets.Init();
  // Every level decides one more undecided vertex, so n + 2 frames always suffice.
  if (ctx.Frames.size() < ctx.VertexCount + 2u) ctx.Frames.resize(ctx.VertexCount + 2u);
  FactoringFrame* frames = ctx.Frames.data();
  std::size_t top = 0;
  std::uint32_t versions = 1;  // names each set of vertices of state > 0 met on the way
  frames[0] = NewFrame(kind, decided, working, versions);
  const std::int64_t nonTerm = ctx.NonTermCount;
  const std::int64_t numb = ctx.Numb;
  double ret = 0.0;
  while (true) {
    FactoringFrame& f = frames[top];
    const std::int64_t d1 = std::int64_t{f.Decided} + 1;
    const auto next = static_cast<std::uint16_t>(d1);
    if (f.Stage == kStart) {
      const std::uint16_t v = sets.LowestCandidate();
      if (v == 0) {
        ret = 0.0;
        if (top == 0) break;
        --top;
        continue;
      }
      f.Pivot = v;
      f.P = sets.State(v);
      sets.SetPresent(f, top);
      if (f.Kind == kThreshold && f.Working + 1 != numb) {
        f.Stage = kAfterWorks;
        const auto raised = static_cast<std::uint16_t>(f.Working + 1);
        frames[top + 1] = NewFrame(kThreshold, next, raised, f.Version);
        ++top;
        continue;
      }
      if (sets.Connected()) {
        f.R1 = f.P;
      } else if (nonTerm > d1) {
        f.Stage = kAfterWorks;
        const auto working1 =
            static_cast<std::uint16_t>(f.Kind == kThreshold ? f.Working + 1 : f.Working);
        frames[top + 1] = NewFrame(kConnect, next, working1, f.Version);
        ++top;
        continue;
      } else {
        f.R1 = 0.0;
      }
    } else if (f.Stage == kAfterWorks) {
      f.R1 = ret * f.P;
    } else {  // kAfterFails
      ret = CombineFails(f.R1, f.P, ret);
      sets.Restore(f, top);
      if (top == 0) break;
      --top;
      continue;
    }

    // Fails branch. Whether the terminals can still be joined is asked only when the answer
    // matters: with too few possible non-terminals left the branch adds nothing either way.
    bool closedForm = false;
    bool recurse = false;
    if (f.Kind == kThreshold) {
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
    if (joinable && closedForm) {
      result = sets.ClosedForm(f.R1, f.P);
    } else if (joinable && recurse) {
      f.Stage = kAfterFails;
      frames[top + 1] = NewFrame(f.Kind, next, f.Working, ++versions);
      ++top;
      continue;
    }
    ret = result;
    sets.Restore(f, top);
    if (top == 0) break;
    --top;
  }
  return ret;
}

}  // namespace termplace::factoring
