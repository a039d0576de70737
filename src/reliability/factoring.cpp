// Factoring on vertex states: the threshold phase and the joining phase.
#include "reliability/reliability_context.h"

#include <utility>
#include <vector>

namespace termplace {
namespace {

// Lowest-numbered undecided vertex (0 < state < 1) with a neighbour of state exactly 1; 0 if none.
std::uint16_t FindPivot(const ReliabilityContext& ctx, const massiv2& W) {
  for (std::uint32_t v = 1; v <= ctx.VertexCount; ++v) {
    if (!(W[v] > 0.0 && W[v] < 1.0)) continue;
    for (std::uint32_t i = ctx.KAO[v - 1]; i < ctx.KAO[v]; ++i) {
      if (W[ctx.FO[i]] == 1.0) return static_cast<std::uint16_t>(v);
    }
  }
  return 0;
}

// R1 + (1 - p) * R formed at extended precision and rounded to double once.
double CombineFails(double r1, double p, double r) {
  const long double sum =
      static_cast<long double>(r1) + (1.0L - static_cast<long double>(p)) * static_cast<long double>(r);
  return static_cast<double>(sum);
}

double Connect(ReliabilityContext& ctx, massiv2& W, std::uint32_t decided);

double Threshold(ReliabilityContext& ctx, massiv2& W, std::uint32_t decided, std::uint32_t working) {
  const std::uint16_t v = FindPivot(ctx, W);
  if (v == 0) return 0.0;
  const double p = W[v];
  const std::uint32_t d1 = decided + 1;
  const std::uint32_t nonTerm = ctx.NonTermCount;
  const std::uint32_t numb = ctx.Numb;

  W[v] = 1.0;
  double r1;
  if (working + 1 != numb) {
    r1 = Threshold(ctx, W, d1, working + 1) * p;
  } else if (TermsConnected(ctx, W)) {
    r1 = p;
  } else if (nonTerm > d1) {
    r1 = Connect(ctx, W, d1) * p;
  } else {
    r1 = 0.0;
  }

  W[v] = 0.0;
  double result = r1;
  if (TermsConnectable(ctx, W)) {
    const std::uint32_t x = nonTerm - d1 + working;
    if (x == numb) {
      // Every vertex still possible must work: product of their states, then one search with
      // all of them present. The raised states are put back afterwards.
      double q = 1.0 - p;
      std::vector<std::pair<std::uint16_t, double>> raised;
      for (std::uint32_t u = 1; u <= ctx.VertexCount; ++u) {
        if (W[u] != 0.0) {
          q = q * W[u];
          if (W[u] != 1.0) {
            raised.emplace_back(static_cast<std::uint16_t>(u), W[u]);
            W[u] = 1.0;
          }
        }
      }
      const bool joined = AllWorkingConnected(ctx, W);
      for (const auto& [u, state] : raised) W[u] = state;
      result = joined ? r1 + q : r1;
    } else if (nonTerm > d1 && numb < x) {
      const double r = Threshold(ctx, W, d1, working);
      result = CombineFails(r1, p, r);
    }
  }
  W[v] = p;
  return result;
}

double Connect(ReliabilityContext& ctx, massiv2& W, std::uint32_t decided) {
  const std::uint16_t v = FindPivot(ctx, W);
  if (v == 0) return 0.0;
  const double p = W[v];
  const std::uint32_t d1 = decided + 1;
  const std::uint32_t nonTerm = ctx.NonTermCount;

  W[v] = 1.0;
  double r1;
  if (TermsConnected(ctx, W)) {
    r1 = p;
  } else if (nonTerm > d1) {
    r1 = Connect(ctx, W, d1) * p;
  } else {
    r1 = 0.0;
  }

  W[v] = 0.0;
  double result = r1;
  if (TermsConnectable(ctx, W) && nonTerm > d1) {
    const double r = Connect(ctx, W, d1);
    result = CombineFails(r1, p, r);
  }
  W[v] = p;
  return result;
}

}  // namespace

double FactorThreshold(ReliabilityContext& ctx, massiv2& W) {
  const std::size_t last = static_cast<std::size_t>(ctx.VertexCount) + 1;
  return Threshold(ctx, W, static_cast<std::uint32_t>(W[0]), static_cast<std::uint32_t>(W[last]));
}

double FactorConnect(ReliabilityContext& ctx, massiv2& W) {
  return Connect(ctx, W, static_cast<std::uint32_t>(W[0]));
}

}  // namespace termplace
