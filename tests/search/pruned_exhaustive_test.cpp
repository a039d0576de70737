// The pruned exhaustive run: the same best layout, bit for bit, as the plain enumeration, with
// every layout either evaluated or ruled out by a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <bit>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reliability/engine.h"
#include "search/exhaustive.h"
#include "test_graphs.h"

namespace termplace {
namespace {

using testing::Edge;

struct Instance {
  std::string name;
  kGraph graph;
  std::uint16_t terms;
  std::uint16_t numb;
};

/// Small random graphs of several kinds, p and Numb, where the plain run is quick.
std::vector<Instance> RandomInstances() {
  std::vector<Instance> out;
  std::mt19937_64 rng(2027);
  for (int i = 0; i < 36; ++i) {
    const auto n = static_cast<std::uint16_t>(9 + i % 8);
    std::vector<Edge> edges;
    switch (i % 3) {
      case 0:
        edges = testing::UnitDiskEdges(n, 0.45, rng);
        break;
      case 1:
        edges = testing::RandomEdges(n, 0.3, rng);
        break;
      default:
        edges = testing::GridEdges(3, static_cast<std::uint16_t>(n / 3));
        break;
    }
    const std::uint16_t vertices = i % 3 == 2 ? static_cast<std::uint16_t>(3 * (n / 3)) : n;
    const double p = (i % 4 == 0) ? 0.6 : (i % 4 == 1 ? 0.8 : (i % 4 == 2 ? 0.9 : 0.99));
    const auto terms = static_cast<std::uint16_t>(1 + i % 4);
    const auto numb = static_cast<std::uint16_t>(i % 5);
    out.push_back(
        {"instance " + std::to_string(i), testing::MakeGraph(vertices, edges, {}, p), terms, numb});
  }
  // All layouts tied (every rotation of a cycle alike): the first listed must win.
  out.push_back({"cycle", testing::MakeGraph(10, testing::CycleEdges(10), {}, 0.9), 3, 2});
  return out;
}

ExhaustiveResult Plain(const LayoutEvaluator& evaluator, std::uint16_t terms, std::uint64_t total) {
  ExhaustiveResult result;
  std::string err;
  EXPECT_TRUE(ExhaustiveSearch(evaluator, terms, total, 1, {}, &result, &err)) << err;
  return result;
}

TEST(PrunedExhaustive, SameLayoutAndBitsAsThePlainRunOnRandomGraphs) {
  std::uint64_t evaluated = 0;
  std::uint64_t layouts = 0;
  for (const Instance& c : RandomInstances()) {
    const LayoutEvaluator evaluator(c.graph, c.numb, EngineOptions{EngineKind::Auto});
    const std::size_t n = VertexCountOf(c.graph.KAO);
    const std::uint64_t total = LayoutCountCapped(n, c.terms, kMaxExhaustiveLayouts);
    const ExhaustiveResult plain = Plain(evaluator, c.terms, total);
    // Alone and on several threads; from no start, from the worst layout, from the answer.
    const massiv last = LayoutOfRank(total - 1, n, c.terms);
    for (const massiv& start : {massiv{}, last, plain.bestLayout}) {
      for (int threads : {1, 3}) {
        ExhaustiveResult pruned;
        std::string err;
        ASSERT_TRUE(
            PrunedExhaustiveSearch(evaluator, c.terms, total, threads, start, {}, &pruned, &err))
            << c.name << ": " << err;
        EXPECT_EQ(pruned.bestLayout, plain.bestLayout) << c.name << " threads " << threads;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pruned.best),
                  std::bit_cast<std::uint64_t>(plain.best))
            << c.name;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pruned.bestUnrel),
                  std::bit_cast<std::uint64_t>(plain.bestUnrel))
            << c.name;
        EXPECT_TRUE(pruned.certified) << c.name;
        EXPECT_FALSE(pruned.stopped) << c.name;
        EXPECT_EQ(pruned.layouts + pruned.pruned, total) << c.name;
        if (start.empty() && threads == 1) {
          evaluated += pruned.layouts;
          layouts += total;
        }
      }
    }
  }
  // The bounds do their work: most layouts of these graphs are never evaluated.
  EXPECT_LT(evaluated, layouts / 2) << evaluated << " of " << layouts;
}

/// Two "processes" (threads calling the run at once) sharing one dealer and folding their bests,
/// as the processes of an MPI launch do through their team.
class TwoProcessSpread : public ExhaustiveSpread {
 public:
  void Deal(std::uint64_t count, std::uint64_t threadsPerProcess, const DealRule& rule,
            const ExhaustiveProgress&, const std::function<void(LayoutDealer&)>& work) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!dealer_) dealer_ = std::make_unique<GuidedDealer>(count, 2 * threadsPerProcess, rule);
    }
    sync_.arrive_and_wait();
    work(*dealer_);
    sync_.arrive_and_wait();
  }
  bool Fold(RankedBest* best, bool ok, std::string*) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      FoldBest(&folded_, *best);
      ok_ = ok_ && ok;
    }
    sync_.arrive_and_wait();
    *best = folded_;
    return ok_;
  }

 private:
  std::barrier<> sync_{2};
  std::mutex mutex_;
  std::unique_ptr<GuidedDealer> dealer_;
  RankedBest folded_;
  bool ok_ = true;
};

// Spread over two processes that share their incumbent through the dealer: the plain run's best,
// with every layout evaluated by one process or ruled out.
TEST(PrunedExhaustive, TwoProcessesGiveTheBestOfOne) {
  const std::vector<Instance> all = RandomInstances();
  for (std::size_t i = 0; i < all.size(); i += 4) {
    const Instance& c = all[i];
    const LayoutEvaluator evaluator(c.graph, c.numb, EngineOptions{EngineKind::Auto});
    const std::uint64_t total =
        LayoutCountCapped(VertexCountOf(c.graph.KAO), c.terms, kMaxExhaustiveLayouts);
    const ExhaustiveResult plain = Plain(evaluator, c.terms, total);
    TwoProcessSpread spread;
    ExhaustiveResult results[2];
    bool ok[2] = {false, false};
    std::thread other([&] {
      std::string err;
      ok[1] = PrunedExhaustiveSearch(evaluator, c.terms, total, 2, {}, {}, &results[1], &err,
                                     nullptr, &spread);
    });
    std::string err;
    ok[0] = PrunedExhaustiveSearch(evaluator, c.terms, total, 1, {}, {}, &results[0], &err, nullptr,
                                   &spread);
    other.join();
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(ok[k]) << c.name;
      EXPECT_EQ(results[k].bestLayout, plain.bestLayout) << c.name;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(results[k].bestUnrel),
                std::bit_cast<std::uint64_t>(plain.bestUnrel))
          << c.name;
      EXPECT_TRUE(results[k].certified) << c.name;
      EXPECT_EQ(results[k].layouts, results[0].layouts) << c.name;
    }
  }
}

// A stop before the run ends gives the best so far, not certified; asked before the start, no
// best at all.
TEST(PrunedExhaustive, AStopIsNotCertified) {
  const kGraph g = testing::MakeGraph(12, testing::GridEdges(3, 4), {}, 0.9);
  const LayoutEvaluator evaluator(g, 2, EngineOptions{EngineKind::Auto});
  const std::uint64_t total = LayoutCountCapped(12, 3, kMaxExhaustiveLayouts);
  std::atomic<bool> stop{true};
  ExhaustiveResult result;
  std::string err;
  ASSERT_TRUE(PrunedExhaustiveSearch(evaluator, 3, total, 1, {}, {}, &result, &err, &stop));
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.certified);
  EXPECT_TRUE(result.bestLayout.empty());
  EXPECT_EQ(result.layouts, 0u);
}

// The core call behind certifying a search's answer: the optimum says so, a mirror image of it
// ties and says so too, a poor layout is told the optimum.
TEST(PrunedExhaustive, CertifiesALayoutOrNamesTheOptimum) {
  const kGraph g = testing::MakeGraph(12, testing::GridEdges(3, 4), {}, 0.9);
  const LayoutEvaluator evaluator(g, 2, EngineOptions{EngineKind::Auto});
  const std::uint64_t total = LayoutCountCapped(12, 2, kMaxExhaustiveLayouts);
  const ExhaustiveResult plain = Plain(evaluator, 2, total);
  // Vertex v of the 3 x 4 grid is at row (v - 1) / 4, column (v - 1) % 4: mirror the columns.
  massiv mirror(13, 0);
  for (std::size_t v = 1; v <= 12; ++v) {
    if (plain.bestLayout[v] == 1) mirror[4 * ((v - 1) / 4) + (3 - (v - 1) % 4) + 1] = 1;
  }
  massiv corners(13, 0);
  corners[1] = corners[12] = 1;
  struct Case {
    const char* name;
    massiv layout;
    bool optimal;
  };
  const Case cases[] = {{"optimum", plain.bestLayout, true},
                        {"mirror image", mirror, true},
                        {"far corners", corners, false}};
  for (const Case& c : cases) {
    LayoutCertificate certificate;
    std::string err;
    ASSERT_TRUE(CertifyLayout(evaluator, c.layout, 2, 2, &certificate, &err)) << err;
    EXPECT_EQ(certificate.optimal, c.optimal) << c.name;
    EXPECT_TRUE(certificate.optimum.certified) << c.name;
    EXPECT_EQ(certificate.optimum.bestLayout, plain.bestLayout) << c.name;
  }
}

TEST(PrunedExhaustive, RankOfLayoutInvertsLayoutOfRank) {
  for (const auto& [n, terms] : {std::pair<std::size_t, std::uint16_t>{7, 1}, {7, 3}, {9, 4}}) {
    const std::uint64_t total = LayoutCountCapped(n, terms, kMaxExhaustiveLayouts);
    for (std::uint64_t rank = 0; rank < total; ++rank) {
      ASSERT_EQ(RankOfLayout(LayoutOfRank(rank, n, terms), terms), rank) << n << " " << terms;
    }
  }
}

}  // namespace
}  // namespace termplace
