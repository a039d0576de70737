#include "cli/mpi_team.h"

#include <cstdlib>

#ifdef TERMPLACE_WITH_MPI

#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

namespace termplace {
namespace {

// Message tags of the dealing protocols. A worker asks with kRequest and is answered with
// kRange (exhaustive) or kTask (tasks); it reports with kResult and ends with kDone.
constexpr int kRequestTag = 1;
constexpr int kRangeTag = 2;
constexpr int kTaskTag = 3;
constexpr int kResultTag = 4;
constexpr int kDoneTag = 5;

/// How long the dealer sleeps when no message waits: from the shortest nap, doubled while none
/// comes, up to the longest; a message brings it back to the shortest. Short beside any range or
/// task that is worth dealing, and rare enough that the dealer takes no core from the workers
/// on its own process (a fixed 100 us nap cost 8% of a core in system time).
constexpr std::chrono::microseconds kShortestNap{20};
constexpr std::chrono::microseconds kLongestNap{1000};

/// Values packed into bytes and read back in the same order (every process runs the same
/// program, so the layouts agree).
class Bytes {
 public:
  template <class T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const char* p = reinterpret_cast<const char*>(&value);
    data_.insert(data_.end(), p, p + sizeof(T));
  }
  void PutText(const std::string& text) {
    Put<std::uint64_t>(text.size());
    data_.insert(data_.end(), text.begin(), text.end());
  }
  template <class T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (read_ + sizeof(T) <= data_.size()) std::memcpy(&value, data_.data() + read_, sizeof(T));
    read_ += sizeof(T);
    return value;
  }
  std::string GetText() {
    const std::uint64_t length = Get<std::uint64_t>();
    if (read_ > data_.size() || length > data_.size() - read_) return {};
    std::string text(data_.data() + read_, length);
    read_ += length;
    return text;
  }
  std::vector<char>& data() { return data_; }

 private:
  std::vector<char> data_;
  std::size_t read_ = 0;
};

/// Receives the message `status` announced (its source and tag) into bytes.
Bytes ReceiveBytes(const MPI_Status& status) {
  int size = 0;
  MPI_Get_count(&status, MPI_BYTE, &size);
  Bytes bytes;
  bytes.data().resize(static_cast<std::size_t>(size));
  MPI_Recv(bytes.data().data(), size, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return bytes;
}

void SendBytes(Bytes& bytes, int to, int tag) {
  MPI_Send(bytes.data().data(), static_cast<int>(bytes.data().size()), MPI_BYTE, to, tag,
           MPI_COMM_WORLD);
}

/// Waits for the next message to process 0 from any process, into *status, calling `idle`
/// between looks. Polling with naps rather than a blocking receive, which Open MPI spins in,
/// leaves the core to process 0's own workers.
void AwaitMessage(MPI_Status* status, const std::function<void()>& idle) {
  std::chrono::microseconds nap = kShortestNap;
  while (true) {
    int flag = 0;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, status);
    if (flag) return;
    if (idle) idle();
    std::this_thread::sleep_for(nap);
    nap = std::min(nap * 2, kLongestNap);
  }
}

class MpiTeam : public ProcessTeam, public SampleBlockSpread, public MemberTasks {
 public:
  MpiTeam() {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  ~MpiTeam() override { MPI_Finalize(); }

  int rank() const override { return rank_; }
  int size() const override { return size_; }
  int parts() const override { return size_; }
  int part() const override { return rank_; }

  SampleBlockSpread* sampleSpread() override { return size_ > 1 ? this : nullptr; }
  MemberTasks* memberTasks() override { return size_ > 1 ? this : nullptr; }

  bool Agree(bool ok, std::string* err) override {
    const int mine = ok ? size_ : rank_;
    int first = size_;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first == size_) return true;
    std::string message = rank_ == first && err != nullptr ? *err : std::string();
    Broadcast(&message, first);
    if (err != nullptr) *err = message;
    return false;
  }

  void Share(std::vector<SampleBlockSums>& blocks) override {
    // Each block was drawn by one process and is empty elsewhere, so the sums are exact.
    const std::size_t n = blocks.size();
    std::vector<std::uint64_t> counts(2 * n);
    std::vector<double> moments(2 * n);
    for (std::size_t b = 0; b < n; ++b) {
      counts[2 * b] = blocks[b].count;
      counts[2 * b + 1] = blocks[b].failures;
      moments[2 * b] = blocks[b].mean;
      moments[2 * b + 1] = blocks[b].m2;
    }
    MPI_Allreduce(MPI_IN_PLACE, counts.data(), static_cast<int>(counts.size()), MPI_UINT64_T,
                  MPI_SUM, MPI_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, moments.data(), static_cast<int>(moments.size()), MPI_DOUBLE,
                  MPI_SUM, MPI_COMM_WORLD);
    for (std::size_t b = 0; b < n; ++b) {
      blocks[b] = {counts[2 * b], counts[2 * b + 1], moments[2 * b], moments[2 * b + 1]};
    }
  }

  bool Exhaustive(const LayoutEvaluator& evaluator, std::uint16_t terms, std::uint64_t total,
                  int threads, const ExhaustiveProgress& progress, ExhaustiveResult* result,
                  std::string* err) override;

  void RunTasks(const std::vector<std::size_t>& order, int slots,
                const std::function<std::string(std::size_t)>& run,
                const std::function<void(std::size_t, const std::string&)>& deliver) override;

  std::vector<MemberOutcome> Run(std::size_t count, const std::vector<std::size_t>& order,
                                 int slots,
                                 const std::function<MemberOutcome(std::size_t)>& task) override;

  bool Decide(bool mine) override {
    int decision = mine ? 1 : 0;
    MPI_Bcast(&decision, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return decision != 0;
  }

  std::uint64_t ShareSeed(std::uint64_t mine) override {
    MPI_Bcast(&mine, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    return mine;
  }

 private:
  void Broadcast(std::string* text, int root) {
    std::uint64_t length = text->size();
    MPI_Bcast(&length, 1, MPI_UINT64_T, root, MPI_COMM_WORLD);
    text->resize(length);
    MPI_Bcast(text->data(), static_cast<int>(length), MPI_CHAR, root, MPI_COMM_WORLD);
  }

  int rank_ = 0;
  int size_ = 1;
  std::mutex mpi_;  // one thread at a time calls MPI (MPI_THREAD_SERIALIZED)
};

/// What one process did in a dealt run, for the balance report.
struct DealtWork {
  std::uint64_t ranges = 0;  ///< ranges taken
  double waitSeconds = 0;    ///< time spent asking for them
  double seconds = 0;        ///< time from the start to its last layout
};

double SecondsBetween(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

/// Asks process 0 for ranges of layouts, one thread at a time.
class RemoteDealer : public LayoutDealer {
 public:
  explicit RemoteDealer(std::mutex& mpi) : mpi_(mpi) {}
  bool Next(std::uint64_t* first, std::uint64_t* count) override {
    std::lock_guard<std::mutex> lock(mpi_);
    if (over_) return false;
    const auto asked = std::chrono::steady_clock::now();
    std::uint64_t range[2] = {0, 0};
    MPI_Send(nullptr, 0, MPI_BYTE, 0, kRequestTag, MPI_COMM_WORLD);
    MPI_Recv(range, 2, MPI_UINT64_T, 0, kRangeTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    work_.waitSeconds += SecondsBetween(asked, std::chrono::steady_clock::now());
    if (range[1] == 0) {
      over_ = true;
      return false;
    }
    ++work_.ranges;
    *first = range[0];
    *count = range[1];
    return true;
  }
  const DealtWork& work() const { return work_; }

 private:
  std::mutex& mpi_;
  bool over_ = false;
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
std::string WorkLine(int rank, std::uint64_t layouts, std::uint64_t ranges, double seconds,
                     double waitSeconds) {
  char text[200];
  std::snprintf(text, sizeof text,
                "team: rank %d layouts %llu ranges %llu seconds %.3f asking %.6f s (%.1f us "
                "a range)\n",
                rank, static_cast<unsigned long long>(layouts),
                static_cast<unsigned long long>(ranges), seconds, waitSeconds,
                ranges > 0 ? 1e6 * waitSeconds / static_cast<double>(ranges) : 0.0);
  return text;
}

bool MpiTeam::Exhaustive(const LayoutEvaluator& evaluator, std::uint16_t terms,
                         std::uint64_t total, int threads, const ExhaustiveProgress& progress,
                         ExhaustiveResult* result, std::string* err) {
  *result = ExhaustiveResult{};
  const std::size_t n = VertexCountOf(evaluator.graph().KAO);
  if (terms == 0 || terms > n || total == 0) return true;
  const int perProcess =
      threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  bool ok = true;
  std::string reason;
  RankedBest best;
  if (rank_ != 0) {
    const auto start = std::chrono::steady_clock::now();
    RemoteDealer dealer(mpi_);
    ok = EvaluateDealtLayouts(evaluator, terms, threads, dealer, {}, &best, &reason);
    DealtWork work = dealer.work();
    work.seconds = SecondsBetween(start, std::chrono::steady_clock::now());
    Bytes report;
    report.Put(ok);
    report.PutText(reason);
    PutBest(report, best);
    report.Put(work);
    std::lock_guard<std::mutex> lock(mpi_);
    SendBytes(report, 0, kDoneTag);
  } else {
    // Process 0 deals from this thread and evaluates on its own threads.
    DealerState dealer(total, static_cast<std::uint64_t>(perProcess) *
                                  static_cast<std::uint64_t>(size_));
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
      localOk = EvaluateDealtLayouts(evaluator, terms, threads, own, {}, &localBest,
                                     &localReason);
      if (!localOk) dealer.Stop();
      localSeconds = SecondsBetween(start, std::chrono::steady_clock::now());
    });
    std::vector<std::string> lines(static_cast<std::size_t>(size_));
    int failedRank = size_;
    int finished = 1;
    auto idle = [&] {
      if (progress) {
        const std::uint64_t dealt = dealer.dealt();
        if (dealt < total) progress(dealt, total);
      }
    };
    while (finished < size_) {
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
        lines[static_cast<std::size_t>(status.MPI_SOURCE)] = WorkLine(
            status.MPI_SOURCE, theirs.layouts, work.ranges, work.seconds, work.waitSeconds);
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
      lines[0] = WorkLine(0, localBest.layouts, localRanges.load(), localSeconds, 0);
      std::string text = "team: " + std::to_string(dealer.ranges()) + " ranges dealt\n";
      for (const std::string& line : lines) text += line;
      std::fputs(text.c_str(), stderr);
    }
    if (!localOk) {
      failedRank = 0;
      reason = localReason;
    }
    ok = failedRank == size_;
  }

  // Every process ends with process 0's verdict and result.
  int verdict = ok ? 1 : 0;
  MPI_Bcast(&verdict, 1, MPI_INT, 0, MPI_COMM_WORLD);
  Broadcast(&reason, 0);
  Bytes shared;
  if (rank_ == 0) PutBest(shared, best);
  std::uint64_t length = shared.data().size();
  MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  shared.data().resize(length);
  MPI_Bcast(shared.data().data(), static_cast<int>(length), MPI_BYTE, 0, MPI_COMM_WORLD);
  best = GetBest(shared);
  if (verdict == 0) {
    if (err != nullptr) *err = reason.empty() ? "the reliability engine refused a layout" : reason;
    return false;
  }
  result->best = best.score.r;
  result->bestUnrel = best.score.q;
  result->bestLayout = LayoutOfRank(best.rank, n, terms);
  result->layouts = total;
  if (progress && rank_ == 0) progress(total, total);
  return true;
}

void MpiTeam::RunTasks(const std::vector<std::size_t>& order, int slots,
                       const std::function<std::string(std::size_t)>& run,
                       const std::function<void(std::size_t, const std::string&)>& deliver) {
  slots = std::max(slots, 1);
  if (rank_ != 0) {
    auto work = [&] {
      while (true) {
        std::int64_t task = -1;
        {
          std::lock_guard<std::mutex> lock(mpi_);
          MPI_Send(nullptr, 0, MPI_BYTE, 0, kRequestTag, MPI_COMM_WORLD);
          MPI_Recv(&task, 1, MPI_INT64_T, 0, kTaskTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        }
        if (task < 0) return;
        Bytes report;
        report.Put(task);
        report.PutText(run(static_cast<std::size_t>(task)));
        std::lock_guard<std::mutex> lock(mpi_);
        SendBytes(report, 0, kResultTag);
      }
    };
    std::vector<std::thread> pool;
    for (int s = 1; s < slots; ++s) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    std::lock_guard<std::mutex> lock(mpi_);
    MPI_Send(nullptr, 0, MPI_BYTE, 0, kDoneTag, MPI_COMM_WORLD);
    return;
  }

  // Process 0: this thread deals and delivers; its slots run on threads of their own.
  std::mutex queueMutex;
  std::size_t next = 0;
  auto take = [&](std::int64_t* task) {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (next >= order.size()) return false;
    *task = static_cast<std::int64_t>(order[next++]);
    return true;
  };
  std::mutex deliverMutex;
  std::atomic<int> localLeft{slots};
  std::vector<std::thread> pool;
  for (int s = 0; s < slots; ++s) {
    pool.emplace_back([&] {
      std::int64_t task = -1;
      while (take(&task)) {
        const std::string text = run(static_cast<std::size_t>(task));
        std::lock_guard<std::mutex> lock(deliverMutex);
        deliver(static_cast<std::size_t>(task), text);
      }
      --localLeft;
    });
  }
  int finished = 1;
  while (finished < size_) {
    MPI_Status status;
    AwaitMessage(&status, {});
    if (status.MPI_TAG == kRequestTag) {
      MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, kRequestTag, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
      std::int64_t task = -1;
      take(&task);
      MPI_Send(&task, 1, MPI_INT64_T, status.MPI_SOURCE, kTaskTag, MPI_COMM_WORLD);
    } else if (status.MPI_TAG == kResultTag) {
      Bytes report = ReceiveBytes(status);
      const auto task = report.Get<std::int64_t>();
      const std::string text = report.GetText();
      std::lock_guard<std::mutex> lock(deliverMutex);
      deliver(static_cast<std::size_t>(task), text);
    } else {
      MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, kDoneTag, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
      ++finished;
    }
  }
  for (std::thread& t : pool) t.join();
}

void PutLayout(Bytes& bytes, const massiv& layout) {
  bytes.Put<std::uint64_t>(layout.size());
  for (std::uint16_t v : layout) bytes.Put(v);
}

massiv GetLayout(Bytes& bytes) {
  massiv layout(bytes.Get<std::uint64_t>());
  for (std::uint16_t& v : layout) v = bytes.Get<std::uint16_t>();
  return layout;
}

void PutOutcome(Bytes& bytes, const MemberOutcome& outcome) {
  PutLayout(bytes, outcome.layout);
  bytes.Put(outcome.score);
  bytes.Put<std::uint64_t>(outcome.requests.size());
  for (const auto& [layout, score] : outcome.requests) {
    PutLayout(bytes, layout);
    bytes.Put(score);
  }
  bytes.Put(outcome.refused);
  bytes.PutText(outcome.reason);
}

MemberOutcome GetOutcome(Bytes& bytes) {
  MemberOutcome outcome;
  outcome.layout = GetLayout(bytes);
  outcome.score = bytes.Get<LayoutScore>();
  outcome.requests.resize(bytes.Get<std::uint64_t>());
  for (auto& [layout, score] : outcome.requests) {
    layout = GetLayout(bytes);
    score = bytes.Get<LayoutScore>();
  }
  outcome.refused = bytes.Get<bool>();
  outcome.reason = bytes.GetText();
  return outcome;
}

std::vector<MemberOutcome> MpiTeam::Run(std::size_t count, const std::vector<std::size_t>& order,
                                        int slots,
                                        const std::function<MemberOutcome(std::size_t)>& task) {
  // The tasks are dealt out as the batch's jobs are; process 0 gathers the outcomes and sends
  // them all to every process.
  std::vector<std::string> texts(count);
  RunTasks(
      order, slots,
      [&](std::size_t i) {
        Bytes bytes;
        PutOutcome(bytes, task(i));
        return std::string(bytes.data().begin(), bytes.data().end());
      },
      [&](std::size_t i, const std::string& text) { texts[i] = text; });
  Bytes all;
  if (rank_ == 0) {
    for (const std::string& text : texts) all.PutText(text);
  }
  std::uint64_t length = all.data().size();
  MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  all.data().resize(length);
  MPI_Bcast(all.data().data(), static_cast<int>(length), MPI_BYTE, 0, MPI_COMM_WORLD);
  std::vector<MemberOutcome> outcomes(count);
  for (MemberOutcome& outcome : outcomes) {
    Bytes one;
    const std::string text = all.GetText();
    one.data().assign(text.begin(), text.end());
    outcome = GetOutcome(one);
  }
  return outcomes;
}

}  // namespace

bool LaunchedByMpi() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

std::unique_ptr<ProcessTeam> JoinMpiTeam(int* argc, char*** argv) {
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  if (provided < MPI_THREAD_SERIALIZED) {
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  return std::make_unique<MpiTeam>();
}

}  // namespace termplace

#else  // built without MPI

namespace termplace {

bool LaunchedByMpi() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

std::unique_ptr<ProcessTeam> JoinMpiTeam(int*, char***) { return nullptr; }

}  // namespace termplace

#endif
