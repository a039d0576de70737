// The seam through which a genetic run has the independent tasks of a step carried out: on its
// own threads (its own MemberTasks, when none is given), or spread over processes by a front end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/graph_types.h"
#include "model/layout_score.h"
#include "reliability/network/evaluation.h"

namespace termplace {

/// What one task left: a member's (or a candidate's) layout and score, and every layout the task
/// had scored, in the order it asked, so that every process can count them into its run memory
/// as one process would have.
struct MemberOutcome {
  massiv layout;                                        ///< the layout the task ended with
  LayoutScore score;                                    ///< its score
  std::vector<std::pair<massiv, Evaluation>> requests;  ///< layouts evaluated, in order
  bool refused = false;                                 ///< the engine refused a layout of the task
  bool stopped = false;  ///< a stop cut the task short: its score is not the member's
  std::string reason;    ///< the engine's reason when refused
};

/// Carries out batches of tasks over the processes of a run. Every process runs the same search
/// and calls these members with the same arguments in the same order; a task depends only on its
/// index and on what every process holds alike (the population, the run's seed), never on where
/// it runs.
class MemberTasks {
 public:
  virtual ~MemberTasks() = default;
  /// Runs task(i) for every i of `order` (started in that order, `slots` at a time on each
  /// process) and returns every outcome by index, outcomes[i] for i < count, on every process.
  virtual std::vector<MemberOutcome> Run(std::size_t count, const std::vector<std::size_t>& order,
                                         int slots,
                                         const std::function<MemberOutcome(std::size_t)>& task) = 0;
  /// Process 0's `mine` on every process: decisions that read a clock are taken once.
  virtual bool Decide(bool mine) = 0;
};

}  // namespace termplace
