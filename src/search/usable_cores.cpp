/*
 * Settles a default thread count from the process's limits and raises the thread pool's limit when
 * more are asked for. UsableCores gathers the figures and UsableCoresOf decides from its arguments
 * alone. AllowThreads keeps its state in statics shared by the whole process.
 */
#include "search/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/info.h>

namespace termplace {

int UsableCoresOf(int affinityCores, int machineCores, const char* slurmCpus) {
  // hardware_concurrency may report 0, so the fallback is raised to 1.
  int cores = affinityCores > 0 ? affinityCores : std::max(1, machineCores);
  if (slurmCpus != nullptr) {
    int asked = 0;
    const char* end = slurmCpus + std::strlen(slurmCpus);
    const auto [stop, failure] = std::from_chars(slurmCpus, end, asked);
    // The whole text must be the number: with 16 cores, "4" gives 4, "32" leaves 16 and "4x" is
    // ignored.
    if (failure == std::errc() && stop == end && asked >= 1 && asked <= kMaxThreads) {
      cores = std::min(cores, asked);
    }
  }
  return std::min(cores, kMaxThreads);
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int affinity = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return UsableCoresOf(affinity, static_cast<int>(std::thread::hardware_concurrency()),
                       std::getenv("SLURM_CPUS_PER_TASK"));
}

void AllowThreads(int threads) {
  static std::mutex mutex;
  static std::unique_ptr<tbb::global_control> allowance;
  static int allowed = 0;
  std::lock_guard<std::mutex> lock(mutex);
  // The limit only grows: after 64 has been allowed, a request for 32 returns here.
  if (threads <= std::max(allowed, tbb::info::default_concurrency())) return;
  // The pool takes the smallest of the limits alive: the old one goes before the new one comes.
  allowance.reset();
  allowance = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                    static_cast<std::size_t>(threads));
  allowed = threads;
}

}  // namespace termplace
