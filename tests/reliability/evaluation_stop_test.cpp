// The run's stop flag ends an evaluation of every engine part-way, and reads as a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "random_instances.h"
#include "reliability/engine.h"
#include "test_graphs.h"

namespace termplace {
namespace {

// A 13 x 13 grid whose layout takes every engine seconds to minutes: the frontier sweep about
// 10 s, the factoring far longer, a billion samples longer still.
kGraph LargeGrid() {
  return testing::MakeGraph(169, testing::GridEdges(13, 13), {1, 85, 169}, 0.9);
}

class StopFlagByEngine : public ::testing::TestWithParam<EngineKind> {};

TEST_P(StopFlagByEngine, RaisedFromAnotherThreadEndsTheEvaluation) {
  const kGraph g = LargeGrid();
  EngineOptions options;
  options.kind = GetParam();
  options.samples = 1'000'000'000;
  const LayoutEvaluator evaluator(g, 20, options);
  std::atomic<bool> stop{false};
  Evaluation e;
  std::string err;
  bool ok = true;
  std::thread worker([&] { ok = evaluator.Evaluate(g.Targets, &e, &err, &stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop.store(true);
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(e.stopped);
  EXPECT_EQ(err, kStoppedReason);
}

INSTANTIATE_TEST_SUITE_P(Engines, StopFlagByEngine,
                         ::testing::Values(EngineKind::Factoring, EngineKind::Frontier,
                                           EngineKind::MonteCarlo, EngineKind::Auto),
                         [](const auto& param) { return std::string(EngineName(param.param)); });

// A flag that is watched but never raised changes nothing: the same bits, and no stop.
TEST(StopFlag, UnraisedChangesNoBit) {
  const auto instances = testing::RandomInstances(60, 16, testing::StateMix::Uniform, 31);
  const std::atomic<bool> stop{false};
  for (const EngineKind kind : {EngineKind::Factoring, EngineKind::Frontier, EngineKind::Auto}) {
    for (const testing::Instance& inst : instances) {
      EngineOptions options;
      options.kind = kind;
      kGraph g = inst.graph;
      g.PArray.assign(inst.states.begin() + 1, inst.states.end() - 1);
      const LayoutEvaluator evaluator(g, inst.numb, options);
      Evaluation plain;
      Evaluation watched;
      const bool plainOk = evaluator.Evaluate(g.Targets, &plain, nullptr);
      ASSERT_EQ(evaluator.Evaluate(g.Targets, &watched, nullptr, &stop), plainOk);
      EXPECT_FALSE(watched.stopped);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(watched.value),
                std::bit_cast<std::uint64_t>(plain.value));
      EXPECT_EQ(watched.unreliability, plain.unreliability);
    }
  }
}

// Long factorings cross many slices of levels between the flag's readings.
TEST(StopFlag, UnraisedAcrossManySlices) {
  const kGraph g = testing::MakeGraph(30, testing::GridEdges(5, 6), {1, 30}, 0.7);
  EngineOptions options;
  options.kind = EngineKind::Factoring;
  const LayoutEvaluator evaluator(g, 8, options);
  const std::atomic<bool> stop{false};
  Evaluation plain;
  Evaluation watched;
  ASSERT_TRUE(evaluator.Evaluate(g.Targets, &plain, nullptr));
  ASSERT_TRUE(evaluator.Evaluate(g.Targets, &watched, nullptr, &stop));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(watched.value), std::bit_cast<std::uint64_t>(plain.value));
}

}  // namespace
}  // namespace termplace
