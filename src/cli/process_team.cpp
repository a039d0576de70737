/*
 * Supplies the team of a single process, whose collectives return their own input and whose
 * RunTasks spreads tasks over local threads, along with the TaskFault that carries an exception
 * from a pool thread to the caller.
 */
#include "cli/process_team.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace termplace {
namespace {

class LoneTeam : public ProcessTeam {
 public:
  int rank() const override { return 0; }
  int size() const override { return 1; }
  bool Agree(bool ok, std::string*) override { return ok; }
  std::uint64_t ShareSeed(std::uint64_t mine) override { return mine; }
  SampleBlockSpread* sampleSpread() override { return nullptr; }
  MemberTasks* memberTasks() override { return nullptr; }

  ExhaustiveSpread* exhaustiveSpread() override { return nullptr; }

  void RunTasks(const std::vector<std::size_t>& order, int slots,
                const std::function<std::string(std::size_t)>& run,
                const std::function<void(std::size_t, const std::string&)>& deliver) override {
    std::atomic<std::size_t> next{0};
    std::mutex deliverMutex;
    TaskFault fault;
    auto work = [&] {
      fault.Guard([&] {
        // Each slot claims an index atomically, so no task runs twice. After a fault the claimed
        // index is dropped, and tasks already running still finish and deliver.
        for (std::size_t i = next++; i < order.size() && !fault.met(); i = next++) {
          const std::string text = run(order[i]);
          std::lock_guard<std::mutex> lock(deliverMutex);
          deliver(order[i], text);
        }
      });
    };
    std::vector<std::thread> pool;
    for (int s = 1; s < slots; ++s) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    fault.Rethrow();
  }
};

}  // namespace

void TaskFault::Guard(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Later exceptions are dropped; the lock keeps two failing threads from both storing theirs.
    if (!first_) first_ = std::current_exception();
    met_ = true;
  }
}

void TaskFault::Rethrow() {
  // Reads first_ without the lock, which holds only because the pool has been joined.
  if (first_) std::rethrow_exception(first_);
}

std::unique_ptr<ProcessTeam> MakeLoneTeam() { return std::make_unique<LoneTeam>(); }

}  // namespace termplace
