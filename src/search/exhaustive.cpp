#include "search/exhaustive.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace termplace {
namespace {

/// Blocks the layouts are split into at most: enough for the threads to share slow and fast
/// layouts evenly, few enough that finding each block's first layout costs nothing.
constexpr std::uint64_t kMaxBlocks = 4096;

/// The best of one block: its score and the rank of the first layout reaching it.
struct BlockBest {
  LayoutScore score{-1, 2};  // below every real score
  std::uint64_t rank = 0;
};

/// Terminals of the layout of lexicographic rank `rank` among the sorted `terms`-subsets of
/// 1..n (rank 0 is 1, 2, ..., terms).
std::vector<std::size_t> Unrank(std::uint64_t rank, std::size_t n, std::size_t terms) {
  std::vector<std::size_t> pick(terms);
  std::size_t v = 1;
  for (std::size_t i = 0; i < terms; ++i, ++v) {
    // Layouts that take v as their i-th terminal: choose the remaining ones above v.
    while (true) {
      const std::uint64_t with = LayoutCountCapped(n - v, terms - i - 1, kMaxExhaustiveLayouts);
      if (rank < with) break;
      rank -= with;
      ++v;
    }
    pick[i] = v;
  }
  return pick;
}

/// Moves `pick` (and the layout mirroring it) to the next subset in lexicographic order;
/// false after the last one.
bool NextLayout(std::vector<std::size_t>& pick, massiv& layout, std::size_t n) {
  const std::size_t terms = pick.size();
  std::size_t i = terms;
  while (i > 0 && pick[i - 1] == n - terms + i) --i;
  if (i == 0) return false;
  --i;
  for (std::size_t j = i; j < terms; ++j) layout[pick[j]] = 0;
  ++pick[i];
  for (std::size_t j = i + 1; j < terms; ++j) pick[j] = pick[j - 1] + 1;
  for (std::size_t j = i; j < terms; ++j) layout[pick[j]] = 1;
  return true;
}

}  // namespace

std::uint64_t LayoutCountCapped(std::uint64_t n, std::uint64_t k, std::uint64_t cap) {
  if (k > n) return 0;
  k = std::min(k, n - k);
  // C(n, i) grows with i up to n / 2, so once a partial value passes cap the result does too.
  // Each step multiplies a value <= cap by at most n: no overflow for the caps and n we use.
  std::uint64_t c = 1;
  for (std::uint64_t i = 0; i < k; ++i) {
    c = c * (n - i) / (i + 1);
    if (c > cap) return cap + 1;
  }
  return c;
}

bool ExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms, std::uint64_t total,
                      int threads, const ExhaustiveProgress& progress, ExhaustiveResult* result,
                      std::string* err, const std::atomic<bool>* cancel) {
  *result = ExhaustiveResult{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  if (terms == 0 || terms > n || total == 0) return true;

  const std::uint64_t blockSize = (total + kMaxBlocks - 1) / kMaxBlocks;
  const std::uint64_t blocks = (total + blockSize - 1) / blockSize;
  std::vector<BlockBest> bests(blocks);
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> evaluated{0};
  auto stopAsked = [cancel] {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
  };
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::string error;
  const std::thread::id caller = std::this_thread::get_id();

  // Each block walks its layouts in rank order and keeps only a strictly better one, so its
  // best is the lowest-ranked of its ties; blocks are combined in rank order below.
  auto runBlock = [&](std::uint64_t block) {
    const std::uint64_t first = block * blockSize;
    const std::uint64_t count = std::min(blockSize, total - first);
    std::vector<std::size_t> pick = Unrank(first, n, terms);
    massiv layout(n + 1, 0);
    for (std::size_t v : pick) layout[v] = 1;
    BlockBest best;
    std::uint64_t i = 0;
    for (; i < count && !failed.load(std::memory_order_relaxed) && !stopAsked(); ++i) {
      Evaluation evaluation;
      std::string reason;
      if (!evaluator.Evaluate(layout, &evaluation, &reason, cancel)) {
        if (evaluation.stopped) break;  // a stop: this layout is not counted as evaluated
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!failed.exchange(true)) error = reason;
        break;
      }
      const LayoutScore score{evaluation.value, evaluation.unreliability};
      if (MoreReliable(score, best.score)) best = {score, first + i};
      if (i + 1 < count) NextLayout(pick, layout, n);
    }
    bests[block] = best;
    evaluated.fetch_add(i);
    const std::uint64_t now = done.fetch_add(count) + count;
    if (progress && std::this_thread::get_id() == caller && now < total) progress(now, total);
  };

  tbb::task_arena arena(threads > 0 ? threads : tbb::info::default_concurrency());
  arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, blocks, 1),
        [&](const tbb::blocked_range<std::uint64_t>& range) {
          for (std::uint64_t b = range.begin(); b != range.end(); ++b) runBlock(b);
        },
        tbb::simple_partitioner());
  });
  if (failed.load()) {
    if (err) *err = error.empty() ? "the reliability engine refused a layout" : error;
    return false;
  }

  // A stopped run's best is the best of the layouts it evaluated (none: no best).
  BlockBest overall;
  for (const BlockBest& b : bests) {
    if (MoreReliable(b.score, overall.score)) overall = b;
  }
  result->layouts = evaluated.load();
  result->stopped = result->layouts < total;
  if (overall.score.r < 0) return true;
  result->best = overall.score.r;
  result->bestUnrel = overall.score.q;
  result->bestLayout.assign(n + 1, 0);
  for (std::size_t v : Unrank(overall.rank, n, terms)) result->bestLayout[v] = 1;
  if (progress && !result->stopped) progress(total, total);
  return true;
}

}  // namespace termplace
