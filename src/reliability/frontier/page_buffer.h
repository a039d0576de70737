// Uninitialised storage for the frontier sweep, on huge pages when large.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>  // mremap: Linux

namespace termplace {
namespace sweep {

/// Uninitialised storage for trivially copyable values: grown without zeroing, and without
/// copying what the caller no longer needs. Large buffers are mapped from the system on their
/// own, on huge pages: the sweep reaches into them at random, and with small pages most of those
/// reaches would also miss the TLB; and a buffer given back is given back to the system at once,
/// rather than kept by the allocator of the thread that used it, so that what the sweeps hold
/// together is what they charge to their budget.
template <class T>
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept { Swap(other); }
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      Release();
      Swap(other);
    }
    return *this;
  }
  ~Buffer() { Free(data_, bytes_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Room for n values, of which the first `keep` survive.
  void Reserve(std::size_t n, std::size_t keep) {
    if (n <= size_) return;
    const std::size_t grown = std::max(n, size_ + size_ / 2);
    if (bytes_ != 0 && Remap(grown)) return;
    std::size_t bytes = 0;
    T* bigger = Allocate(grown, &bytes);
    if (bigger == nullptr) throw std::bad_alloc();
    if (keep) std::memcpy(bigger, data_, keep * sizeof(T));
    Free(data_, bytes_);
    data_ = bigger;
    bytes_ = bytes;
    size_ = grown;
  }
  void Swap(Buffer& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(bytes_, other.bytes_);
  }
  void Release() {
    Free(data_, bytes_);
    data_ = nullptr;
    size_ = bytes_ = 0;
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  // Grows a mapped buffer to n values by moving its pages rather than its bytes: what it held
  // stays (pages the system need neither copy nor clear again), only the new part is fresh.
  bool Remap(std::size_t n) {
    const std::size_t rounded = (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    void* p = mremap(data_, bytes_, rounded, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    data_ = static_cast<T*>(p);
    bytes_ = rounded;
    size_ = n;
    return true;
  }

  // n values; *bytes is what was mapped, 0 for the allocator's own blocks.
  static T* Allocate(std::size_t n, std::size_t* bytes) {
    const std::size_t want = n * sizeof(T);
    *bytes = 0;
    if (want < 2 * kHugePage) return static_cast<T*>(std::malloc(want));
    const std::size_t rounded = (want + kHugePage - 1) / kHugePage * kHugePage;
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    *bytes = rounded;
    return static_cast<T*>(p);
  }
  static void Free(T* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (bytes != 0) {
      munmap(p, bytes);
    } else {
      std::free(p);
    }
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;  // mapped bytes, 0 when from the allocator
};
}  // namespace sweep
}  // namespace termplace
