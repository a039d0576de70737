#include "reliability/factoring/factoring.h"

#include <cstdint>

#include "reliability/factoring/certain_states.h"
#include "reliability/factoring/factoring_loop.h"
#include "reliability/factoring/list_sets.h"
#include "reliability/factoring/mask_sets.h"
#include "reliability/network/connectivity.h"

namespace termplace {
namespace {

// Bit masks of the fewest words (from a few sizes) that hold every vertex, lists past 1024.
FactoringRunner RunnerBySize(std::uint32_t n) {
  using factoring::ListSets;
  using factoring::MaskSets;
  using factoring::RunWith;
  const std::uint32_t words = (n + 63) / 64;
  if (words <= 1) return &RunWith<MaskSets<1>>;
  if (words <= 2) return &RunWith<MaskSets<2>>;
  if (words <= 3) return &RunWith<MaskSets<3>>;
  if (words <= 4) return &RunWith<MaskSets<4>>;
  if (words <= 8) return &RunWith<MaskSets<8>>;
  if (words <= 16) return &RunWith<MaskSets<16>>;
  return &RunWith<ListSets>;
}

// Reads a counter slot; false when it does not hold a whole number in 0..65535.
bool ReadCounter(double value, std::uint16_t& out) {
  if (!(value >= 0.0 && value <= 65535.0)) return false;
  out = static_cast<std::uint16_t>(value);
  return static_cast<double>(out) == value;
}

// The runner on W in phase `kind`, its counters read from W[0] and W[n+1]; the joining phase
// does not read the second. {0, 1} when a counter is not a whole number in 0..65535.
MeasurePair RunCounted(FactoringContext& ctx, massiv2& W, FrameKind kind, FactoringRunner runner) {
  std::uint16_t decided = 0;
  std::uint16_t working = 0;
  const std::size_t last = std::size_t{ctx.VertexCount()} + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided)) return MeasurePair{};
  if (!ReadCounter(W[last], working)) {
    if (kind == FrameKind::Threshold) return MeasurePair{};
    working = ctx.Numb;
  }
  return runner(ctx, W, kind, decided, working);
}

}  // namespace

double FactorThreshold(FactoringContext& ctx, massiv2& W, FactoringRunner runner) {
  std::uint16_t decided = 0;
  std::uint16_t working = 0;
  const std::size_t last = std::size_t{ctx.VertexCount()} + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided) || !ReadCounter(W[last], working)) {
    return 0.0;
  }
  if (runner == nullptr) runner = RunnerBySize(ctx.VertexCount());
  return runner(ctx, W, FrameKind::Threshold, decided, working).reliability;
}

double FactorConnect(FactoringContext& ctx, massiv2& W, FactoringRunner runner) {
  std::uint16_t decided = 0;
  const std::size_t last = std::size_t{ctx.VertexCount()} + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided)) return 0.0;
  std::uint16_t working = 0;
  if (!ReadCounter(W[last], working)) working = ctx.Numb;  // the joining phase does not read it
  if (runner == nullptr) runner = RunnerBySize(ctx.VertexCount());
  return runner(ctx, W, FrameKind::Joining, decided, working).reliability;
}

// The factoring decides only undecided vertices, and counts as present only the pivots it
// decided present itself. Certain non-terminals therefore enter as follows, so that the result
// is the measure itself:
//  - state exactly 0: failed; left out of the number of non-terminals that may still be present.
//  - state exactly 1: present, and counted toward Numb when it lies in the terminals' piece; such
//    vectors go to FactorWithCertainStates.
// Numb = 0 asks only that the terminals be present and joined: the joining phase alone.
double FactoringEngine::Evaluate(const PreparedGraph& g, std::uint16_t numb) {
  return EvaluatePair(g, numb).reliability;
}

// The complement follows the measure step by step: with the terminals' factor t (1 - t summed
// as NotAllWork), Q = (1 - t) + t Q', where Q' is the complement of what t multiplies.
MeasurePair FactoringEngine::EvaluatePair(const PreparedGraph& g, std::uint16_t numb) {
  if (g.FirstTerminal() == 0) return MeasurePair{};
  const std::uint32_t n = g.VertexCount();
  const std::span<const double> states = g.States();
  work_.assign(states.begin(), states.end());
  double* w = work_.data();

  double termFactor = 1.0;
  factoring::NotAllWork termFailing;
  bool certainPresent = false;
  std::uint16_t certainFailed = 0;
  for (std::uint32_t v = 1; v <= n; ++v) {
    if (g.IsTerminal(v)) {
      if (w[v] < 1.0) {
        termFactor = termFactor * w[v];
        termFailing.Add(w[v]);
        w[v] = 1.0;
      }
    } else if (w[v] == 1.0) {
      certainPresent = true;
    } else if (w[v] == 0.0) {
      ++certainFailed;
    }
  }
  const auto scaled = [&](MeasurePair inner) {
    return MeasurePair{inner.reliability * termFactor,
                       termFailing.Value() + termFactor * inner.unreliability};
  };
  ctx_.Bind(g, numb);
  if (certainPresent) return scaled(FactorWithCertainStates(ctx_, work_));
  ctx_.NonTermCount = static_cast<std::uint16_t>(ctx_.NonTermCount - certainFailed);

  if (ctx_.NonTermCount < numb) return MeasurePair{};
  if (ctx_.NonTermCount == numb) {
    double allFactor = 1.0;
    factoring::NotAllWork allFailing;
    for (std::uint32_t v = 1; v <= n; ++v) {
      if (w[v] != 0.0) {
        allFactor = allFactor * w[v];
        allFailing.Add(w[v]);
        w[v] = 1.0;
      }
    }
    if (!AllWorkingConnected(g, ctx_.Search, w)) return MeasurePair{};
    // The terminals' states were set to 1 above: allFailing covers the non-terminals alone.
    return MeasurePair{termFactor * allFactor,
                       termFailing.Value() + termFactor * allFailing.Value()};
  }
  return Factor(g, numb, work_, termFactor, termFailing.Value());
}

bool FactoringEngine::EvaluateWithin(const PreparedGraph& g, std::uint16_t numb,
                                     std::uint64_t steps, double* value) {
  MeasurePair pair;
  if (!EvaluateWithin(g, numb, steps, &pair)) return false;
  *value = pair.reliability;
  return true;
}

bool FactoringEngine::EvaluateWithin(const PreparedGraph& g, std::uint16_t numb,
                                     std::uint64_t steps, MeasurePair* value,
                                     const std::atomic<bool>* stop) {
  ctx_.Limit(steps, stop);
  const MeasurePair result = EvaluatePair(g, numb);
  const bool finished = !ctx_.OutOfSteps;
  stopped_ = ctx_.Stopped;
  ctx_.Limit(UINT64_MAX, nullptr);
  if (!finished) {
    // The run stopped half-way: its buffers may hold marks it had not undone.
    ctx_ = FactoringContext{};
    piece_ = PreparedGraph{};
    return false;
  }
  *value = result;
  return true;
}

// The factoring never leaves the first terminal's possible piece (every pivot neighbours a
// present vertex, and with two-way lists every present vertex lies in that piece): on a smaller
// piece every step is cheaper, and a piece of at most 64 vertices is searched as bit masks.
// Outside the piece only two things still count: the number of non-terminals that may be present
// (NonTermCount keeps them) and whether any of them is possible (the piece's OutsidePossible),
// which makes "every possible vertex works and forms one piece" false. Renumbering in increasing
// order keeps the pivot order and the order of every product.
MeasurePair FactoringEngine::Factor(const PreparedGraph& g, std::uint16_t numb, massiv2& w,
                                    double termFactor, double termFailing) {
  const PreparedGraph* graph = &g;
  switch (g.RestrictToFirstPiece(ctx_.Search, &piece_)) {
    case PieceRestriction::Apart:
      return MeasurePair{};
    case PieceRestriction::Restricted: {
      const std::uint16_t nonTerminals = ctx_.NonTermCount;
      graph = &piece_;
      ctx_.Bind(piece_, numb);
      ctx_.NonTermCount = nonTerminals;
      const std::span<const double> states = piece_.States();
      w.assign(states.begin(), states.end());
      for (const std::uint16_t t : piece_.Terminals()) w[t] = 1.0;
      break;
    }
    case PieceRestriction::Whole:
      break;
  }
  const auto scaled = [&](MeasurePair inner) {
    return MeasurePair{inner.reliability * termFactor,
                       termFailing + termFactor * inner.unreliability};
  };
  const FactoringRunner runner = runner_ ? runner_ : RunnerBySize(ctx_.VertexCount());
  if (numb == 0) {
    return TermsConnected(*graph, ctx_.Search, w.data())
               ? MeasurePair{termFactor, termFailing}
               : scaled(RunCounted(ctx_, w, FrameKind::Joining, runner));
  }
  return scaled(RunCounted(ctx_, w, FrameKind::Threshold, runner));
}

}  // namespace termplace
