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
// ties and says so too, a poor layout is told the optimum; the same whether the caller hands in
// the layout's evaluation or leaves it to be evaluated.
TEST(PrunedExhaustive, CertifiesALayoutOrNamesTheOptimum) {
  const kGraph g = testing::MakeGraph(16, testing::GridEdges(4, 4), {}, 0.9);
  const LayoutEvaluator evaluator(g, 2, EngineOptions{EngineKind::Auto});
  const std::uint64_t total = LayoutCountCapped(16, 2, kMaxExhaustiveLayouts);
  const ExhaustiveResult plain = Plain(evaluator, 2, total);
  // Vertex v of the 4 x 4 grid is at row (v - 1) / 4, column (v - 1) % 4: mirror the rows, or
  // where that maps the optimum onto itself, the columns.
  auto mirrored = [&](bool rows) {
    massiv image(17, 0);
    for (std::size_t v = 1; v <= 16; ++v) {
      const std::size_t r = (v - 1) / 4;
      const std::size_t col = (v - 1) % 4;
      if (plain.bestLayout[v] == 1) image[4 * (rows ? 3 - r : r) + (rows ? col : 3 - col) + 1] = 1;
    }
    return image;
  };
  massiv mirror = mirrored(true);
  if (mirror == plain.bestLayout) mirror = mirrored(false);
  ASSERT_NE(mirror, plain.bestLayout);
  massiv corners(17, 0);
  corners[1] = corners[16] = 1;
  struct Case {
    const char* name;
    massiv layout;
    bool optimal;
  };
  const Case cases[] = {{"optimum", plain.bestLayout, true},
                        {"mirror image", mirror, true},
                        {"far corners", corners, false}};
  for (const Case& c : cases) {
    Evaluation own;
    std::string err;
    ASSERT_TRUE(evaluator.Evaluate(c.layout, &own, &err)) << err;
    const Evaluation* const knowns[] = {nullptr, &own};
    for (const Evaluation* known : knowns) {
      SCOPED_TRACE(std::string(c.name) + (known ? ", evaluation handed in" : ""));
      LayoutCertificate certificate;
      ASSERT_TRUE(CertifyLayout(evaluator, c.layout, known, 2, 2, &certificate, &err)) << err;
      const ExhaustiveResult& optimum = certificate.optimum;
      EXPECT_EQ(certificate.optimal, c.optimal);
      EXPECT_EQ(certificate.beaten, !c.optimal);
      EXPECT_TRUE(optimum.certified);
      EXPECT_EQ(optimum.bestLayout, plain.bestLayout);
      // The optimum's whole evaluation comes with it, the same bits as its value.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(optimum.bestEvaluation.unreliability),
                std::bit_cast<std::uint64_t>(plain.bestUnrel));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(optimum.bestEvaluation.value),
                std::bit_cast<std::uint64_t>(plain.best));
      EXPECT_EQ(optimum.layouts + optimum.pruned, total);
    }
  }
}

// A certificate cut short by a stop is no failure and claims nothing it has not seen: stopped
// before its own evaluation of the layout, or (the evaluation handed in) before the run, it is
// neither certified nor optimal nor beaten.
TEST(PrunedExhaustive, AStoppedCertificateClaimsNothing) {
  const kGraph g = testing::MakeGraph(12, testing::GridEdges(3, 4), {}, 0.9);
  const LayoutEvaluator evaluator(g, 2, EngineOptions{EngineKind::Auto});
  massiv corners(13, 0);
  corners[1] = corners[12] = 1;
  Evaluation own;
  std::string err;
  ASSERT_TRUE(evaluator.Evaluate(corners, &own, &err)) << err;
  const std::atomic<bool> stop{true};
  const Evaluation* const knowns[] = {nullptr, &own};
  for (const Evaluation* known : knowns) {
    LayoutCertificate certificate;
    ASSERT_TRUE(CertifyLayout(evaluator, corners, known, 2, 1, &certificate, &err, &stop)) << err;
    EXPECT_TRUE(certificate.optimum.stopped);
    EXPECT_FALSE(certificate.optimum.certified);
    EXPECT_FALSE(certificate.optimal);
    EXPECT_FALSE(certificate.beaten);
  }
}

// Under a spread, a stop is looked at only once every process holds the same kept list, and a
// stop met by one process marks the result stopped on every process: both processes end with
// one result, and a run that is not marked stopped is the plain run's.
TEST(PrunedExhaustive, AStopUnderASpreadGivesOneResultOnEveryProcess) {
  const std::vector<Instance> all = RandomInstances();
  for (std::size_t i = 1; i < all.size(); i += 5) {
    const Instance& c = all[i];
    const LayoutEvaluator evaluator(c.graph, c.numb, EngineOptions{EngineKind::Auto});
    const std::uint64_t total =
        LayoutCountCapped(VertexCountOf(c.graph.KAO), c.terms, kMaxExhaustiveLayouts);
    const ExhaustiveResult plain = Plain(evaluator, c.terms, total);
    // Raised on process 1 alone, then on both.
    for (const bool both : {false, true}) {
      SCOPED_TRACE(c.name + (both ? ", both stopped" : ", one stopped"));
      const std::atomic<bool> raised{true};
      TwoProcessSpread spread;
      ExhaustiveResult results[2];
      bool ok[2] = {false, false};
      std::thread other([&] {
        std::string err;
        ok[1] = PrunedExhaustiveSearch(evaluator, c.terms, total, 1, {}, {}, &results[1], &err,
                                       &raised, &spread);
      });
      std::string err;
      ok[0] = PrunedExhaustiveSearch(evaluator, c.terms, total, 1, {}, {}, &results[0], &err,
                                     both ? &raised : nullptr, &spread);
      other.join();
      ASSERT_TRUE(ok[0] && ok[1]);
      for (const ExhaustiveResult& r : results) {
        EXPECT_EQ(r.stopped, results[0].stopped);
        EXPECT_EQ(r.certified, !r.stopped);
        EXPECT_EQ(r.bestLayout, results[0].bestLayout);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.bestUnrel),
                  std::bit_cast<std::uint64_t>(results[0].bestUnrel));
        if (!r.stopped) {
          EXPECT_EQ(r.bestLayout, plain.bestLayout);
          EXPECT_EQ(r.layouts + r.pruned, total);
        }
      }
      // The first incumbent is found before the stop is looked at.
      EXPECT_FALSE(results[0].bestLayout.empty());
    }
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
