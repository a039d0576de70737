// The threads that draw an estimate's sample blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace termplace {

/// Calls draw(block, slot) once for every block in [0, count), on up to `threads` threads of a
/// oneTBB arena of that size (on the calling thread alone when threads <= 1 or count <= 1).
/// `slot`, in [0, max(1, threads)), names the thread's own scratch: no two calls running at once
/// share one. Blocks run in any order, so the caller keeps each block's result apart and merges
/// them in block order. An exception thrown by draw reaches the caller, once the blocks already
/// running are done and the rest cancelled. Cost: the calls of draw, spread over the threads.
void ForEachBlock(std::uint64_t count, int threads,
                  const std::function<void(std::uint64_t block, std::size_t slot)>& draw);

}  // namespace termplace
