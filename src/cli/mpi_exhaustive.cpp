#include "cli/mpi_exhaustive.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cli/mpi_wire.h"
#include "search/usable_cores.h"

namespace termplace {
namespace {

/// What one process did in a dealt run, for the balance report.
struct DealtWork {
  std::uint64_t ranges = 0;     ///< ranges taken
  double waitSeconds = 0;       ///< time spent asking for them after the first
  double firstWaitSeconds = 0;  ///< time spent asking for the first (process 0 may still start)
  double seconds = 0;           ///< time from the start to its last layout
};

double SecondsBetween(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

/// Asks process 0 for ranges of layouts, one thread at a time. The next range is asked for as
/// soon as one is handed to a thread, so that its answer is there when that range is done: on a
/// busy machine process 0's dealer may wait milliseconds for a core, and the workers do not
/// wait with it.
class RemoteDealer : public LayoutDealer {
 public:
  explicit RemoteDealer(std::mutex& mpi) : mpi_(mpi) {}
  ~RemoteDealer() override { Finish(); }

  bool Next(std::uint64_t* first, std::uint64_t* count) override {
    std::lock_guard<std::mutex> lock(mpi_);
    if (over_) return false;
    const auto asked = std::chrono::steady_clock::now();
    if (!pending_) Ask();
    MPI_Wait(&reply_, MPI_STATUS_IGNORE);
    pending_ = false;
    (asks_++ == 0 ? work_.firstWaitSeconds : work_.waitSeconds) +=
        SecondsBetween(asked, std::chrono::steady_clock::now());
    if (range_[1] == 0) {
      over_ = true;
      return false;
    }
    ++work_.ranges;
    *first = range_[0];
    *count = range_[1];
    Ask();
    return true;
  }

  /// Takes the answer still on its way, if any (a failed run stops asking with one pending).
  void Finish() {
    std::lock_guard<std::mutex> lock(mpi_);
    if (pending_) MPI_Wait(&reply_, MPI_STATUS_IGNORE);
    pending_ = false;
  }

  const DealtWork& work() const { return work_; }

 private:
  void Ask() {
    MPI_Irecv(range_, 2, MPI_UINT64_T, 0, kRangeTag, MPI_COMM_WORLD, &reply_);
    MPI_Send(nullptr, 0, MPI_BYTE, 0, kRequestTag, MPI_COMM_WORLD);
    pending_ = true;
  }

  std::mutex& mpi_;
  MPI_Request reply_ = MPI_REQUEST_NULL;
  std::uint64_t range_[2] = {0, 0};
  bool pending_ = false;
  bool over_ = false;
  std::uint64_t asks_ = 0;
  DealtWork work_;
};

/// The ranks not yet dealt on process 0, shared by its own threads and the other processes.
class DealerState : public LayoutDealer {
 public:
  DealerState(std::uint64_t total, std::uint64_t workers) : total_(total), workers_(workers) {}
  bool Next(std::uint64_t* first, std::uint64_t* count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_ || next_ >= total_) return false;
    *first = next_;
    *count = GuidedRangeSize(total_ - next_, workers_);
    next_ += *count;
    ++ranges_;
    return true;
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  std::uint64_t dealt() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
  }
  std::uint64_t ranges() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
  }

 private:
  std::mutex mutex_;
  const std::uint64_t total_;
  const std::uint64_t workers_;
  std::uint64_t next_ = 0;
  std::uint64_t ranges_ = 0;  // dealt to anyone
  bool stopped_ = false;
};

/// With TERMPLACE_TEAM_REPORT set, process 0 writes to standard error how the layouts of a
/// dealt run were shared: per process its layouts, ranges, seconds and time spent asking.
bool TeamReportAsked() { return std::getenv("TERMPLACE_TEAM_REPORT") != nullptr; }

void PutBest(Bytes& bytes, const RankedBest& best) {
  bytes.Put(best.found);
  bytes.Put(best.score.r);
  bytes.Put(best.score.q);
  bytes.Put(best.rank);
  bytes.Put(best.layouts);
}

RankedBest GetBest(Bytes& bytes) {
  RankedBest best;
  best.found = bytes.Get<bool>();
  best.score.r = bytes.Get<double>();
  best.score.q = bytes.Get<double>();
  best.rank = bytes.Get<std::uint64_t>();
  best.layouts = bytes.Get<std::uint64_t>();
  return best;
}

/// One process's line of the balance report.
std::string WorkLine(int rank, std::uint64_t layouts, const DealtWork& work) {
  // Asks after the first: one per range taken but the first, and the last, answered "none".
  const std::uint64_t asks = work.ranges;
  char text[240];
  std::snprintf(text, sizeof text,
                "team: rank %d layouts %llu ranges %llu seconds %.3f first ask %.1f ms, then "
                "%.1f us an ask\n",
                rank, static_cast<unsigned long long>(layouts),
                static_cast<unsigned long long>(work.ranges), work.seconds,
                1e3 * work.firstWaitSeconds,
                asks > 0 ? 1e6 * work.waitSeconds / static_cast<double>(asks) : 0.0);
  return text;
}

}  // namespace

bool DealtExhaustive(std::mutex& mpi, const LayoutEvaluator& evaluator, std::uint16_t terms,
                     std::uint64_t total, int threads, const ExhaustiveProgress& progress,
                     ExhaustiveResult* result, std::string* err) {
  int rank = 0;
  int size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  *result = ExhaustiveResult{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  if (terms == 0 || terms > n || total == 0) return true;
  const int perProcess = threads > 0 ? threads : UsableCores();

  bool ok = true;
  std::string reason;
  RankedBest best;
  if (rank != 0) {
    const auto start = std::chrono::steady_clock::now();
    RemoteDealer dealer(mpi);
    ok = EvaluateDealtLayouts(evaluator, terms, threads, dealer, {}, &best, &reason);
    dealer.Finish();
    DealtWork work = dealer.work();
    work.seconds = SecondsBetween(start, std::chrono::steady_clock::now());
    Bytes report;
    report.Put(ok);
    report.PutText(reason);
    PutBest(report, best);
    report.Put(work);
    std::lock_guard<std::mutex> lock(mpi);
    SendBytes(report, 0, kDoneTag);
  } else {
    // Process 0 deals from this thread and evaluates on its own threads.
    DealerState dealer(total,
                       static_cast<std::uint64_t>(perProcess) * static_cast<std::uint64_t>(size));
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> localRanges{0};
    bool localOk = true;
    std::string localReason;
    RankedBest localBest;
    double localSeconds = 0;
    /// Process 0's own threads take ranges straight from the dealer.
    class CountingDealer : public LayoutDealer {
     public:
      CountingDealer(DealerState& state, std::atomic<std::uint64_t>& taken)
          : state_(state), taken_(taken) {}
      bool Next(std::uint64_t* first, std::uint64_t* count) override {
        if (!state_.Next(first, count)) return false;
        ++taken_;
        return true;
      }

     private:
      DealerState& state_;
      std::atomic<std::uint64_t>& taken_;
    } own(dealer, localRanges);
    std::thread local([&] {
      localOk = EvaluateDealtLayouts(evaluator, terms, threads, own, {}, &localBest, &localReason);
      if (!localOk) dealer.Stop();
      localSeconds = SecondsBetween(start, std::chrono::steady_clock::now());
    });
    std::vector<std::string> lines(static_cast<std::size_t>(size));
    int failedRank = size;
    int finished = 1;
    auto idle = [&] {
      if (progress) {
        const std::uint64_t dealt = dealer.dealt();
        if (dealt < total) progress(dealt, total);
      }
    };
    while (finished < size) {
      MPI_Status status;
      AwaitMessage(&status, idle);
      if (status.MPI_TAG == kRequestTag) {
        MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, kRequestTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        std::uint64_t range[2] = {0, 0};
        dealer.Next(&range[0], &range[1]);
        MPI_Send(range, 2, MPI_UINT64_T, status.MPI_SOURCE, kRangeTag, MPI_COMM_WORLD);
      } else {
        Bytes report = ReceiveBytes(status);
        const bool theirOk = report.Get<bool>();
        const std::string theirReason = report.GetText();
        const RankedBest theirs = GetBest(report);
        const auto work = report.Get<DealtWork>();
        FoldBest(&best, theirs);
        lines[static_cast<std::size_t>(status.MPI_SOURCE)] =
            WorkLine(status.MPI_SOURCE, theirs.layouts, work);
        if (!theirOk) {
          dealer.Stop();
          if (status.MPI_SOURCE < failedRank) {
            failedRank = status.MPI_SOURCE;
            reason = theirReason;
          }
        }
        ++finished;
      }
    }
    local.join();
    FoldBest(&best, localBest);
    if (TeamReportAsked()) {
      lines[0] = WorkLine(0, localBest.layouts, {localRanges.load(), 0, 0, localSeconds});
      std::string text = "team: " + std::to_string(dealer.ranges()) + " ranges dealt\n";
      for (const std::string& line : lines) text += line;
      std::fputs(text.c_str(), stderr);
    }
    if (!localOk) {
      failedRank = 0;
      reason = localReason;
    }
    ok = failedRank == size;
  }

  // Every process ends with process 0's verdict and result.
  int verdict = ok ? 1 : 0;
  MPI_Bcast(&verdict, 1, MPI_INT, 0, MPI_COMM_WORLD);
  BroadcastText(&reason, 0);
  Bytes shared;
  if (rank == 0) PutBest(shared, best);
  BroadcastBytes(shared);
  best = GetBest(shared);
  if (verdict == 0) {
    if (err != nullptr) *err = reason.empty() ? "the reliability engine refused a layout" : reason;
    return false;
  }
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = LayoutOfRank(best.rank, n, terms);
  result->layouts = total;
  if (progress && rank == 0) progress(total, total);
  return true;
}

}  // namespace termplace
