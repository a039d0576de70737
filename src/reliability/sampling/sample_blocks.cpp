#include "reliability/sampling/sample_blocks.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace termplace {

void ForEachBlock(std::uint64_t count, int threads,
                  const std::function<void(std::uint64_t block, std::size_t slot)>& draw) {
  const std::uint64_t used =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(1, threads)), count);
  if (used <= 1) {
    for (std::uint64_t b = 0; b < count; ++b) draw(b, 0);
    return;
  }
  // An arena of `used` slots: a thread's slot index is its scratch, and the run takes no more
  // threads than asked even inside a larger pool (a search's workers).
  tbb::task_arena arena(static_cast<int>(used));
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, count, 1),
                      [&](const tbb::blocked_range<std::uint64_t>& range) {
                        const auto slot =
                            static_cast<std::size_t>(tbb::this_task_arena::current_thread_index());
                        for (std::uint64_t b = range.begin(); b != range.end(); ++b) draw(b, slot);
                      });
  });
}

}  // namespace termplace
