// How many threads a run may use by default, and room for more when they are asked for.
#pragma once

namespace termplace {

/// Most threads a thread count may ask for; far more than any machine this runs on has cores.
inline constexpr int kMaxThreads = 1024;

/// The default thread count from what the process is allowed: `affinityCores`, the cores of
/// its affinity mask (0 when unknown: `machineCores`), narrowed to `slurmCpus` when that is the
/// text of a whole number from 1 to kMaxThreads (SLURM_CPUS_PER_TASK; null when not set).
/// At least 1. O(1).
int UsableCoresOf(int affinityCores, int machineCores, const char* slurmCpus);

/// UsableCoresOf this process: its affinity mask (sched_getaffinity), the machine's core count
/// and the environment's SLURM_CPUS_PER_TASK. A launcher (taskset, mpirun, Slurm) may give a
/// process fewer cores than the machine has. O(cores).
int UsableCores();

/// Lets the process's thread pool grow to `threads` for the rest of its life when that is more
/// than it allows by default (UsableCores): a thread count asked for explicitly is honoured, and
/// the pool's library does not warn that it cut the request. Safe from several threads. O(1).
void AllowThreads(int threads);

}  // namespace termplace
