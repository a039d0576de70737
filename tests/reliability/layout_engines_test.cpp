// Every engine through the one interface, on graphs whose measure has a closed form, and the
// network's single contract.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/layout_engines.h"
#include "reliability/network/network.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Edge;
using testing::MakeGraph;

// P(Binomial(n, p) >= k) in long double.
long double AtLeast(int n, long double p, int k) {
  long double sum = 0;
  for (int i = std::max(k, 0); i <= n; ++i) {
    sum += std::exp(std::lgamma(n + 1.0L) - std::lgamma(i + 1.0L) - std::lgamma(n - i + 1.0L)) *
           std::pow(p, i) * std::pow(1 - p, n - i);
  }
  return sum;
}

std::vector<Edge> StarEdges(std::uint16_t leaves) {  // centre 1, leaves 2..leaves + 1
  std::vector<Edge> edges;
  for (std::uint16_t v = 2; v <= leaves + 1; ++v) edges.push_back({1, v});
  return edges;
}

std::vector<Edge> BipartiteEdges(std::uint16_t a, std::uint16_t b) {  // sides 1..a, a+1..a+b
  std::vector<Edge> edges;
  for (std::uint16_t u = 1; u <= a; ++u) {
    for (std::uint16_t v = a + 1; v <= a + b; ++v) edges.push_back({u, v});
  }
  return edges;
}

struct ClosedCase {
  const char* name;
  kGraph graph;  // Targets hold the layout
  std::uint16_t numb;
  long double reliability;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

std::vector<ClosedCase> ClosedCases() {
  const long double p = 0.9L;
  kGraph certain = MakeGraph(5, testing::PathEdges(5), {1, 5}, 0.9);
  certain.PArray = {0.9, 1.0, 1.0, 1.0, 0.9};
  kGraph impossible = certain;
  impossible.PArray[2] = 0.0;
  return {
      // Both ends: the 6 inner vertices must all work.
      {"Path8", MakeGraph(8, testing::PathEdges(8), {1, 8}, 0.9), 3, std::pow(p, 6)},
      // Terminals 1 and 5 of a 10-cycle: arcs of 3 and 5 inner vertices, either suffices.
      {"Cycle10", MakeGraph(10, testing::CycleEdges(10), {1, 5}, 0.9), 2,
       std::pow(p, 3) + std::pow(p, 5) - std::pow(p, 8)},
      // Two leaves of a 7-leaf star: the centre works and Numb - 1 of the 5 other leaves.
      {"Star7", MakeGraph(8, StarEdges(7), {2, 3}, 0.9), 3, p * AtLeast(5, p, 2)},
      // Two vertices of side A of K(4, 3): some vertex of B works, and Numb in all.
      {"Bipartite4x3", MakeGraph(7, BipartiteEdges(4, 3), {1, 2}, 0.9), 3,
       [&] {
         long double sum = 0;
         for (int j = 1; j <= 3; ++j)
           sum += (AtLeast(3, p, j) - AtLeast(3, p, j + 1)) * AtLeast(2, p, 3 - j);
         return sum;
       }()},
      {"CertainInnerVertices", certain, 2, 1.0L},
      {"ImpossibleInnerVertex", impossible, 1, 0.0L},
      {"NumbPastTheGraph", MakeGraph(4, testing::PathEdges(4), {1, 4}, 0.9), 3, 0.0L},
  };
}

class ClosedFormByEngine : public ::testing::TestWithParam<std::tuple<ClosedCase, EngineKind>> {};

TEST_P(ClosedFormByEngine, ValueAndComplement) {
  const auto& [c, kind] = GetParam();
  std::shared_ptr<const Network> network;
  std::string err;
  ASSERT_TRUE(Network::Build(c.graph, &network, &err)) << err;
  EngineOptions options;
  options.kind = kind;
  options.samples = 100'000;
  options.seed = 5;
  const std::unique_ptr<const ReliabilityEngine> engine = MakeEngine(network, options);
  Evaluation e;
  ASSERT_TRUE(engine->Evaluate({network, c.graph.Targets, c.numb, nullptr}, &e, &err)) << err;
  const double r = static_cast<double>(c.reliability);
  const double q = static_cast<double>(1 - c.reliability);
  if (e.estimated) {
    EXPECT_LE(e.low, r);
    EXPECT_GE(e.high, r);
    EXPECT_LE(e.unreliabilityLow, q);
    EXPECT_GE(e.unreliabilityHigh, q);
  } else {
    EXPECT_NEAR(e.value, r, 1e-14);
    EXPECT_NEAR(e.unreliability, q, 1e-12 * q);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedFormByEngine,
                         ::testing::Combine(::testing::ValuesIn(ClosedCases()),
                                            ::testing::Values(EngineKind::Factoring,
                                                              EngineKind::Frontier,
                                                              EngineKind::MonteCarlo,
                                                              EngineKind::Auto, EngineKind::Exact)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) + "_" +
                                  EngineName(std::get<1>(param.param));
                         });

// One caller's scratch handed to every engine over layouts of several networks, in turn and
// twice over, gives the very bits of evaluations in buffers of their own: nothing of one
// network or engine is left behind for the next (the factoring's work copy of the arrays is
// made again for every engine).
TEST(EvaluationScratch, SharedAcrossNetworksAndEnginesGivesTheSameBits) {
  EvaluationScratch scratch;
  std::vector<ClosedCase> cases = ClosedCases();
  std::vector<std::shared_ptr<const Network>> networks;
  for (const ClosedCase& c : cases) {
    ASSERT_TRUE(Network::Build(c.graph, &networks.emplace_back(), nullptr)) << c.name;
  }
  for (int round = 0; round < 2; ++round) {
    for (const EngineKind kind :
         {EngineKind::Factoring, EngineKind::Frontier, EngineKind::MonteCarlo, EngineKind::Auto}) {
      EngineOptions options;
      options.kind = kind;
      options.samples = 20'000;
      for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(EngineName(kind)) + " " + cases[i].name);
        const auto engine = MakeEngine(networks[i], options);
        Evaluation own;
        Evaluation shared;
        std::string err;
        const LayoutQuery query{networks[i], cases[i].graph.Targets, cases[i].numb, nullptr};
        ASSERT_TRUE(engine->Evaluate(query, &own, &err)) << err;
        LayoutQuery withScratch = query;
        withScratch.scratch = &scratch;
        ASSERT_TRUE(engine->Evaluate(withScratch, &shared, &err)) << err;
        EXPECT_EQ(shared.value, own.value);
        EXPECT_EQ(shared.unreliability, own.unreliability);
        EXPECT_EQ(shared.engine, own.engine);
      }
    }
  }
}

// An engine answers only for the network it was made for, and a layout of the wrong length
// measures 0.
TEST(ReliabilityEngine, OwnNetworkOnly) {
  const kGraph g = MakeGraph(4, testing::PathEdges(4), {1, 4}, 0.9);
  std::shared_ptr<const Network> network;
  std::shared_ptr<const Network> other;
  ASSERT_TRUE(Network::Build(g, &network, nullptr));
  ASSERT_TRUE(Network::Build(g, &other, nullptr));
  for (const EngineKind kind : {EngineKind::Factoring, EngineKind::Frontier, EngineKind::MonteCarlo,
                                EngineKind::Auto, EngineKind::Exact}) {
    SCOPED_TRACE(EngineName(kind));
    EngineOptions options;
    options.kind = kind;
    const auto engine = MakeEngine(network, options);
    Evaluation e;
    std::string err;
    EXPECT_FALSE(engine->Evaluate({other, g.Targets, 1, nullptr}, &e, &err));
    EXPECT_NE(err.find("not the one"), std::string::npos) << err;
    const massiv shorter(3, 1);
    ASSERT_TRUE(engine->Evaluate({network, shorter, 1, nullptr}, &e, &err)) << err;
    EXPECT_EQ(e.value, 0.0);
    EXPECT_EQ(e.unreliability, 1.0);
  }
}

// One contract for every engine, checked once, with one set of messages.
TEST(NetworkContract, RefusedWithTheReason) {
  struct Broken {
    const char* what;
    kGraph graph;
    const char* reason;
  };
  kGraph oneWay = MakeGraph(3, testing::PathEdges(3), {}, 0.9);
  oneWay.KAO = {0, 1, 2, 3};
  oneWay.FO = {2, 3, 2};  // 1 lists 2, 2 lists only 3, 3 lists 2
  kGraph shortP = MakeGraph(3, testing::PathEdges(3), {}, 0.9);
  shortP.PArray.pop_back();
  kGraph badP = MakeGraph(3, testing::PathEdges(3), {}, 0.9);
  badP.PArray[1] = 1.5;
  kGraph stray = MakeGraph(3, testing::PathEdges(3), {}, 0.9);
  stray.FO[0] = 7;
  const Broken cases[] = {
      {"one-way edge", oneWay, "listed both ways"},
      {"PArray too short", shortP, "PArray must have n = 3 entries"},
      {"probability past 1", badP, "PArray entry must lie in [0, 1]"},
      {"stray FO entry", stray, "every FO entry must be a vertex number"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<const Network> network;
    std::string err;
    EXPECT_FALSE(Network::Build(c.graph, &network, &err));
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(network, nullptr);
  }
}

}  // namespace
}  // namespace termplace
