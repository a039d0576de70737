// Evaluates fuzzed layouts on small fuzzed graphs with the factoring and the frontier engine.
// The first byte chooses between a well-formed graph (both engines checked against enumeration
// of every present/absent assignment) and raw arrays that may break every rule: the plain
// transcription must evaluate them to a value between 0 and 1 without leaving the arrays;
// the engines behind LayoutEvaluator must refuse, with a reason, the arrays the network check
// refuses, and answer the enumeration's value on those it accepts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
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

  for (auto kind : {termplace::EngineKind::Frontier, termplace::EngineKind::Auto}) {
    termplace::EngineOptions options;
    options.kind = kind;
    const termplace::LayoutEvaluator evaluator(g, numb, options);
    termplace::Evaluation e;
    std::string err;
    if (!evaluator.Evaluate(layout, &e, &err)) std::abort();  // 10 vertices are never too wide
    if (!(std::fabs(e.value - want) <= 1e-12)) std::abort();
    if (!(std::fabs(e.value + e.unreliability - 1) <= 1e-12)) std::abort();
  }

  // One rule of the arrays broken: every engine refuses them with a reason, and the plain
  // transcription still stays within them.
  switch (in.Next() % 5) {
    case 0:  // an edge listed one way only
      if (g.FO.empty()) return;
      g.FO.pop_back();
      g.KAO.back() = static_cast<std::uint16_t>(g.FO.size());
      break;
    case 1:  // a neighbour that is no vertex
      if (g.FO.empty()) return;
      g.FO[in.Next() % g.FO.size()] = static_cast<std::uint16_t>(n + 1 + in.Next() % 3);
      break;
    case 2:  // a probability outside [0, 1]
      g.PArray[in.Next() % n] = in.Next() % 2 == 0 ? 1.5 : -0.25;
      break;
    case 3:  // a probability short
      g.PArray.pop_back();
      break;
    default:  // KAO decreasing
      if (g.FO.empty()) return;
      g.KAO[1 + in.Next() % n] = static_cast<std::uint16_t>(g.FO.size() + 1);
      break;
  }
  kGraph work = g;
  const double broken = termplace::WSN(work, layout, numb);
  if (!(broken >= 0 && broken <= 1)) std::abort();
  for (auto kind : {termplace::EngineKind::Factoring, termplace::EngineKind::Frontier,
                    termplace::EngineKind::Auto, termplace::EngineKind::MonteCarlo}) {
    termplace::EngineOptions options;
    options.kind = kind;
    const termplace::LayoutEvaluator evaluator(g, numb, options);
    termplace::Evaluation e;
    std::string err;
    if (evaluator.network() != nullptr || evaluator.Evaluate(layout, &e, &err) || err.empty()) {
      std::abort();
    }
  }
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
  kGraph work = g;  // WSN writes the layout into the graph it is given
  const double r = termplace::WSN(work, layout, numb);
  if (!(r >= 0 && r <= 1)) std::abort();

  // Where the arrays keep the contract and the layout fits them with a terminal, every engine
  // answers the enumeration's value.
  const bool fits = layout.size() == g.KAO.size();
  bool hasTerminal = false;
  for (std::size_t v = 1; fits && v < layout.size(); ++v) hasTerminal |= layout[v] == 1;
  std::optional<double> want;
  for (auto kind : {termplace::EngineKind::Factoring, termplace::EngineKind::Frontier,
                    termplace::EngineKind::Auto}) {
    termplace::EngineOptions options;
    options.kind = kind;
    const termplace::LayoutEvaluator evaluator(g, numb, options);
    termplace::Evaluation e;
    std::string err;
    const bool answered = evaluator.Evaluate(layout, &e, &err);
    if (evaluator.network() == nullptr) {
      // Arrays that break the contract: refused with the reason, whatever the engine, except
      // that a layout of the wrong length measures 0 on any arrays.
      if (answered ? fits || e.value != 0 : err.empty()) std::abort();
      continue;
    }
    if (!answered) std::abort();  // a network this small is within every engine's reach
    if (!(e.value >= 0 && e.value <= 1 && e.unreliability >= 0 && e.unreliability <= 1)) {
      std::abort();
    }
    if (!(std::fabs(e.value + e.unreliability - 1) <= 1e-12)) std::abort();
    if (!fits || !hasTerminal) {
      if (e.value != 0) std::abort();
      continue;
    }
    if (!want) {
      kGraph laid = g;
      laid.Targets = layout;
      want = termplace::oracle::Reliability(laid, termplace::testing::StatesOf(laid), numb);
    }
    if (!(std::fabs(e.value - *want) <= 1e-12)) std::abort();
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
