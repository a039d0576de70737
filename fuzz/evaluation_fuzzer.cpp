// Evaluates fuzzed layouts on small fuzzed graphs with the factoring and the frontier engine.
// The first byte chooses between a well-formed graph (both engines checked against enumeration
// of every present/absent assignment) and raw arrays that may break every rule (the factoring
// must evaluate them to 0 without leaving the arrays; the frontier engine must refuse them or
// give a value between 0 and 1).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/graph_types.h"
#include "reliability/engine.h"
#include "reliability/layout_evaluation.h"

namespace {

using termplace::kGraph;
using termplace::massiv;

/// Reads bytes in order, giving zeros once they run out.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

/// Builds compressed adjacency arrays from an adjacency matrix.
void BuildArrays(const std::vector<std::vector<bool>>& adj, kGraph& g) {
  const std::size_t n = adj.size();
  g.KAO.assign(1, 0);
  g.FO.clear();
  for (std::size_t v = 0; v < n; ++v) {
    for (std::size_t u = 0; u < n; ++u) {
      if (adj[v][u]) g.FO.push_back(static_cast<std::uint16_t>(u + 1));
    }
    g.KAO.push_back(static_cast<std::uint16_t>(g.FO.size()));
  }
}

/// The measure by brute force: sum over every present/absent assignment of the non-terminals.
double Enumerate(const std::vector<std::vector<bool>>& adj, const massiv& layout,
                 const std::vector<double>& prob, unsigned numb) {
  const std::size_t n = adj.size();
  std::vector<std::size_t> free;
  for (std::size_t v = 0; v < n; ++v) {
    if (layout[v + 1] != 1) free.push_back(v);
  }
  double total = 0;
  for (std::uint32_t mask = 0; mask < (1u << free.size()); ++mask) {
    std::vector<bool> present(n, false);
    double weight = 1;
    for (std::size_t v = 0; v < n; ++v) present[v] = layout[v + 1] == 1;
    for (std::size_t i = 0; i < free.size(); ++i) {
      const bool on = (mask >> i) & 1u;
      present[free[i]] = on;
      weight *= on ? prob[free[i]] : 1 - prob[free[i]];
    }
    // Piece of present vertices around the first terminal.
    std::size_t first = n;
    for (std::size_t v = 0; v < n && first == n; ++v) {
      if (layout[v + 1] == 1) first = v;
    }
    if (first == n) return 0;
    std::vector<bool> seen(n, false);
    std::vector<std::size_t> stack{first};
    seen[first] = true;
    while (!stack.empty()) {
      const std::size_t u = stack.back();
      stack.pop_back();
      for (std::size_t w = 0; w < n; ++w) {
        if (adj[u][w] && present[w] && !seen[w]) {
          seen[w] = true;
          stack.push_back(w);
        }
      }
    }
    bool ok = true;
    unsigned working = 0;
    for (std::size_t v = 0; v < n; ++v) {
      if (layout[v + 1] == 1 && !seen[v]) ok = false;
      if (layout[v + 1] != 1 && seen[v]) ++working;
    }
    if (ok && working >= numb) total += weight;
  }
  return total;
}

void FuzzWellFormed(ByteReader& in) {
  const std::size_t n = 1 + in.Next() % 10;
  std::vector<std::vector<bool>> adj(n, std::vector<bool>(n, false));
  for (std::size_t v = 0; v < n; ++v) {
    for (std::size_t u = v + 1; u < n; ++u) {
      if (in.Next() % 3 == 0) adj[v][u] = adj[u][v] = true;
    }
  }
  kGraph g;
  BuildArrays(adj, g);
  massiv layout(n + 1, 0);
  for (std::size_t v = 1; v <= n; ++v) layout[v] = in.Next() % 4 == 0 ? 1 : 0;
  std::vector<double> prob(n);
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint8_t b = in.Next();
    prob[v] = b == 255 ? 1.0 : b == 254 ? 0.0 : (b + 1) / 256.0;
  }
  g.PArray = prob;
  g.Targets.assign(n + 1, 0);
  const unsigned numb = 1 + in.Next() % 4;
  const double got = termplace::WSN(g, layout, static_cast<std::uint16_t>(numb));
  const double want = Enumerate(adj, layout, prob, numb);
  if (!(std::fabs(got - want) <= 1e-12)) std::abort();

  termplace::EngineOptions frontier;
  frontier.kind = termplace::EngineKind::Frontier;
  const termplace::LayoutEvaluator evaluator(g, static_cast<std::uint16_t>(numb), frontier);
  termplace::Evaluation e;
  std::string err;
  if (!evaluator.Evaluate(layout, &e, &err)) std::abort();  // 10 vertices are never too wide
  if (!(std::fabs(e.value - want) <= 1e-12)) std::abort();
}

void FuzzRawArrays(ByteReader& in) {
  kGraph g;
  const std::size_t kao = in.Next() % 8, fo = in.Next() % 12, pa = in.Next() % 8,
                    tg = in.Next() % 8, mas = in.Next() % 8;
  for (std::size_t i = 0; i < kao; ++i) g.KAO.push_back(in.Next() % 16);
  for (std::size_t i = 0; i < fo; ++i) g.FO.push_back(in.Next() % 10);
  for (std::size_t i = 0; i < pa; ++i) g.PArray.push_back(in.Next() / 255.0);
  for (std::size_t i = 0; i < tg; ++i) g.Targets.push_back(in.Next() % 3);
  massiv layout;
  for (std::size_t i = 0; i < mas; ++i) layout.push_back(in.Next() % 3);
  const auto numb = static_cast<std::uint16_t>(in.Next() % 5);
  const double r = termplace::WSN(g, layout, numb);
  if (!(r >= 0 && r <= 1)) std::abort();

  for (auto kind : {termplace::EngineKind::Frontier, termplace::EngineKind::Auto}) {
    termplace::EngineOptions options;
    options.kind = kind;
    const termplace::LayoutEvaluator evaluator(g, numb, options);
    termplace::Evaluation e;
    std::string err;
    if (evaluator.Evaluate(layout, &e, &err)) {
      if (!(e.value >= 0 && e.value <= 1)) std::abort();
    } else if (kind == termplace::EngineKind::Auto || err.empty()) {
      std::abort();  // auto always answers; a refusal always says why
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  if (in.Next() % 2 == 0) {
    FuzzWellFormed(in);
  } else {
    FuzzRawArrays(in);
  }
  return 0;
}
