/*
 * Keeps one table entry per distinct sorted terminal list, with a single mutex guarding the table
 * and both counters. The first asker of a layout inserts an unready entry and evaluates it with
 * the lock released, while later askers sleep on a shared condition variable until that entry is
 * settled. Results obtained elsewhere enter the same table already settled, and trimming replaces
 * the table as a whole.
 */
#include "search/layout_memory.h"

#include <exception>

#include "model/layouts.h"

namespace termplace {

LayoutMemory::LayoutMemory(std::size_t capacity) : capacity_(capacity) {}

std::size_t LayoutMemory::KeyHash::operator()(const massiv& key) const {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the vertex numbers
  for (std::uint16_t v : key) {
    h = (h ^ v) * 0x100000001b3ULL;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

ScoreResult LayoutMemory::Value(const massiv& layout,
                                const std::function<ScoreResult(const massiv&)>& evaluate) {
  if (capacity_ == 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++evaluations_;
    }
    return evaluate(layout);
  }

  const massiv key = TerminalList(layout);
  while (true) {
    std::shared_ptr<Entry> entry;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto found = table_.find(key);
      if (found != table_.end()) {
        entry = found->second;
        // The predicate is needed because one condition variable serves all entries, so a wake-up
        // may concern another layout. The shared_ptr copy keeps the entry readable after a failure
        // has erased it from the table.
        ready_.wait(lock, [&entry] { return entry->ready; });
        if (!entry->failed) {
          ++fromMemory_;
          return ScoreResult(entry->value);
        }
        continue;  // the evaluation it waited for failed: ask again
      }
      entry = std::make_shared<Entry>();
      table_.emplace(key, entry);
      // Counted before the outcome is known, so a failed evaluation stays counted and a retry
      // counts again.
      ++evaluations_;
    }

    auto forget = [&] {
      std::lock_guard<std::mutex> lock(mutex_);
      entry->failed = true;
      entry->ready = true;
      // Erasing lets the first woken waiter miss in the table and become the new evaluator.
      table_.erase(key);
      ready_.notify_all();
    };
    ScoreResult result;
    try {
      result = evaluate(layout);
    } catch (...) {
      forget();
      throw;
    }
    if (!result.ok()) {
      forget();
      return result;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entry->value = result.evaluation;
      entry->ready = true;
    }
    ready_.notify_all();
    return result;
  }
}

bool LayoutMemory::Peek(const massiv& layout, Evaluation* evaluation) const {
  if (capacity_ == 0) return false;
  const massiv key = TerminalList(layout);
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = table_.find(key);
  // An evaluation still in progress reads as not remembered; there is no waiting here.
  if (found == table_.end() || !found->second->ready || found->second->failed) return false;
  *evaluation = found->second->value;
  return true;
}

void LayoutMemory::Record(const massiv& layout, const Evaluation& evaluation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (capacity_ == 0) {
    ++evaluations_;
    return;
  }
  const massiv key = TerminalList(layout);
  // The first value is kept: recording one new layout three times adds 1 evaluation and 2 answers
  // from memory.
  if (table_.count(key) > 0) {
    ++fromMemory_;
    return;
  }
  auto entry = std::make_shared<Entry>();
  entry->value = evaluation;
  entry->ready = true;
  table_.emplace(key, std::move(entry));
  ++evaluations_;
}

void LayoutMemory::Trim(const PopLay& keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With capacity 3, a fourth entry is tolerated until this call, which then keeps only the
  // remembered layouts of `keep`, repeats collapsing into one.
  if (table_.size() <= capacity_) return;
  std::unordered_map<massiv, std::shared_ptr<Entry>, KeyHash> kept;
  for (const massiv& layout : keep) {
    auto found = table_.find(TerminalList(layout));
    if (found != table_.end()) kept.insert(*found);
  }
  table_.swap(kept);
}

std::uint64_t LayoutMemory::evaluations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return evaluations_;
}

std::uint64_t LayoutMemory::fromMemory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fromMemory_;
}

std::size_t LayoutMemory::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_.size();
}

}  // namespace termplace
