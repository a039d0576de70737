#include "reliability/network/first_terminal_search.h"

#include <algorithm>

namespace termplace {

void SearchScratch::Reserve(std::uint32_t n) {
  if (marks_.size() < n + 1u) marks_.resize(n + 1u, 0);
  if (queue_.size() < n + 1u) queue_.resize(n + 1u, 0);
  if (queue2_.size() < n + 1u) queue2_.resize(n + 1u, 0);
}

std::uint32_t SearchScratch::NextStamp() {
  if (++stamp_ == 0) {
    // The stamp wrapped around: old marks could collide with new stamps, so clear them once.
    std::fill(marks_.begin(), marks_.end(), 0u);
    stamp_ = 1;
  }
  return stamp_;
}

}  // namespace termplace
