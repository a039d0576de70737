// exhaustive over the processes of an MPI launch: process 0 deals out ranges of layouts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "reliability/engine.h"
#include "search/exhaustive.h"

namespace termplace {

/// Collective: ExhaustiveSearch over every process of MPI_COMM_WORLD, each on `threads`
/// threads. Process 0 deals out ranges (GuidedRangeSize of what is left, over all threads) from
/// its calling thread while its own threads evaluate; the others ask for ranges, under `mpi`
/// (MPI is called by one thread at a time). The processes' bests are folded on process 0 and
/// sent to all, so every process returns one process's result; `progress` is called on process
/// 0 only. With TERMPLACE_TEAM_REPORT in the environment, process 0 writes to standard error how
/// the layouts were shared. Cost: the layouts' evaluations, plus one message pair per range.
[[nodiscard]] bool DealtExhaustive(std::mutex& mpi, const LayoutEvaluator& evaluator,
                                   std::uint16_t terms, std::uint64_t total, int threads,
                                   const ExhaustiveProgress& progress, ExhaustiveResult* result,
                                   std::string* err);

}  // namespace termplace
