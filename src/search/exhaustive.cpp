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

/// The layouts a run enumerates: the fixed terminals with `k` of the `m` free sites, ranked as
/// the k-subsets of the sites' positions 1..m in lexicographic order. Without rules the sites
/// are every vertex, nothing is fixed, and a rank is that of the layout itself (LayoutOfRank).
/// Since the sites are in increasing order, rank order is the lexicographic order of the free
/// terminals.
class LayoutSpace {
 public:
  LayoutSpace(const LayoutRules& rules, std::size_t n, std::size_t terms)
      : n_(n), sites_(FreeSites(rules, n)), fixed_(FixedSites(rules)) {
    while (!fixed_.empty() && fixed_.back() > n) fixed_.pop_back();
    k_ = terms >= fixed_.size() ? terms - fixed_.size() : 0;
  }
  std::size_t n() const { return n_; }
  std::size_t m() const { return sites_.size(); }
  std::size_t k() const { return k_; }
  const massiv& fixed() const { return fixed_; }
  /// The vertex at site position p (1..m).
  std::uint16_t Vertex(std::size_t p) const { return sites_[p - 1]; }
  /// The layout of the fixed terminals and the sites at positions `pick`.
  massiv Layout(const std::vector<std::size_t>& pick) const {
    massiv layout(n_ + 1, 0);
    for (const std::uint16_t v : fixed_) layout[v] = 1;
    for (const std::size_t p : pick) layout[Vertex(p)] = 1;
    return layout;
  }
  /// The layout of rank `rank`.
  massiv Layout(std::uint64_t rank) const { return Layout(Unrank(rank, m(), k_)); }
  /// The rank of a layout that follows the rules (its free terminals on sites).
  std::uint64_t Rank(const massiv& layout) const {
    std::uint64_t rank = 0;
    std::size_t placed = 0;
    for (std::size_t p = 1; p <= m() && placed < k_; ++p) {
      if (layout[Vertex(p)] == 1) {
        ++placed;
      } else {
        rank += LayoutCountCapped(m() - p, k_ - placed - 1, kMaxExhaustiveLayouts);
      }
    }
    return rank;
  }

 private:
  std::size_t n_;
  massiv sites_;
  massiv fixed_;
  std::size_t k_ = 0;
};

/// Moves `pick` (site positions; the layout mirrors them) to the next subset in lexicographic
/// order; false after the last one.
bool NextLayout(std::vector<std::size_t>& pick, massiv& layout, const LayoutSpace& space) {
  const std::size_t terms = pick.size();
  const std::size_t m = space.m();
  std::size_t i = terms;
  while (i > 0 && pick[i - 1] == m - terms + i) --i;
  if (i == 0) return false;
  --i;
  for (std::size_t j = i; j < terms; ++j) layout[space.Vertex(pick[j])] = 0;
  ++pick[i];
  for (std::size_t j = i + 1; j < terms; ++j) pick[j] = pick[j - 1] + 1;
  for (std::size_t j = i; j < terms; ++j) layout[space.Vertex(pick[j])] = 1;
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
  const bool stopped = into->stopped || other.stopped;
  if (other.found && (!into->found || MoreReliable(other.score, into->score) ||
                      (!MoreReliable(into->score, other.score) && other.rank < into->rank))) {
    *into = other;
  }
  into->layouts = layouts;
  into->pruned = pruned;
  into->estimated = estimated;
  into->stopped = stopped;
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
                          RankedBest* best, std::string* err, StopFlag cancel,
                          const LayoutRules& rules) {
  *best = RankedBest{};
  const LayoutSpace space(rules, VertexCountOf(evaluator.graph().KAO), terms);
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
      std::vector<std::size_t> pick = Unrank(first, space.m(), space.k());
      massiv layout = space.Layout(pick);
      for (std::uint64_t i = 0; i < count && !StopRaised(cancel); ++i) {
        Evaluation e;
        std::string reason;
        if (!evaluator.Evaluate(layout, &e, &reason, cancel)) {
          if (e.stopped) break;  // a stop: this layout is not counted as evaluated
          std::lock_guard<std::mutex> lock(mutex);
          if (!failed.exchange(true)) error = reason;
          break;
        }
        const RankedBest one{true, LayoutScore{e.value, e.unreliability}, first + i, 1, 0, false,
                             e};
        FoldBest(&mine, one);
        // Told layout by layout: a range of slow layouts can take minutes.
        if (evaluated) evaluated(1);
        if (i + 1 < count) NextLayout(pick, layout, space);
      }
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
                      std::string* err, const std::atomic<bool>* cancel, ExhaustiveSpread* spread,
                      const LayoutRules& rules) {
  *result = ExhaustiveResult{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  if (terms == 0 || terms > n || total == 0) return true;
  const LayoutSpace space(rules, n, terms);

  RankedBest best;
  if (spread != nullptr) {
    bool ok = true;
    std::string reason;
    spread->Deal(total, static_cast<std::uint64_t>(WorkerCount(threads)), {}, progress,
                 [&](LayoutDealer& dealer) {
                   ok = EvaluateDealtLayouts(evaluator, terms, threads, dealer, {}, &best, &reason,
                                             cancel, rules);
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
            &best, err, cancel, rules)) {
      return false;
    }
  }
  // A stopped run's best is the best of the layouts it evaluated (none: no best).
  result->layouts = best.layouts;
  result->stopped = result->layouts < total;
  if (!best.found) return true;
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = space.Layout(best.rank);
  result->bestEvaluation = best.evaluation;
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
                            std::string* err, StopFlag cancel, ExhaustiveSpread* spread,
                            const LayoutRules& rules) {
  *result = ExhaustiveResult{};
  const kGraph& graph = evaluator.graph();
  const std::size_t n = VertexCountOf(graph.KAO);
  if (terms == 0 || terms > n || total == 0) return true;
  const LayoutSpace space(rules, n, terms);
  // Every terminal fixed: the one layout is the answer, with nothing to bound (every process
  // evaluates it alike).
  if (space.k() == 0) {
    Evaluation e;
    const massiv only = space.Layout(std::uint64_t{0});
    if (!evaluator.Evaluate(only, &e, err, cancel)) {
      if (!e.stopped) return false;
      result->stopped = true;
      return true;
    }
    result->layouts = 1;
    result->certified = !e.estimated;
    result->best = e.value;
    result->bestUnrel = e.unreliability;
    result->bestLayout = only;
    if (progress) progress(total, total);
    return true;
  }
  const FailureBounds bounds(graph, evaluator.numb());
  tbb::enumerable_thread_specific<BoundScratchPtr> scratches([&] { return bounds.MakeScratch(); });
  auto boundOf = [&](std::span<const std::uint16_t> pick, double enough = 1) {
    return bounds.Bound(pick, *scratches.local(), false, enough).q;
  };
  const int workers = WorkerCount(threads);
  tbb::task_arena arena(workers);
  // Under a spread every process must settle steps 1 and 2 alike (the kept list is dealt out by
  // index): a stop is looked at from step 3 on, where it is folded like a best.
  const StopFlag early = spread == nullptr ? cancel : nullptr;

  // 1. The first incumbent: the search's layout and the grown layouts of lowest bound.
  std::vector<Kept> starts;
  {
    std::vector<massiv> grown;
    for (std::size_t p = 1; p <= space.m(); ++p) {
      const std::uint16_t a = space.Vertex(p);
      grown.push_back(CompactLayout(graph.KAO, graph.FO, a, terms, rules));
      grown.push_back(SpreadLayout(graph.KAO, graph.FO, a, terms, rules));
    }
    std::vector<Kept> scored(grown.size());
    arena.execute([&] {
      tbb::parallel_for(std::size_t{0}, grown.size(), [&](std::size_t i) {
        scored[i] = {boundOf(TerminalsOf(grown[i])), space.Rank(grown[i])};
      });
    });
    std::sort(scored.begin(), scored.end());
    const bool startValid = start.size() == n + 1 && TerminalsOf(start).size() == terms &&
                            LayoutFollowsRules(rules, start);
    if (startValid) starts.push_back({0, space.Rank(start)});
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
  auto evaluate = [&](std::uint64_t rank, RankedBest* into, StopFlag stop) {
    Evaluation e;
    std::string reason;
    if (!evaluator.Evaluate(space.Layout(rank), &e, &reason, stop)) {
      if (e.stopped) {
        cut = true;
        return false;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!failed.exchange(true)) error = reason;
      return false;
    }
    const RankedBest one{true, LayoutScore{e.value, e.unreliability}, rank, 1, 0, e.estimated, e};
    FoldBest(into, one);
    return true;
  };
  std::vector<RankedBest> startBests(starts.size());
  arena.execute([&] {
    tbb::parallel_for(std::size_t{0}, starts.size(),
                      [&](std::size_t i) { evaluate(starts[i].rank, &startBests[i], early); });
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
  if (StopRaised(early)) cut = true;
  if (!cut.load()) {
    tbb::enumerable_thread_specific<std::vector<Kept>> keptParts;
    // Groups by the first k - 1 free terminals (site positions); the fixed terminals are in
    // every layout, and so in every bound's terminal list.
    const std::size_t head = space.k() - 1;
    const std::size_t m = space.m();
    const std::uint64_t groups = head == 0 ? 1 : LayoutCountCapped(m, head, kMaxExhaustiveLayouts);
    // The layouts P + {c} of group g (P its first k - 1 free terminals, c after them): kept ones
    // into *mine; returns how many it ruled out.
    auto settleGroup = [&](std::uint64_t g, std::vector<Kept>* mine) -> std::uint64_t {
      const std::vector<std::size_t> positions = Unrank(g, m, head);
      const std::size_t last = positions.empty() ? 0 : positions.back();
      if (last == m) return 0;
      std::vector<std::uint16_t> pick = space.fixed();
      for (const std::size_t p : positions) pick.push_back(space.Vertex(p));
      std::sort(pick.begin(), pick.end());
      FailureBound group;
      if (!pick.empty()) group = bounds.Bound(pick, *scratches.local(), /*single=*/true, enough);
      const bool groupOut = !pick.empty() && RuledOut(group.q, incumbent);
      // P + {last + 1} and the layouts after it differ in their last free terminal only.
      std::vector<std::size_t> firstPick = positions;
      firstPick.push_back(last + 1);
      const std::uint64_t base = space.Rank(space.Layout(firstPick));
      std::uint64_t ruledOut = 0;
      std::vector<std::uint16_t> whole;
      for (std::size_t c = last + 1; c <= m; ++c) {
        const std::uint16_t vertex = space.Vertex(c);
        if (groupOut && !std::binary_search(group.rests.begin(), group.rests.end(), vertex)) {
          ++ruledOut;
          continue;
        }
        const std::uint64_t rank = base + (c - last - 1);
        if (std::binary_search(startRanks.begin(), startRanks.end(), rank)) continue;
        whole = pick;
        whole.insert(std::upper_bound(whole.begin(), whole.end(), vertex), vertex);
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
                            if (StopRaised(early)) {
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
          if (!evaluate(kept[i].rank, &one, cancel)) break;
          if (!one.estimated) exact = std::min(exact, one.score.q);
          FoldBest(&mine, one);
        }
        const std::uint64_t now = done.fetch_add(count) + count;
        // Under a spread, process 0's dealer loop reports instead, from its own thread.
        if (progress && spread == nullptr && std::this_thread::get_id() == caller) {
          progress(settledBefore + now, total);
        }
      }
      mine.stopped = cut.load();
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
  // Under a spread a stop on any process is folded into best.
  result->stopped = cut.load() || best.stopped;
  result->pruned = result->stopped ? best.pruned : total - best.layouts;
  result->certified = !result->stopped && !best.estimated;
  if (!best.found) return true;
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = space.Layout(best.rank);
  result->bestEvaluation = best.evaluation;
  if (progress && !result->stopped) progress(total, total);
  return true;
}

bool CertifyLayout(const LayoutEvaluator& evaluator, const massiv& layout, const Evaluation* known,
                   std::uint16_t terms, int threads, LayoutCertificate* certificate,
                   std::string* err, StopFlag cancel, ExhaustiveSpread* spread,
                   const ExhaustiveProgress& progress, const LayoutRules& rules) {
  *certificate = LayoutCertificate{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  const std::uint64_t total = AllowedLayoutCount(rules, n, terms, kMaxExhaustiveLayouts);
  if (total > kMaxExhaustiveLayouts) {
    if (err) *err = "more than " + std::to_string(kMaxExhaustiveLayouts) + " layouts";
    return false;
  }
  ExhaustiveResult& optimum = certificate->optimum;
  Evaluation mine;
  if (known == nullptr) {
    // Under a spread every process evaluates it alike, without a stop (see the pruned run).
    if (!evaluator.Evaluate(layout, &mine, err, spread == nullptr ? cancel : nullptr)) {
      if (!mine.stopped) return false;
      optimum.stopped = true;  // stopped before the run began: nothing is known
      return true;
    }
    known = &mine;
  }
  if (!PrunedExhaustiveSearch(evaluator, terms, total, threads, layout, progress, &optimum, err,
                              cancel, spread, rules)) {
    return false;
  }
  if (optimum.bestLayout.empty()) return true;
  const LayoutScore found{optimum.best, optimum.bestUnrel};
  const LayoutScore given{known->value, known->unreliability};
  const bool exact = !known->estimated && !optimum.bestEvaluation.estimated;
  certificate->optimal =
      optimum.certified && (optimum.bestLayout == layout || !MoreReliable(found, given));
  certificate->beaten = exact && MoreReliable(found, given);
  return true;
}

}  // namespace termplace
