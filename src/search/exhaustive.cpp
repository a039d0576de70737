#include "search/exhaustive.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "search/usable_cores.h"

namespace termplace {
namespace {

/// Blocks the layouts are split into at most by one process: enough for the threads to share
/// slow and fast layouts evenly, few enough that finding each block's first layout costs
/// nothing.
constexpr std::uint64_t kMaxBlocks = 4096;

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

/// Deals the ranks 0..total-1 of one process in blocks of a fixed size.
class BlockDealer : public LayoutDealer {
 public:
  BlockDealer(std::uint64_t total, std::uint64_t blockSize) : total_(total), size_(blockSize) {}
  bool Next(std::uint64_t* first, std::uint64_t* count) override {
    const std::uint64_t start = next_.fetch_add(size_);
    if (start >= total_) return false;
    *first = start;
    *count = std::min(size_, total_ - start);
    return true;
  }

 private:
  const std::uint64_t total_;
  const std::uint64_t size_;
  std::atomic<std::uint64_t> next_{0};
};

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

void FoldBest(RankedBest* into, const RankedBest& other) {
  const std::uint64_t layouts = into->layouts + other.layouts;
  if (other.found && (!into->found || MoreReliable(other.score, into->score) ||
                      (!MoreReliable(into->score, other.score) && other.rank < into->rank))) {
    *into = other;
  }
  into->layouts = layouts;
}

std::uint64_t GuidedRangeSize(std::uint64_t left, std::uint64_t workers) {
  const std::uint64_t size = left / (4 * std::max<std::uint64_t>(workers, 1));
  return std::clamp<std::uint64_t>(size, std::min<std::uint64_t>(left, 1), left);
}

massiv LayoutOfRank(std::uint64_t rank, std::size_t n, std::uint16_t terms) {
  massiv layout(n + 1, 0);
  for (std::size_t v : Unrank(rank, n, terms)) layout[v] = 1;
  return layout;
}

bool EvaluateDealtLayouts(const LayoutEvaluator& evaluator, std::uint16_t terms, int threads,
                          LayoutDealer& dealer, const std::function<void(std::uint64_t)>& evaluated,
                          RankedBest* best, std::string* err, StopFlag cancel) {
  *best = RankedBest{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  std::atomic<bool> failed{false};
  std::mutex mutex;  // guards error and *best
  std::string error;

  // Each thread keeps the best of what it is dealt by FoldBest's rule, whatever order its ranges
  // come in, so the threads' and processes' bests fold into the same one.
  auto work = [&] {
    RankedBest mine;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    while (!failed.load(std::memory_order_relaxed) && !StopRaised(cancel) &&
           dealer.Next(&first, &count)) {
      std::vector<std::size_t> pick = Unrank(first, n, terms);
      massiv layout(n + 1, 0);
      for (std::size_t v : pick) layout[v] = 1;
      for (std::uint64_t i = 0; i < count && !StopRaised(cancel); ++i) {
        Evaluation e;
        std::string reason;
        if (!evaluator.Evaluate(layout, &e, &reason, cancel)) {
          if (e.stopped) break;  // a stop: this layout is not counted as evaluated
          std::lock_guard<std::mutex> lock(mutex);
          if (!failed.exchange(true)) error = reason;
          break;
        }
        FoldBest(&mine, {true, LayoutScore{e.value, e.unreliability}, first + i, 1});
        // Told layout by layout: a range of slow layouts can take minutes.
        if (evaluated) evaluated(1);
        if (i + 1 < count) NextLayout(pick, layout, n);
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    FoldBest(best, mine);
  };

  const int workers = threads > 0 ? threads : UsableCores();
  if (workers == 1) {
    work();
  } else {
    tbb::task_arena arena(workers);
    arena.execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<int>(0, workers, 1),
          [&](const tbb::blocked_range<int>& range) {
            for (int t = range.begin(); t != range.end(); ++t) work();
          },
          tbb::simple_partitioner());
    });
  }
  if (failed.load()) {
    if (err) *err = error.empty() ? "the reliability engine refused a layout" : error;
    return false;
  }
  return true;
}

bool ExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms, std::uint64_t total,
                      int threads, const ExhaustiveProgress& progress, ExhaustiveResult* result,
                      std::string* err, const std::atomic<bool>* cancel) {
  *result = ExhaustiveResult{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  if (terms == 0 || terms > n || total == 0) return true;

  BlockDealer dealer(total, (total + kMaxBlocks - 1) / kMaxBlocks);
  std::atomic<std::uint64_t> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  RankedBest best;
  if (!EvaluateDealtLayouts(
          evaluator, terms, threads, dealer,
          [&](std::uint64_t count) {
            const std::uint64_t now = done.fetch_add(count) + count;
            if (progress && std::this_thread::get_id() == caller && now < total) {
              progress(now, total);
            }
          },
          &best, err, cancel)) {
    return false;
  }
  // A stopped run's best is the best of the layouts it evaluated (none: no best).
  result->layouts = best.layouts;
  result->stopped = result->layouts < total;
  if (!best.found) return true;
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = LayoutOfRank(best.rank, n, terms);
  if (progress && !result->stopped) progress(total, total);
  return true;
}

}  // namespace termplace
