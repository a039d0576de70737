/*
 * Splits on one uncertain vertex at a time and sums the probability that the terminals join up
 * with at least Numb other vertices. WSNReliability raises the terminals to 1 and settles the
 * trivial sizes, then FactorThreshold branches until Numb vertices work and FactorConnect finishes
 * with joining alone. Pivot chooses the vertex to split on and Search tests the graph. State
 * vectors are passed by value, so a branch can't disturb its caller's.
 */
#include "reference_reliability.h"

#include <vector>

namespace termplace::reference {
namespace {

struct Context {
  // The neighbours of vertex v are FO[KAO[v - 1]] up to, but not including, FO[KAO[v]]; vertices
  // count from 1.
  massiv KAO;
  massiv FO;
  massiv Targets;
  std::uint16_t VertexCount = 0;
  std::uint16_t NonTermCount = 0;
  std::uint16_t Numb = 0;
};

enum class Test { Connectable, Connected, AllWorking };

// Breadth-first from the lowest terminal. Connectable also passes uncertain vertices, the other
// tests only state 1. AllWorking compares every present vertex with those reached, the others just
// the terminals.
bool Search(const Context& ctx, const massiv2& W, Test test) {
  std::uint16_t first = 0;
  for (std::size_t v = 1; v < ctx.Targets.size(); ++v) {
    if (ctx.Targets[v] == 1) {
      first = static_cast<std::uint16_t>(v);
      break;
    }
  }
  massiv marks(ctx.VertexCount + 1u, 0);
  marks[first] = 1;
  std::uint16_t reached = 1;
  massiv frontier{first};
  while (!frontier.empty()) {
    massiv next;
    for (std::uint16_t u : frontier) {
      for (std::uint32_t i = ctx.KAO[u - 1]; i < ctx.KAO[u]; ++i) {
        const std::uint16_t w = ctx.FO[i];
        if (marks[w] != 0) continue;
        const bool accepted = test == Test::Connectable ? W[w] > 0 : W[w] == 1;
        if (!accepted) continue;
        next.push_back(w);
        marks[w] = 1;
        if (test == Test::AllWorking || ctx.Targets[w] == 1) ++reached;
      }
    }
    frontier = next;
  }
  if (test == Test::AllWorking) {
    std::uint16_t present = 0;
    for (std::size_t v = 1; v <= ctx.VertexCount; ++v) {
      if (W[v] == 1) ++present;
    }
    return reached == present;
  }
  return reached == static_cast<std::uint16_t>(ctx.VertexCount - ctx.NonTermCount);
}

// Takes an uncertain vertex beside a working one, so each split can extend a working piece; 0
// means there is none.
std::uint16_t Pivot(const Context& ctx, const massiv2& W) {
  for (std::uint32_t v = 1; v <= ctx.VertexCount; ++v) {
    if (W[v] > 0 && W[v] < 1) {
      for (std::uint32_t i = ctx.KAO[v - 1]; i < ctx.KAO[v]; ++i) {
        if (W[ctx.FO[i]] == 1) return static_cast<std::uint16_t>(v);
      }
    }
  }
  return 0;
}

double FactorConnect(const Context& ctx, massiv2 W);

// W[0] counts the vertices split on so far, W[n + 1] those of them that work.
double FactorThreshold(const Context& ctx, massiv2 W) {
  const std::size_t last = ctx.VertexCount + 1u;
  const std::uint16_t v = Pivot(ctx, W);
  if (v == 0) return 0;
  const double p = W[v];
  W[0] = W[0] + 1;
  W[last] = W[last] + 1;
  W[v] = 1;
  double R1;
  if (W[last] != static_cast<double>(ctx.Numb)) {
    R1 = FactorThreshold(ctx, W) * p;
  } else if (Search(ctx, W, Test::Connected)) {
    R1 = p;
  } else if (static_cast<double>(ctx.NonTermCount) > W[0]) {
    R1 = FactorConnect(ctx, W) * p;
  } else {
    R1 = 0;
  }
  // W[0] stays, since the vertex is decided either way; only the working count is taken back.
  W[last] = W[last] - 1;
  W[v] = 0;
  if (!Search(ctx, W, Test::Connectable)) return R1;
  // The most vertices that can still work. With 3 non-terminals, one failed and none working yet,
  // X = 3 - 1 + 0 = 2: for Numb 2 both others must work, for Numb 3 the branch adds nothing.
  const double X = static_cast<double>(ctx.NonTermCount) - W[0] + W[last];
  if (X == static_cast<double>(ctx.Numb)) {
    double Q = 1 - p;
    for (std::size_t u = 1; u <= ctx.VertexCount; ++u) {
      if (W[u] != 0) {
        Q = Q * W[u];
        W[u] = 1;
      }
    }
    return Search(ctx, W, Test::AllWorking) ? R1 + Q : R1;
  }
  if (static_cast<double>(ctx.NonTermCount) > W[0] && static_cast<double>(ctx.Numb) < X) {
    const double R = FactorThreshold(ctx, W);
    // Rounded to double once, at the end. Tests compare this result bit for bit, so the order and
    // width of these operations matter.
    return static_cast<double>(static_cast<long double>(R1) +
                               (1.0L - static_cast<long double>(p)) * static_cast<long double>(R));
  }
  return R1;
}

// Numb is already met here, so the working count is left alone and joining the terminals ends the
// works branch.
double FactorConnect(const Context& ctx, massiv2 W) {
  const std::uint16_t v = Pivot(ctx, W);
  if (v == 0) return 0;
  const double p = W[v];
  W[0] = W[0] + 1;
  W[v] = 1;
  double R1;
  if (Search(ctx, W, Test::Connected)) {
    R1 = p;
  } else if (static_cast<double>(ctx.NonTermCount) > W[0]) {
    R1 = FactorConnect(ctx, W) * p;
  } else {
    R1 = 0;
  }
  W[v] = 0;
  if (Search(ctx, W, Test::Connectable) && static_cast<double>(ctx.NonTermCount) > W[0]) {
    const double R = FactorConnect(ctx, W);
    return static_cast<double>(static_cast<long double>(R1) +
                               (1.0L - static_cast<long double>(p)) * static_cast<long double>(R));
  }
  return R1;
}

}  // namespace

double WSNReliability(const kGraph& graph, massiv2& S, std::uint16_t Numb) {
  Context ctx;
  ctx.VertexCount = static_cast<std::uint16_t>(graph.KAO.size() - 1);
  ctx.KAO = graph.KAO;
  ctx.FO = graph.FO;
  ctx.Targets = graph.Targets;
  ctx.Numb = Numb;
  double TermFactor = 1;
  for (std::size_t v = 1; v <= ctx.VertexCount; ++v) {
    if (graph.Targets[v] == 1) {
      if (S[v] < 1) {
        // Terminals must work, so their states factor out: 0.8 and 0.5 scale the result by 0.4.
        TermFactor = TermFactor * S[v];
        S[v] = 1;
      }
    } else {
      ++ctx.NonTermCount;
    }
  }
  if (ctx.NonTermCount < Numb) return 0;
  if (ctx.NonTermCount == Numb) {
    double AllFactor = 1;
    for (std::size_t v = 1; v <= ctx.VertexCount; ++v) {
      if (S[v] != 0) {
        AllFactor = AllFactor * S[v];
        S[v] = 1;
      }
    }
    return Search(ctx, S, Test::AllWorking) ? TermFactor * AllFactor : 0;
  }
  return FactorThreshold(ctx, S) * TermFactor;
}

}  // namespace termplace::reference
