/*
 * Runs one command across the ranks of an MPI launch: the exported entry point starts MPI and
 * hands its caller a team whose methods are message exchanges and collectives. RunTasks is the
 * core: process 0 deals task numbers and delivers texts on its calling thread while its slots
 * compute on other threads, and the other ranks ask, compute and report until a negative number
 * ends them. Run sits on top, packing outcomes into bytes, gathering them on process 0 and
 * broadcasting them, so that every rank returns the same vector. On the ranks other than 0, the
 * slots share MPI through one mutex.
 */
#include "cli/mpi_team.h"

#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "cli/mpi_exhaustive.h"
#include "cli/mpi_wire.h"

namespace termplace {
namespace {

class MpiTeam : public ProcessTeam, public SampleBlockSpread, public MemberTasks {
 public:
  MpiTeam() : exhaustive_(mpi_) {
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
    // A failing process offers its rank and a passing one size_, which is above every rank, so the
    // minimum names the lowest failure. With four processes where 1 and 3 fail, the offers 4, 1,
    // 4, 3 give 1; with no failure they give 4.
    const int mine = ok ? size_ : rank_;
    int first = size_;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first == size_) return true;
    std::string message = rank_ == first && err != nullptr ? *err : std::string();
    // Every process takes part even when its err is null, because a broadcast needs all of them.
    BroadcastText(&message, first);
    if (err != nullptr) *err = message;
    return false;
  }

  void Share(std::vector<SampleBlockSums>& blocks) override {
    // Each block was drawn by one process and is empty elsewhere, so the sums are exact.
    const std::size_t n = blocks.size();
    // Block b fills slots 2b and 2b + 1 of both arrays, so block 3 is at 6 and 7. Every process
    // must pass the same number of blocks, or the reductions would not match in length.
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

  ExhaustiveSpread* exhaustiveSpread() override { return size_ > 1 ? &exhaustive_ : nullptr; }

  void RunTasks(const std::vector<std::size_t>& order, int slots,
                const std::function<std::string(std::size_t)>& run,
                const std::function<void(std::size_t, const std::string&)>& deliver) override;

  std::vector<MemberOutcome> Run(std::size_t count, const std::vector<std::size_t>& order,
                                 int slots,
                                 const std::function<MemberOutcome(std::size_t)>& task) override;

  // Process 0's answer wins; what the other processes pass as `mine` is overwritten by the
  // broadcast.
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
  int rank_ = 0;
  int size_ = 1;
  std::mutex mpi_;  // one thread at a time calls MPI (MPI_THREAD_SERIALIZED)
  // Keeps a reference to mpi_, so it stays declared after the mutex and is destroyed before it.
  MpiExhaustiveSpread exhaustive_;
};

void MpiTeam::RunTasks(const std::vector<std::size_t>& order, int slots,
                       const std::function<std::string(std::size_t)>& run,
                       const std::function<void(std::size_t, const std::string&)>& deliver) {
  // At least one slot, so that process 0 also computes when asked for zero or fewer.
  slots = std::max(slots, 1);
  TaskFault fault;
  if (rank_ != 0) {
    auto work = [&] {
      while (!fault.met()) {
        std::int64_t task = -1;
        {
          // Held over both the request and its answer: no other slot can enter MPI while this one
          // waits, or take the number meant for it. The task itself runs outside the lock, so
          // slots compute in parallel.
          std::lock_guard<std::mutex> lock(mpi_);
          MPI_Send(nullptr, 0, MPI_BYTE, 0, kRequestTag, MPI_COMM_WORLD);
          MPI_Recv(&task, 1, MPI_INT64_T, 0, kTaskTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        }
        if (task < 0) return;
        Bytes report;
        report.Put(task);
        bool ran = false;
        fault.Guard([&] {
          report.PutText(run(static_cast<std::size_t>(task)));
          ran = true;
        });
        if (!ran) return;  // the task is not reported: process 0 sees it missing
        std::lock_guard<std::mutex> lock(mpi_);
        SendBytes(report, 0, kResultTag);
      }
    };
    std::vector<std::thread> pool;
    // The calling thread is a slot too, hence the count from 1.
    for (int s = 1; s < slots; ++s) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    {
      std::lock_guard<std::mutex> lock(mpi_);
      // Sent once per process and only after the join, when no slot can still ask or report. It
      // goes out even after a fault, since ServeTeam on process 0 waits for one from each other
      // process; the exception is thrown again only afterwards.
      MPI_Send(nullptr, 0, MPI_BYTE, 0, kDoneTag, MPI_COMM_WORLD);
    }
    fault.Rethrow();
    return;
  }

  // Process 0: this thread deals and delivers; its slots run on threads of their own.
  std::mutex queueMutex;
  std::size_t next = 0;
  // Hands out the next entry of `order` to local slots and remote requests alike. On an empty
  // queue it returns false and leaves *task untouched, which the request handler below relies on.
  auto take = [&](std::int64_t* task) {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (next >= order.size()) return false;
    *task = static_cast<std::int64_t>(order[next++]);
    return true;
  };
  // Local slots and the serving thread both deliver, so this lock is what keeps `deliver` to one
  // call at a time.
  std::mutex deliverMutex;
  std::atomic<int> localLeft{slots};
  std::vector<std::thread> pool;
  for (int s = 0; s < slots; ++s) {
    pool.emplace_back([&] {
      std::int64_t task = -1;
      // The guard surrounds the whole loop, so a throw from `run` or `deliver` ends this slot, and
      // the other local slots stop before taking another task.
      fault.Guard([&] {
        while (!fault.met() && take(&task)) {
          const std::string text = run(static_cast<std::size_t>(task));
          std::lock_guard<std::mutex> lock(deliverMutex);
          deliver(static_cast<std::size_t>(task), text);
        }
      });
      --localLeft;
    });
  }
  ServeTeam(
      size_, {},
      [&](const MPI_Status& status) {
        MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, kRequestTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        std::int64_t task = -1;
        // The result is ignored on purpose: when the queue is empty, `task` is still -1, and that
        // is the number that tells the asking slot to stop.
        take(&task);
        MPI_Send(&task, 1, MPI_INT64_T, status.MPI_SOURCE, kTaskTag, MPI_COMM_WORLD);
      },
      [&](const MPI_Status& status) {
        if (status.MPI_TAG == kResultTag) {
          Bytes report = ReceiveBytes(status);
          // Read in the order the worker packed them: the task number, then its text.
          const auto task = report.Get<std::int64_t>();
          const std::string text = report.GetText();
          std::lock_guard<std::mutex> lock(deliverMutex);
          deliver(static_cast<std::size_t>(task), text);
          return false;
        }
        MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, kDoneTag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        return true;
      });
  for (std::thread& t : pool) t.join();
  fault.Rethrow();
}

// Writes the length as 8 bytes, then 2 bytes per value: a layout of three values takes 14 bytes.
void PutLayout(Bytes& bytes, const massiv& layout) {
  bytes.Put<std::uint64_t>(layout.size());
  for (std::uint16_t v : layout) bytes.Put(v);
}

massiv GetLayout(Bytes& bytes) {
  massiv layout(bytes.Get<std::uint64_t>());
  for (std::uint16_t& v : layout) v = bytes.Get<std::uint16_t>();
  return layout;
}

// GetOutcome reads these fields back by position alone, with no names or tags in the bytes, so a
// field added or moved here must change there in the same place.
void PutOutcome(Bytes& bytes, const MemberOutcome& outcome) {
  PutLayout(bytes, outcome.layout);
  bytes.Put(outcome.score);
  bytes.Put<std::uint64_t>(outcome.requests.size());
  for (const auto& [layout, evaluation] : outcome.requests) {
    PutLayout(bytes, layout);
    bytes.Put(evaluation);
  }
  bytes.Put(outcome.refused);
  bytes.Put(outcome.stopped);
  bytes.PutText(outcome.reason);
}

MemberOutcome GetOutcome(Bytes& bytes) {
  MemberOutcome outcome;
  outcome.layout = GetLayout(bytes);
  outcome.score = bytes.Get<LayoutScore>();
  // The count comes first so that the vector has its size before the pairs are read into it.
  outcome.requests.resize(bytes.Get<std::uint64_t>());
  for (auto& [layout, evaluation] : outcome.requests) {
    layout = GetLayout(bytes);
    evaluation = bytes.Get<Evaluation>();
  }
  outcome.refused = bytes.Get<bool>();
  outcome.stopped = bytes.Get<bool>();
  outcome.reason = bytes.GetText();
  return outcome;
}

/// task(i), whatever it throws turned into a refusal with the message the command line gives a
/// fault: the outcome goes to every process, so all of them end the run alike.
MemberOutcome GuardedTask(const std::function<MemberOutcome(std::size_t)>& task, std::size_t i) {
  MemberOutcome outcome;
  try {
    return task(i);
  } catch (const std::exception& e) {
    outcome.reason = std::string("failed: ") + e.what();
  } catch (...) {
    outcome.reason = "failed: an unknown error";
  }
  // Reached only from the two handlers, as a task that succeeds has already returned its own
  // outcome.
  outcome.refused = true;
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
        PutOutcome(bytes, GuardedTask(task, i));
        // Carried as a string because RunTasks moves texts; PutText stores a length, so zero bytes
        // inside survive.
        return std::string(bytes.data().begin(), bytes.data().end());
      },
      [&](std::size_t i, const std::string& text) { texts[i] = text; });
  // Filled on process 0 alone, in task number order rather than the order of dealing; elsewhere it
  // stays empty until the broadcast replaces it.
  Bytes all;
  if (rank_ == 0) {
    for (const std::string& text : texts) all.PutText(text);
  }
  BroadcastBytes(all);
  std::vector<MemberOutcome> outcomes(count);
  for (MemberOutcome& outcome : outcomes) {
    Bytes one;
    const std::string text = all.GetText();
    one.data().assign(text.begin(), text.end());
    // Emptiness is a reliable mark, since a packed outcome holds at least its 8-byte layout
    // length. A task number absent from `order` ends up here too.
    if (text.empty()) {  // a process failed on it and never reported it
      outcome.refused = true;
      outcome.reason = "a process failed before it reported its task";
      continue;
    }
    outcome = GetOutcome(one);
  }
  return outcomes;
}

}  // namespace

}  // namespace termplace

/// The entry point termplace-cli looks up by name (kJoinMpiTeamSymbol).
extern "C" __attribute__((visibility("default"))) void termplace_join_mpi_team_v1(
    int* argc, char*** argv, std::unique_ptr<termplace::ProcessTeam>* team) {
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  // MPI may grant less than was asked. The thread levels are ordered, so a lower one means that
  // slots on different threads could not call MPI even in turn.
  if (provided < MPI_THREAD_SERIALIZED) {
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  *team = std::make_unique<termplace::MpiTeam>();
}

// The entry point has the signature the loader casts it to.
[[maybe_unused]] static constexpr termplace::JoinMpiTeamFunction kEntryPoint =
    &termplace_join_mpi_team_v1;
