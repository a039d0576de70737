// Factoring on vertex states: the threshold phase and the joining phase.
//
// One loop (factoring_loop.h) runs both phases on an explicit stack. Graphs of up to 1024 vertices
// keep their vertex sets as bit masks of a fixed number of words, larger ones as lists and marks.
#include <cstdint>

#include "reliability/factoring_loop.h"
#include "reliability/list_sets.h"
#include "reliability/mask_sets.h"
#include "reliability/reliability_context.h"

namespace termplace {
namespace {

template <class Sets>
double RunWith(ReliabilityContext& ctx, massiv2& W, std::uint8_t kind, std::uint16_t decided,
               std::uint16_t working) {
  Sets sets(ctx, W);
  return factoring::Run(ctx, sets, kind, decided, working);
}

// Bit masks of the fewest words (from a few sizes) that hold every vertex, lists past 1024.
double RunFactoring(ReliabilityContext& ctx, massiv2& W, std::uint8_t kind, std::uint16_t decided,
                    std::uint16_t working) {
  using factoring::ListSets;
  using factoring::MaskSets;
  const std::uint32_t words = (std::uint32_t{ctx.VertexCount} + 63) / 64;
  if (words <= 1) return RunWith<MaskSets<1>>(ctx, W, kind, decided, working);
  if (words <= 2) return RunWith<MaskSets<2>>(ctx, W, kind, decided, working);
  if (words <= 3) return RunWith<MaskSets<3>>(ctx, W, kind, decided, working);
  if (words <= 4) return RunWith<MaskSets<4>>(ctx, W, kind, decided, working);
  if (words <= 8) return RunWith<MaskSets<8>>(ctx, W, kind, decided, working);
  if (words <= 16) return RunWith<MaskSets<16>>(ctx, W, kind, decided, working);
  return RunWith<ListSets>(ctx, W, kind, decided, working);
}

// Reads a counter slot; false when it does not hold a whole number in 0..65535.
bool ReadCounter(double value, std::uint16_t& out) {
  if (!(value >= 0.0 && value <= 65535.0)) return false;
  out = static_cast<std::uint16_t>(value);
  return static_cast<double>(out) == value;
}

}  // namespace

double FactorThreshold(ReliabilityContext& ctx, massiv2& W) {
  std::uint16_t decided = 0;
  std::uint16_t working = 0;
  const std::size_t last = static_cast<std::size_t>(ctx.VertexCount) + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided) || !ReadCounter(W[last], working)) {
    return 0.0;
  }
  return RunFactoring(ctx, W, factoring::kThreshold, decided, working);
}

double FactorConnect(ReliabilityContext& ctx, massiv2& W) {
  std::uint16_t decided = 0;
  const std::size_t last = static_cast<std::size_t>(ctx.VertexCount) + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided)) return 0.0;
  std::uint16_t working = 0;
  if (!ReadCounter(W[last], working)) working = ctx.Numb;  // the joining phase does not read it
  return RunFactoring(ctx, W, factoring::kConnect, decided, working);
}

}  // namespace termplace
