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

#include "brute_force_oracle.h"
#include "model/graph_types.h"
#include "reliability/engine.h"
#include "reliability/layout_evaluation.h"
#include "test_graphs.h"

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

void FuzzWellFormed(ByteReader& in) {
  const auto n = static_cast<std::uint16_t>(1 + in.Next() % 10);
  std::vector<termplace::testing::Edge> edges;
  for (std::uint16_t v = 1; v <= n; ++v) {
    for (std::uint16_t u = static_cast<std::uint16_t>(v + 1); u <= n; ++u) {
      if (in.Next() % 3 == 0) edges.emplace_back(v, u);
    }
  }
  std::vector<std::uint16_t> terminals;
  for (std::uint16_t v = 1; v <= n; ++v) {
    if (in.Next() % 4 == 0) terminals.push_back(v);
  }
  kGraph g = termplace::testing::MakeGraphT(n, edges, terminals, 0.5);
  for (double& p : g.PArray) {
    const std::uint8_t b = in.Next();
    p = b == 255 ? 1.0 : b == 254 ? 0.0 : (b + 1) / 256.0;
  }
  const massiv layout = g.Targets;
  const auto numb = static_cast<std::uint16_t>(1 + in.Next() % 4);
  // Enumeration of every present/absent assignment of the non-terminals.
  const double want = termplace::oracle::Reliability(g, termplace::testing::StatesOf(g), numb);
  const double got = termplace::WSN(g, layout, numb);
  if (!(std::fabs(got - want) <= 1e-12)) std::abort();

  termplace::EngineOptions frontier;
  frontier.kind = termplace::EngineKind::Frontier;
  const termplace::LayoutEvaluator evaluator(g, numb, frontier);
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
