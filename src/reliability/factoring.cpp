#include "reliability/factoring.h"

#include <cstdint>

#include "reliability/certain_states.h"
#include "reliability/connectivity.h"
#include "reliability/factoring_loop.h"
#include "reliability/list_sets.h"
#include "reliability/mask_sets.h"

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

}  // namespace

double FactorThreshold(FactoringContext& ctx, massiv2& W, FactoringRunner runner) {
  std::uint16_t decided = 0;
  std::uint16_t working = 0;
  const std::size_t last = std::size_t{ctx.VertexCount()} + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided) || !ReadCounter(W[last], working)) {
    return 0.0;
  }
  if (runner == nullptr) runner = RunnerBySize(ctx.VertexCount());
  return runner(ctx, W, FrameKind::Threshold, decided, working);
}

double FactorConnect(FactoringContext& ctx, massiv2& W, FactoringRunner runner) {
  std::uint16_t decided = 0;
  const std::size_t last = std::size_t{ctx.VertexCount()} + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided)) return 0.0;
  std::uint16_t working = 0;
  if (!ReadCounter(W[last], working)) working = ctx.Numb;  // the joining phase does not read it
  if (runner == nullptr) runner = RunnerBySize(ctx.VertexCount());
  return runner(ctx, W, FrameKind::Joining, decided, working);
}

// The factoring decides only undecided vertices, and counts as present only the pivots it
// decided present itself. Certain non-terminals therefore enter as follows, so that the result
// is the measure itself:
//  - state exactly 0: failed; left out of the number of non-terminals that may still be present.
//  - state exactly 1: present, and counted toward Numb when it lies in the terminals' piece; such
//    vectors go to FactorWithCertainStates.
// Numb = 0 asks only that the terminals be present and joined: the joining phase alone.
double FactoringEngine::Evaluate(const PreparedGraph& g, std::uint16_t numb) {
  if (g.FirstTerminal() == 0) return 0.0;
  const std::uint32_t n = g.VertexCount();
  const std::span<const double> states = g.States();
  work_.assign(states.begin(), states.end());
  double* w = work_.data();

  double termFactor = 1.0;
  bool certainPresent = false;
  std::uint16_t certainFailed = 0;
  for (std::uint32_t v = 1; v <= n; ++v) {
    if (g.IsTerminal(v)) {
      if (w[v] < 1.0) {
        termFactor = termFactor * w[v];
        w[v] = 1.0;
      }
    } else if (w[v] == 1.0) {
      certainPresent = true;
    } else if (w[v] == 0.0) {
      ++certainFailed;
    }
  }
  ctx_.Bind(g, numb);
  if (certainPresent) return FactorWithCertainStates(ctx_, work_) * termFactor;
  ctx_.NonTermCount = static_cast<std::uint16_t>(ctx_.NonTermCount - certainFailed);

  if (ctx_.NonTermCount < numb) return 0.0;
  if (ctx_.NonTermCount == numb) {
    double allFactor = 1.0;
    for (std::uint32_t v = 1; v <= n; ++v) {
      if (w[v] != 0.0) {
        allFactor = allFactor * w[v];
        w[v] = 1.0;
      }
    }
    return AllWorkingConnected(g, ctx_.Search, w) ? termFactor * allFactor : 0.0;
  }
  return Factor(g, numb, work_, termFactor);
}

bool FactoringEngine::EvaluateWithin(const PreparedGraph& g, std::uint16_t numb,
                                     std::uint64_t steps, double* value) {
  ctx_.StepsLeft = steps;
  ctx_.OutOfSteps = false;
  const double result = Evaluate(g, numb);
  const bool finished = !ctx_.OutOfSteps;
  ctx_.StepsLeft = UINT64_MAX;
  ctx_.OutOfSteps = false;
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
double FactoringEngine::Factor(const PreparedGraph& g, std::uint16_t numb, massiv2& w,
                               double termFactor) {
  const PreparedGraph* graph = &g;
  switch (g.RestrictToFirstPiece(ctx_.Search, &piece_)) {
    case PieceRestriction::Apart:
      return 0.0;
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
  if (numb == 0) {
    return TermsConnected(*graph, ctx_.Search, w.data())
               ? termFactor
               : FactorConnect(ctx_, w, runner_) * termFactor;
  }
  return FactorThreshold(ctx_, w, runner_) * termFactor;
}

}  // namespace termplace
