// The run's memory of evaluated layouts: what it answers, what it counts, what it forgets,
// and that several threads asking for one layout evaluate it once.
#include "search/layout_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "search/search_test_support.h"

namespace termplace {
namespace {

using testing::LayoutOf;

/// An evaluation that counts its calls and gives each terminal set a value of its own.
struct CountingEvaluation {
  std::atomic<int> calls{0};
  double operator()(const massiv& layout) {
    ++calls;
    double value = 0;
    for (std::size_t v = 1; v < layout.size(); ++v) value += layout[v] * static_cast<double>(v);
    return value / 100;
  }
};

TEST(LayoutMemory, AnswersALayoutSeenBeforeAndCountsBoth) {
  CountingEvaluation evaluation;
  auto evaluate = [&](const massiv& l) { return ScoreOfReliability(evaluation(l)); };
  LayoutMemory memory(100);
  EXPECT_EQ(memory.Value(LayoutOf(6, {1, 4}), evaluate).score.r, 0.05);
  EXPECT_EQ(memory.Value(LayoutOf(6, {2, 4}), evaluate).score.r, 0.06);
  EXPECT_EQ(memory.Value(LayoutOf(6, {1, 4}), evaluate).score.r, 0.05);
  EXPECT_EQ(memory.Value(LayoutOf(6, {1, 4}), evaluate).score.r, 0.05);
  EXPECT_EQ(evaluation.calls, 2);
  EXPECT_EQ(memory.evaluations(), 2u);
  EXPECT_EQ(memory.fromMemory(), 2u);
  EXPECT_EQ(memory.size(), 2u);
}

TEST(LayoutMemory, WithoutCapacityEvaluatesEveryRequest) {
  CountingEvaluation evaluation;
  auto evaluate = [&](const massiv& l) { return ScoreOfReliability(evaluation(l)); };
  LayoutMemory memory(0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(memory.Value(LayoutOf(6, {1, 4}), evaluate).score.r, 0.05);
  }
  EXPECT_EQ(evaluation.calls, 3);
  EXPECT_EQ(memory.evaluations(), 3u);
  EXPECT_EQ(memory.fromMemory(), 0u);
  EXPECT_EQ(memory.size(), 0u);
}

TEST(LayoutMemory, TrimKeepsEverythingUpToTheCapacityThenOnlyThePopulation) {
  CountingEvaluation evaluation;
  auto evaluate = [&](const massiv& l) { return ScoreOfReliability(evaluation(l)); };
  LayoutMemory memory(3);
  for (int v = 1; v <= 3; ++v) memory.Value(LayoutOf(6, {v, 6}), evaluate);
  memory.Trim({LayoutOf(6, {1, 6})});
  EXPECT_EQ(memory.size(), 3u) << "at the capacity nothing is forgotten";

  memory.Value(LayoutOf(6, {4, 6}), evaluate);
  // The population may hold a layout twice, and one the memory never saw.
  memory.Trim({LayoutOf(6, {2, 6}), LayoutOf(6, {2, 6}), LayoutOf(6, {5, 6})});
  EXPECT_EQ(memory.size(), 1u);
  const int before = evaluation.calls;
  EXPECT_EQ(memory.Value(LayoutOf(6, {2, 6}), evaluate).score.r, 0.08);
  EXPECT_EQ(evaluation.calls, before) << "the population's layout is kept";
  memory.Value(LayoutOf(6, {1, 6}), evaluate);
  EXPECT_EQ(evaluation.calls, before + 1) << "the others are forgotten";
}

TEST(LayoutMemory, ThreadsAskingForTheSameLayoutsEvaluateEachOnce) {
  // Eight threads ask for the same four layouts in different orders; a slow evaluation makes
  // them meet while one of them is still evaluating.
  std::atomic<int> calls{0};
  auto evaluate = [&](const massiv& layout) {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ScoreOfReliability(static_cast<double>(layout[1] + 2 * layout[2]));
  };
  LayoutMemory memory(100);
  const std::vector<massiv> layouts = {LayoutOf(4, {1}), LayoutOf(4, {2}), LayoutOf(4, {1, 2}),
                                       LayoutOf(4, {3})};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < layouts.size(); ++i) {
        const massiv& layout = layouts[(i + static_cast<std::size_t>(t)) % layouts.size()];
        if (memory.Value(layout, evaluate).score.r != layout[1] + 2.0 * layout[2]) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(memory.evaluations(), 4u);
  EXPECT_EQ(memory.fromMemory(), 28u);
}

TEST(LayoutMemory, AFailedEvaluationReleasesItsWaitersAndIsRaised) {
  std::atomic<bool> started{false};
  auto failing = [&](const massiv&) -> LayoutScore {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    throw std::runtime_error("out of memory");
  };
  LayoutMemory memory(100);
  double waited = -1;
  std::thread waiter([&] {
    while (!started) std::this_thread::yield();
    // Waits for the failing evaluation, then evaluates the layout itself.
    waited = memory.Value(LayoutOf(4, {1}), [](const massiv&) { return ScoreOfReliability(0.5); })
                 .score.r;
  });
  EXPECT_THROW(memory.Value(LayoutOf(4, {1}), failing), std::runtime_error);
  waiter.join();
  EXPECT_EQ(waited, 0.5);
  EXPECT_EQ(memory.Value(LayoutOf(4, {1}), failing).score.r, 0.5)
      << "no value of the failure is kept";
}

// An evaluation that gives no score (the engine refused the layout, or a stop cut it short) is
// handed back as it came and not remembered: the next request evaluates the layout again.
TEST(LayoutMemory, ARefusalOrAStopIsHandedBackAndNotKept) {
  LayoutMemory memory(100);
  const massiv layout = LayoutOf(4, {1});
  for (const ScoreResult& none : {ScoreResult::Refusal("too wide"), ScoreResult::Stop()}) {
    const ScoreResult got = memory.Value(layout, [&](const massiv&) { return none; });
    EXPECT_EQ(got.refusal, none.refusal);
    EXPECT_EQ(got.stopped, none.stopped);
  }
  const auto accepted = [](const massiv&) { return ScoreResult(ScoreOfReliability(0.5)); };
  EXPECT_TRUE(memory.Value(layout, accepted).ok());
  EXPECT_TRUE(memory.Value(layout, accepted).ok());
  EXPECT_EQ(memory.evaluations(), 3u);
  EXPECT_EQ(memory.fromMemory(), 1u);
}

// Requests scored by other processes and replayed with Record, in any order, leave the counts
// and the contents that Value gives one process; Peek answers without counting.
TEST(LayoutMemory, RecordedRequestsCountAsValueCountsThem) {
  const std::vector<massiv> requests = {LayoutOf(6, {1, 4}), LayoutOf(6, {2, 4}),
                                        LayoutOf(6, {4, 1}), LayoutOf(6, {3, 5}),
                                        LayoutOf(6, {2, 4}), LayoutOf(6, {1, 4})};
  for (std::size_t capacity : {std::size_t{0}, std::size_t{100}}) {
    CountingEvaluation evaluation;
    auto evaluate = [&](const massiv& l) { return ScoreOfReliability(evaluation(l)); };
    LayoutMemory alone(capacity);
    for (const massiv& l : requests) alone.Value(l, evaluate);

    LayoutMemory replayed(capacity);
    std::vector<massiv> shuffled(requests.rbegin(), requests.rend());
    for (const massiv& l : shuffled)
      replayed.Record(l, ScoreResult(ScoreOfReliability(evaluation(l))).evaluation);
    EXPECT_EQ(replayed.evaluations(), alone.evaluations()) << capacity;
    EXPECT_EQ(replayed.fromMemory(), alone.fromMemory()) << capacity;
    EXPECT_EQ(replayed.size(), alone.size()) << capacity;

    Evaluation found;
    EXPECT_EQ(replayed.Peek(LayoutOf(6, {4, 1}), &found), capacity > 0);
    if (capacity > 0) {
      EXPECT_EQ(found.value, 0.05);
    }
    EXPECT_FALSE(replayed.Peek(LayoutOf(6, {5, 6}), &found));
    EXPECT_EQ(replayed.fromMemory(), alone.fromMemory()) << "Peek counted";
  }
}

}  // namespace
}  // namespace termplace
