// The memory budget shared by one frontier engine's sweeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <shared_mutex>

namespace termplace {

/// The memory budget of one engine's sweeps: the bytes they hold, charged as buffers grow and
/// given back when a sweep ends. Sweeps run under a shared turn; one that found the budget taken
/// by others runs again under an exclusive turn, alone.
class SweepMemory {
 public:
  /// A budget of `limit` bytes. O(1).
  explicit SweepMemory(std::size_t limit) : limit_(limit) {}
  /// The budget in bytes.
  std::size_t limit() const { return limit_; }

  /// Adds `bytes` to the bytes held; false, with nothing added, when that would pass the limit.
  bool Charge(std::size_t bytes) {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
      if (bytes > limit_ || held > limit_ - bytes) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    std::size_t peak = peak_.load(std::memory_order_relaxed);
    while (held + bytes > peak &&
           !peak_.compare_exchange_weak(peak, held + bytes, std::memory_order_relaxed)) {
    }
    return true;
  }
  /// Most bytes held at once so far.
  std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
  /// Gives `bytes` back. O(1).
  void Release(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
  /// The turns the sweeps run under: shared, or exclusive for a sweep that ran alone.
  std::shared_mutex& turns() { return turns_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_{0};  // most bytes held at once
  std::shared_mutex turns_;
};

}  // namespace termplace
