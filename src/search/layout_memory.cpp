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

double LayoutMemory::Value(const massiv& layout,
                           const std::function<double(const massiv&)>& evaluate) {
  if (capacity_ == 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++evaluations_;
    }
    return evaluate(layout);
  }

  massiv key = TerminalList(layout);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto found = table_.find(key);
    if (found != table_.end()) {
      ++fromMemory_;
      // Entries are never erased while a Value call is in progress, and unordered_map keeps
      // references to its elements valid when it grows.
      Entry& entry = found->second;
      ready_.wait(lock, [&entry] { return entry.ready; });
      return entry.value;
    }
    table_.emplace(key, Entry{});
    ++evaluations_;
  }

  double value = 0;
  try {
    value = evaluate(layout);
  } catch (...) {
    // Release whoever waits for this layout (with 0) so that no thread waits forever; the
    // exception ends the run anyway.
    std::lock_guard<std::mutex> lock(mutex_);
    table_[key].ready = true;
    ready_.notify_all();
    throw;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = table_[key];
    entry.value = value;
    entry.ready = true;
  }
  ready_.notify_all();
  return value;
}

void LayoutMemory::Trim(const PopLay& keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (table_.size() <= capacity_) return;
  std::unordered_map<massiv, Entry, KeyHash> kept;
  for (const massiv& layout : keep) {
    massiv key = TerminalList(layout);
    auto found = table_.find(key);
    if (found != table_.end() && found->second.ready) kept.insert(*found);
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
