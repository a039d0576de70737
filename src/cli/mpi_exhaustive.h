// exhaustive over the processes of an MPI launch: process 0 deals out ranges of layouts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "search/exhaustive.h"

namespace termplace {

/// The processes of MPI_COMM_WORLD as the core's ExhaustiveSpread. Deal: process 0 deals from
/// its calling thread (ServeTeam, the loop every dealt run of the team shares) with one
/// GuidedDealer over all processes' threads, while `work` runs on a thread of its own; the other
/// processes ask for ranges under `mpi` (MPI is called by one thread at a time), each ask
/// carrying the asker's best exact 1 - R and each answer the best the run knows, so a pruned
/// run's incumbent reaches every process within one range. Fold: the processes' bests folded on
/// process 0 and sent to all. With TERMPLACE_TEAM_REPORT in the environment, process 0 writes to
/// standard error how the ranges were shared. Cost: one message pair per range, and one
/// gather and broadcast per fold.
class MpiExhaustiveSpread : public ExhaustiveSpread {
 public:
  explicit MpiExhaustiveSpread(std::mutex& mpi) : mpi_(mpi) {}
  void Deal(std::uint64_t count, std::uint64_t threadsPerProcess, const DealRule& rule,
            const ExhaustiveProgress& progress,
            const std::function<void(LayoutDealer&)>& work) override;
  bool Fold(RankedBest* best, bool ok, std::string* reason) override;

 private:
  std::mutex& mpi_;
};

}  // namespace termplace
