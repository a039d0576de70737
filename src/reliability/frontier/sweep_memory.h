// The memory budget shared by one frontier engine's sweeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <shared_mutex>

namespace termplace {

/// The memory budget of one engine's sweeps: the bytes they hold, charged as buffers grow and
/// given back when a sweep ends. Sweeps run under a shared turn; one that found the budget taken
/// by others runs again under an exclusive turn, alone. An eighth of the budget is set aside for
/// the buffers workers keep between sweeps (so that the next one allocates nothing), an eighth
/// is left to the rest of the program (the graph, the search, the estimator), three quarters
/// are for the sweeps that run: whatever the number of threads, kept and running buffers
/// together stay within the budget, and whether a sweep fits depends on its size alone.
class SweepMemory {
 public:
  /// A budget of `limit` bytes. O(1).
  explicit SweepMemory(std::size_t limit) : limit_(limit), keptLimit_(limit / 8) {}
  /// The budget in bytes.
  std::size_t limit() const { return limit_; }
  /// The part of it running sweeps may charge.
  std::size_t sweepLimit() const { return limit_ - 2 * keptLimit_; }

  /// Adds `bytes` to the bytes running sweeps hold; false, with nothing added, when that would
  /// pass sweepLimit().
  bool Charge(std::size_t bytes) { return Add(held_, sweepLimit(), bytes); }
  /// Gives `bytes` back. O(1).
  void Release(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
  /// Adds `bytes` to the bytes kept between sweeps; false, with nothing added, when that would
  /// pass the part set aside for them.
  bool Keep(std::size_t bytes) { return Add(kept_, keptLimit_, bytes); }
  /// Gives kept `bytes` back. O(1).
  void Unkeep(std::size_t bytes) { kept_.fetch_sub(bytes, std::memory_order_relaxed); }
  /// Most bytes held at once so far, kept ones included.
  std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
  /// The turns the sweeps run under: shared, or exclusive for a sweep that ran alone.
  std::shared_mutex& turns() { return turns_; }

 private:
  bool Add(std::atomic<std::size_t>& counter, std::size_t limit, std::size_t bytes) {
    std::size_t held = counter.load(std::memory_order_relaxed);
    do {
      if (bytes > limit || held > limit - bytes) return false;
    } while (!counter.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    const std::size_t total =
        held_.load(std::memory_order_relaxed) + kept_.load(std::memory_order_relaxed);
    std::size_t peak = peak_.load(std::memory_order_relaxed);
    while (total > peak && !peak_.compare_exchange_weak(peak, total, std::memory_order_relaxed)) {
    }
    return true;
  }

  const std::size_t limit_;
  const std::size_t keptLimit_;
  std::atomic<std::size_t> held_{0};  // charged by running sweeps
  std::atomic<std::size_t> kept_{0};  // buffers kept between sweeps
  std::atomic<std::size_t> peak_{0};  // most bytes held at once
  std::shared_mutex turns_;
};

}  // namespace termplace
