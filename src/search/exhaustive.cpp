#include "search/exhaustive.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "reliability/bounds/failure_bounds.h"
#include "search/local_search.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/info.h>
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

int WorkerCount(int threads) { return threads > 0 ? threads : UsableCores(); }

/// Runs `work` once on each of `threads` threads (0: every core) and waits for all.
void RunOnThreads(int threads, const std::function<void()>& work) {
  const int workers = WorkerCount(threads);
  if (workers == 1) {
    work();
    return;
  }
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

/// True when a bound rules a layout out against the incumbent's exact 1 - R.
bool RuledOut(double bound, double incumbent) { return bound > incumbent * (1.0 + kPruneMargin); }

/// A layout kept for evaluation: its bound and rank.
struct Kept {
  double bound;
  std::uint64_t rank;
  bool operator<(const Kept& other) const {
    return bound < other.bound || (bound == other.bound && rank < other.rank);
  }
};

/// The sorted terminals of `layout`.
std::vector<std::uint16_t> TerminalsOf(const massiv& layout) {
  std::vector<std::uint16_t> terms;
  for (std::size_t v = 1; v < layout.size(); ++v) {
    if (layout[v] == 1) terms.push_back(static_cast<std::uint16_t>(v));
  }
  return terms;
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

void FoldBest(RankedBest* into, const RankedBest& other) {
  const std::uint64_t layouts = into->layouts + other.layouts;
  const std::uint64_t pruned = into->pruned + other.pruned;
  const bool estimated = into->estimated || other.estimated;
  if (other.found && (!into->found || MoreReliable(other.score, into->score) ||
                      (!MoreReliable(into->score, other.score) && other.rank < into->rank))) {
    *into = other;
  }
  into->layouts = layouts;
  into->pruned = pruned;
  into->estimated = estimated;
}

GuidedDealer::GuidedDealer(std::uint64_t count, std::uint64_t workers, DealRule rule)
    : count_(count), workers_(workers), rule_(std::move(rule)) {}

bool GuidedDealer::Next(std::uint64_t* first, std::uint64_t* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || next_ >= count_) return false;
  if (rule_ && !rule_(next_, incumbent_)) {
    stopped_ = true;
    return false;
  }
  *first = next_;
  *count = GuidedRangeSize(count_ - next_, workers_);
  next_ += *count;
  ++ranges_;
  return true;
}

double GuidedDealer::ShareIncumbent(double q) {
  std::lock_guard<std::mutex> lock(mutex_);
  incumbent_ = std::min(incumbent_, q);
  return incumbent_;
}

void GuidedDealer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
}

std::uint64_t GuidedDealer::dealt() {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_;
}

std::uint64_t GuidedDealer::ranges() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ranges_;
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
        if (i + 1 < count) NextLayout(pick, layout, n);
      }
      if (evaluated) evaluated(count);
    }
    std::lock_guard<std::mutex> lock(mutex);
    FoldBest(best, mine);
  };

  RunOnThreads(threads, work);
  if (failed.load()) {
    if (err) *err = error.empty() ? "the reliability engine refused a layout" : error;
    return false;
  }
  return true;
}

bool ExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms, std::uint64_t total,
                      int threads, const ExhaustiveProgress& progress, ExhaustiveResult* result,
                      std::string* err, const std::atomic<bool>* cancel, ExhaustiveSpread* spread) {
  *result = ExhaustiveResult{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  if (terms == 0 || terms > n || total == 0) return true;

  RankedBest best;
  if (spread != nullptr) {
    bool ok = true;
    std::string reason;
    spread->Deal(total, static_cast<std::uint64_t>(WorkerCount(threads)), {}, progress,
                 [&](LayoutDealer& dealer) {
                   ok = EvaluateDealtLayouts(evaluator, terms, threads, dealer, {}, &best, &reason,
                                             cancel);
                 });
    if (!spread->Fold(&best, ok, &reason)) {
      if (err) *err = reason.empty() ? "the reliability engine refused a layout" : reason;
      return false;
    }
  } else {
    BlockDealer dealer(total, (total + kMaxBlocks - 1) / kMaxBlocks);
    std::atomic<std::uint64_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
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
  }
  // A stopped run's best is the best of the layouts it evaluated (none: no best).
  result->layouts = best.layouts;
  result->stopped = result->layouts < total;
  if (!best.found) return true;
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = LayoutOfRank(best.rank, n, terms);
  if (progress && !result->stopped && spread == nullptr) progress(total, total);
  return true;
}

std::uint64_t RankOfLayout(const massiv& layout, std::uint16_t terms) {
  const std::size_t n = layout.empty() ? 0 : layout.size() - 1;
  std::uint64_t rank = 0;
  std::size_t placed = 0;
  for (std::size_t v = 1; v <= n && placed < terms; ++v) {
    if (layout[v] == 1) {
      ++placed;
    } else {
      // Every layout that takes v here, with the rest above v, comes first.
      rank += LayoutCountCapped(n - v, terms - placed - 1, kMaxExhaustiveLayouts);
    }
  }
  return rank;
}

bool PrunedExhaustiveSearch(const LayoutEvaluator& evaluator, std::uint16_t terms,
                            std::uint64_t total, int threads, const massiv& start,
                            const ExhaustiveProgress& progress, ExhaustiveResult* result,
                            std::string* err, StopFlag cancel, ExhaustiveSpread* spread) {
  *result = ExhaustiveResult{};
  const kGraph& graph = evaluator.graph();
  const std::size_t n = VertexCountOf(graph.KAO);
  if (terms == 0 || terms > n || total == 0) return true;
  const FailureBounds bounds(graph, evaluator.numb());
  tbb::enumerable_thread_specific<BoundScratchPtr> scratches([&] { return bounds.MakeScratch(); });
  auto boundOf = [&](std::span<const std::uint16_t> pick, double enough = 1) {
    return bounds.Bound(pick, *scratches.local(), false, enough).q;
  };
  const int workers = WorkerCount(threads);
  tbb::task_arena arena(workers);

  // 1. The first incumbent: the search's layout and the grown layouts of lowest bound.
  std::vector<Kept> starts;
  {
    std::vector<massiv> grown;
    for (std::size_t anchor = 1; anchor <= n; ++anchor) {
      const auto a = static_cast<std::uint16_t>(anchor);
      grown.push_back(CompactLayout(graph.KAO, graph.FO, a, terms));
      grown.push_back(SpreadLayout(graph.KAO, graph.FO, a, terms));
    }
    std::vector<Kept> scored(grown.size());
    arena.execute([&] {
      tbb::parallel_for(std::size_t{0}, grown.size(), [&](std::size_t i) {
        scored[i] = {boundOf(TerminalsOf(grown[i])), RankOfLayout(grown[i], terms)};
      });
    });
    std::sort(scored.begin(), scored.end());
    const bool startValid = start.size() == n + 1 && TerminalsOf(start).size() == terms;
    if (startValid) starts.push_back({0, RankOfLayout(start, terms)});
    for (const Kept& k : scored) {
      if (starts.size() >= kIncumbentStarts + (startValid ? 1 : 0)) break;
      if (std::none_of(starts.begin(), starts.end(),
                       [&](const Kept& s) { return s.rank == k.rank; })) {
        starts.push_back(k);
      }
    }
  }
  RankedBest best;
  std::atomic<bool> failed{false};
  std::mutex mutex;  // guards error and best
  std::string error;
  std::atomic<bool> cut{false};  // a stop left some layout neither evaluated nor ruled out
  auto evaluate = [&](std::uint64_t rank, RankedBest* into) {
    Evaluation e;
    std::string reason;
    if (!evaluator.Evaluate(LayoutOfRank(rank, n, terms), &e, &reason, cancel)) {
      if (e.stopped) {
        cut = true;
        return false;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!failed.exchange(true)) error = reason;
      return false;
    }
    FoldBest(into, {true, LayoutScore{e.value, e.unreliability}, rank, 1, 0, e.estimated});
    return true;
  };
  std::vector<RankedBest> startBests(starts.size());
  arena.execute([&] {
    tbb::parallel_for(std::size_t{0}, starts.size(),
                      [&](std::size_t i) { evaluate(starts[i].rank, &startBests[i]); });
  });
  for (const RankedBest& one : startBests) FoldBest(&best, one);
  auto refuse = [&] {
    if (err) *err = error.empty() ? "the reliability engine refused a layout" : error;
    return false;
  };
  if (failed.load()) return refuse();
  double incumbent = 2;  // above any 1 - R: nothing ruled out yet
  if (best.found && !best.estimated) incumbent = best.score.q;
  std::vector<std::uint64_t> startRanks;
  for (const Kept& k : starts) startRanks.push_back(k.rank);
  std::sort(startRanks.begin(), startRanks.end());

  // 2. Groups of layouts sharing their first T - 1 terminals, then single layouts.
  const double enough = incumbent * (1.0 + kPruneMargin);  // a bound above this rules out
  std::vector<Kept> kept;
  std::atomic<std::uint64_t> pruned{0};
  if (StopRaised(cancel)) cut = true;
  if (!cut.load()) {
    tbb::enumerable_thread_specific<std::vector<Kept>> keptParts;
    const std::uint16_t head = static_cast<std::uint16_t>(terms - 1);
    const std::uint64_t groups = head == 0 ? 1 : LayoutCountCapped(n, head, kMaxExhaustiveLayouts);
    // The layouts P + {c} of group g (P its first T - 1 terminals, c after them): kept ones
    // into *mine; returns how many it ruled out.
    auto settleGroup = [&](std::uint64_t g, std::vector<Kept>* mine) -> std::uint64_t {
      std::vector<std::uint16_t> pick;
      for (std::size_t v : Unrank(g, n, head)) pick.push_back(static_cast<std::uint16_t>(v));
      const std::size_t last = pick.empty() ? 0 : pick.back();
      if (last == n) return 0;
      FailureBound group;
      if (!pick.empty()) group = bounds.Bound(pick, *scratches.local(), /*single=*/true, enough);
      const bool groupOut = !pick.empty() && RuledOut(group.q, incumbent);
      // P + {last + 1} and the layouts after it differ in their last terminal only.
      std::vector<std::uint16_t> whole = pick;
      whole.push_back(0);
      massiv first(n + 1, 0);
      for (std::uint16_t v : pick) first[v] = 1;
      first[last + 1] = 1;
      const std::uint64_t base = RankOfLayout(first, terms);
      std::uint64_t ruledOut = 0;
      for (std::size_t c = last + 1; c <= n; ++c) {
        if (groupOut && !std::binary_search(group.rests.begin(), group.rests.end(), c)) {
          ++ruledOut;
          continue;
        }
        whole.back() = static_cast<std::uint16_t>(c);
        const std::uint64_t rank = base + (c - last - 1);
        if (std::binary_search(startRanks.begin(), startRanks.end(), rank)) continue;
        const double q = boundOf(whole, enough);
        if (RuledOut(q, incumbent)) {
          ++ruledOut;
        } else {
          mine->push_back({q, rank});
        }
      }
      return ruledOut;
    };
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, groups, 16),
                        [&](const tbb::blocked_range<std::uint64_t>& range) {
                          std::uint64_t ruledOut = 0;
                          for (std::uint64_t g = range.begin(); g != range.end(); ++g) {
                            if (StopRaised(cancel)) {
                              cut = true;
                              break;
                            }
                            ruledOut += settleGroup(g, &keptParts.local());
                          }
                          pruned += ruledOut;
                        });
    });
    for (auto& part : keptParts) kept.insert(kept.end(), part.begin(), part.end());
    std::sort(kept.begin(), kept.end());
  }
  best.pruned = pruned.load();

  // 3. The kept layouts in the order of their bounds.
  const std::uint64_t settledBefore = best.pruned + best.layouts;
  const double startIncumbent = incumbent;
  auto work = [&](LayoutDealer& dealer) {
    std::atomic<std::uint64_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    RunOnThreads(threads, [&] {
      RankedBest mine;
      double exact = startIncumbent;  // this thread's best exact 1 - R
      std::uint64_t first = 0;
      std::uint64_t count = 0;
      while (!failed.load(std::memory_order_relaxed) && !cut.load() &&
             dealer.Next(&first, &count)) {
        for (std::uint64_t i = first; i < first + count; ++i) {
          if (StopRaised(cancel)) {
            cut = true;
            break;
          }
          const double known = dealer.ShareIncumbent(exact);
          if (RuledOut(kept[i].bound, known)) {
            mine.pruned += first + count - i;  // and every later one
            break;
          }
          RankedBest one;
          if (!evaluate(kept[i].rank, &one)) break;
          if (!one.estimated) exact = std::min(exact, one.score.q);
          FoldBest(&mine, one);
        }
        const std::uint64_t now = done.fetch_add(count) + count;
        // Under a spread, process 0's dealer loop reports instead, from its own thread.
        if (progress && spread == nullptr && std::this_thread::get_id() == caller) {
          progress(settledBefore + now, total);
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      FoldBest(&best, mine);
    });
  };
  auto worth = [&](std::uint64_t first, double known) {
    return !RuledOut(kept[first].bound, std::min(known, startIncumbent));
  };
  const RankedBest before = best;
  if (spread != nullptr) {
    // Every process holds the same kept list: only what was found in step 3 is folded.
    best = RankedBest{};
    ExhaustiveProgress dealt;
    if (progress) {
      dealt = [&](std::uint64_t done, std::uint64_t) { progress(settledBefore + done, total); };
    }
    spread->Deal(kept.size(), static_cast<std::uint64_t>(workers), worth, dealt, work);
    std::string reason = error;
    const bool ok = !failed.load();
    if (!spread->Fold(&best, ok, &reason)) {
      if (err) *err = reason.empty() ? "the reliability engine refused a layout" : reason;
      return false;
    }
    FoldBest(&best, before);
  } else {
    GuidedDealer dealer(kept.size(), static_cast<std::uint64_t>(workers), worth);
    dealer.ShareIncumbent(startIncumbent);
    work(dealer);
    if (failed.load()) return refuse();
  }

  result->layouts = best.layouts;
  result->stopped = cut.load();
  result->pruned = result->stopped ? best.pruned : total - best.layouts;
  result->certified = !result->stopped && !best.estimated;
  if (!best.found) return true;
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = LayoutOfRank(best.rank, n, terms);
  if (progress && !result->stopped) progress(total, total);
  return true;
}

bool CertifyLayout(const LayoutEvaluator& evaluator, const massiv& layout, std::uint16_t terms,
                   int threads, LayoutCertificate* certificate, std::string* err, StopFlag cancel,
                   ExhaustiveSpread* spread) {
  *certificate = LayoutCertificate{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  const std::uint64_t total = LayoutCountCapped(n, terms, kMaxExhaustiveLayouts);
  if (total > kMaxExhaustiveLayouts) {
    if (err) *err = "more than " + std::to_string(kMaxExhaustiveLayouts) + " layouts";
    return false;
  }
  if (!PrunedExhaustiveSearch(evaluator, terms, total, threads, layout, {}, &certificate->optimum,
                              err, cancel, spread)) {
    return false;
  }
  const ExhaustiveResult& optimum = certificate->optimum;
  if (optimum.bestLayout.empty()) return true;
  if (optimum.bestLayout == layout) {
    certificate->optimal = true;
    return true;
  }
  Evaluation e;
  if (!evaluator.Evaluate(layout, &e, err, cancel)) return false;
  certificate->optimal =
      !MoreReliable({optimum.best, optimum.bestUnrel}, {e.value, e.unreliability});
  return true;
}

}  // namespace termplace
