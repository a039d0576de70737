#include "reliability/wsn_reliability.h"

#include "reliability/reliability_context.h"

namespace termplace {
namespace {

// One context per thread: its buffers keep their capacity from one evaluation to the next.
ReliabilityContext& ThreadContext() {
  thread_local ReliabilityContext ctx;
  return ctx;
}

}  // namespace

double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  ReliabilityContext& ctx = ThreadContext();
  if (!ctx.Bind(graph, Numb)) return 0.0;
  const std::size_t n = ctx.VertexCount;
  if (S.size() != n + 2 || S[0] != 0.0 || S[n + 1] != 0.0) return 0.0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (!(S[v] >= 0.0 && S[v] <= 1.0)) return 0.0;  // also refuses NaN
  }
  if (ctx.FirstTerminal == 0) return 0.0;

  double termFactor = 1.0;
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.Targets[v] == 1 && S[v] < 1.0) {
      termFactor = termFactor * S[v];
      S[v] = 1.0;
    }
  }
  if (ctx.NonTermCount < Numb) return 0.0;
  if (ctx.NonTermCount == Numb) {
    double allFactor = 1.0;
    for (std::size_t v = 1; v <= n; ++v) {
      if (S[v] != 0.0) {
        allFactor = allFactor * S[v];
        S[v] = 1.0;
      }
    }
    return AllWorkingConnected(ctx, S) ? termFactor * allFactor : 0.0;
  }
  return FactorThreshold(ctx, S) * termFactor;
}

}  // namespace termplace
