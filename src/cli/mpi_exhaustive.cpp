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

/// Process 0's answer to an ask: a range (count 0: none left) and the run's best exact 1 - R.
struct RangeAnswer {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  double incumbent = 1;
};

/// Asks process 0 for ranges of layouts, one thread at a time. The next range is asked for as
/// soon as one is handed to a thread, so that its answer is there when that range is done: on a
/// busy machine process 0's dealer may wait milliseconds for a core, and the workers do not
/// wait with it.
class RemoteDealer : public LayoutDealer {
 public:
  explicit RemoteDealer(std::mutex& mpi) : mpi_(mpi) {}
  ~RemoteDealer() override { Finish(); }

  double ShareIncumbent(double q) override {
    std::lock_guard<std::mutex> lock(shared_);
    mine_ = std::min(mine_, q);
    return std::min(mine_, known_);
  }

  bool Next(std::uint64_t* first, std::uint64_t* count) override {
    std::lock_guard<std::mutex> lock(mpi_);
    if (over_) return false;
    const auto asked = std::chrono::steady_clock::now();
    if (!pending_) Ask();
    MPI_Wait(&reply_, MPI_STATUS_IGNORE);
    pending_ = false;
    (asks_++ == 0 ? work_.firstWaitSeconds : work_.waitSeconds) +=
        SecondsBetween(asked, std::chrono::steady_clock::now());
    {
      std::lock_guard<std::mutex> shared(shared_);
      known_ = std::min(known_, answer_.incumbent);
    }
    if (answer_.count == 0) {
      over_ = true;
      return false;
    }
    ++work_.ranges;
    *first = answer_.first;
    *count = answer_.count;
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
    {
      std::lock_guard<std::mutex> lock(shared_);
      offered_ = mine_;
    }
    MPI_Irecv(&answer_, sizeof answer_, MPI_BYTE, 0, kRangeTag, MPI_COMM_WORLD, &reply_);
    MPI_Send(&offered_, sizeof offered_, MPI_BYTE, 0, kRequestTag, MPI_COMM_WORLD);
    pending_ = true;
  }

  std::mutex& mpi_;
  std::mutex shared_;  // guards mine_ and known_
  double mine_ = 1;    // the best exact 1 - R this process's threads have offered
  double known_ = 1;   // the best process 0 has answered with
  double offered_ = 1;
  MPI_Request reply_ = MPI_REQUEST_NULL;
  RangeAnswer answer_;
  bool pending_ = false;
  bool over_ = false;
  std::uint64_t asks_ = 0;
  DealtWork work_;
};

/// With TERMPLACE_TEAM_REPORT set, process 0 writes to standard error how the layouts of a
/// dealt run were shared: per process its ranges, seconds and time spent asking.
bool TeamReportAsked() { return std::getenv("TERMPLACE_TEAM_REPORT") != nullptr; }

void PutBest(Bytes& bytes, const RankedBest& best) {
  bytes.Put(best.found);
  bytes.Put(best.score.r);
  bytes.Put(best.score.q);
  bytes.Put(best.rank);
  bytes.Put(best.layouts);
  bytes.Put(best.pruned);
  bytes.Put(best.estimated);
}

RankedBest GetBest(Bytes& bytes) {
  RankedBest best;
  best.found = bytes.Get<bool>();
  best.score.r = bytes.Get<double>();
  best.score.q = bytes.Get<double>();
  best.rank = bytes.Get<std::uint64_t>();
  best.layouts = bytes.Get<std::uint64_t>();
  best.pruned = bytes.Get<std::uint64_t>();
  best.estimated = bytes.Get<bool>();
  return best;
}

/// One process's line of the balance report.
std::string WorkLine(int rank, const DealtWork& work) {
  // Asks after the first: one per range taken but the first, and the last, answered "none".
  const std::uint64_t asks = work.ranges;
  char text[240];
  std::snprintf(text, sizeof text,
                "team: rank %d ranges %llu seconds %.3f first ask %.1f ms, then %.1f us an ask\n",
                rank, static_cast<unsigned long long>(work.ranges), work.seconds,
                1e3 * work.firstWaitSeconds,
                asks > 0 ? 1e6 * work.waitSeconds / static_cast<double>(asks) : 0.0);
  return text;
}

}  // namespace

void MpiExhaustiveSpread::Deal(std::uint64_t count, std::uint64_t threadsPerProcess,
                               const DealRule& rule, const ExhaustiveProgress& progress,
                               const std::function<void(LayoutDealer&)>& work) {
  int rank = 0;
  int size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  const auto start = std::chrono::steady_clock::now();
  if (rank != 0) {
    RemoteDealer dealer(mpi_);
    work(dealer);
    dealer.Finish();
    DealtWork done = dealer.work();
    done.seconds = SecondsBetween(start, std::chrono::steady_clock::now());
    Bytes report;
    report.Put(done);
    std::lock_guard<std::mutex> lock(mpi_);
    SendBytes(report, 0, kDoneTag);
    return;
  }
  // Process 0 deals from this thread and evaluates on threads of its own.
  GuidedDealer dealer(count, threadsPerProcess * static_cast<std::uint64_t>(size), rule);
  std::atomic<std::uint64_t> localRanges{0};
  /// Process 0's own threads take ranges straight from the dealer.
  class CountingDealer : public LayoutDealer {
   public:
    CountingDealer(GuidedDealer& dealer, std::atomic<std::uint64_t>& taken)
        : dealer_(dealer), taken_(taken) {}
    bool Next(std::uint64_t* first, std::uint64_t* count) override {
      if (!dealer_.Next(first, count)) return false;
      ++taken_;
      return true;
    }
    double ShareIncumbent(double q) override { return dealer_.ShareIncumbent(q); }

   private:
    GuidedDealer& dealer_;
    std::atomic<std::uint64_t>& taken_;
  } own(dealer, localRanges);
  double localSeconds = 0;
  std::thread local([&] {
    work(own);
    localSeconds = SecondsBetween(start, std::chrono::steady_clock::now());
  });
  std::vector<std::string> lines(static_cast<std::size_t>(size));
  ServeTeam(
      size,
      [&] {
        if (progress) {
          const std::uint64_t dealt = dealer.dealt();
          if (dealt < count) progress(dealt, count);
        }
      },
      [&](const MPI_Status& status) {
        double offered = 1;
        MPI_Recv(&offered, sizeof offered, MPI_BYTE, status.MPI_SOURCE, kRequestTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        RangeAnswer answer;
        answer.incumbent = dealer.ShareIncumbent(offered);
        if (!dealer.Next(&answer.first, &answer.count)) answer.count = 0;
        MPI_Send(&answer, sizeof answer, MPI_BYTE, status.MPI_SOURCE, kRangeTag, MPI_COMM_WORLD);
      },
      [&](const MPI_Status& status) {
        Bytes report = ReceiveBytes(status);
        const auto done = report.Get<DealtWork>();
        lines[static_cast<std::size_t>(status.MPI_SOURCE)] = WorkLine(status.MPI_SOURCE, done);
        return true;
      });
  local.join();
  if (TeamReportAsked()) {
    lines[0] = WorkLine(0, {localRanges.load(), 0, 0, localSeconds});
    std::string text = "team: " + std::to_string(dealer.ranges()) + " ranges dealt\n";
    for (const std::string& line : lines) text += line;
    std::fputs(text.c_str(), stderr);
  }
}

bool MpiExhaustiveSpread::Fold(RankedBest* best, bool ok, std::string* reason) {
  int rank = 0;
  int size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  std::lock_guard<std::mutex> lock(mpi_);
  int failedRank = ok ? size : rank;
  std::string why = ok ? std::string() : *reason;
  if (rank != 0) {
    Bytes mine;
    mine.Put(ok);
    mine.PutText(why);
    PutBest(mine, *best);
    SendBytes(mine, 0, kFoldTag);
  } else {
    for (int received = 1; received < size; ++received) {
      MPI_Status status;
      MPI_Probe(MPI_ANY_SOURCE, kFoldTag, MPI_COMM_WORLD, &status);
      Bytes theirs = ReceiveBytes(status);
      const bool theirOk = theirs.Get<bool>();
      const std::string theirReason = theirs.GetText();
      FoldBest(best, GetBest(theirs));
      if (!theirOk && status.MPI_SOURCE < failedRank) {
        failedRank = status.MPI_SOURCE;
        why = theirReason;
      }
    }
  }
  // Every process ends with process 0's verdict and best.
  int verdict = failedRank == size ? 1 : 0;
  MPI_Bcast(&verdict, 1, MPI_INT, 0, MPI_COMM_WORLD);
  BroadcastText(&why, 0);
  Bytes shared;
  if (rank == 0) PutBest(shared, *best);
  BroadcastBytes(shared);
  *best = GetBest(shared);
  *reason = why;
  return verdict != 0;
}

}  // namespace termplace
