// Uninitialised storage for the frontier sweep, on huge pages when large.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace termplace {
namespace sweep {

/// Uninitialised storage for trivially copyable values: grown without zeroing, and without
/// copying what the caller no longer needs. Large buffers ask for huge pages: the sweep reaches
/// into them at random, and with small pages most of those reaches would also miss the TLB.
template <class T>
class Buffer {
 public:
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  // Room for n values, of which the first `keep` survive.
  void Reserve(std::size_t n, std::size_t keep) {
    if (n <= size_) return;
    const std::size_t grown = std::max(n, size_ + size_ / 2);
    std::unique_ptr<T, Free> bigger(Allocate(grown));
    if (!bigger) throw std::bad_alloc();
    if (keep) std::memcpy(bigger.get(), data_.get(), keep * sizeof(T));
    data_ = std::move(bigger);
    size_ = grown;
  }
  void Swap(Buffer& other) {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
  }
  void Release() {
    data_.reset();
    size_ = 0;
  }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  static T* Allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < 2 * kHugePage) return static_cast<T*>(std::malloc(bytes));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }

  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
};
}  // namespace sweep
}  // namespace termplace
