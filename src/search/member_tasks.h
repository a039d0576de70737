// The seam through which a genetic run has the independent tasks of a generation carried out:
// on its own threads, or spread over processes by a front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// What one member task left: the member's layout and reliability, and the layouts it had
/// evaluated and answered from the run's memory.
struct MemberOutcome {
  massiv layout;                 ///< the member's layout
  double value = 0;              ///< its reliability
  double unreliability = 1;      ///< its 1 - R
  bool done = false;             ///< false: the task was skipped (the run is stopping)
  bool refused = false;          ///< the engine refused a layout of the task
  std::string reason;            ///< the engine's reason when refused
};

/// Carries out batches of member tasks. A task depends only on its index and on what every
/// process of the run holds alike (the population, the run's seed), never on where it runs.
class MemberTasks {
 public:
  virtual ~MemberTasks() = default;
  /// Runs task(m) for every m of `order` (roughly in that order) and returns the outcomes by
  /// index: outcomes[m] for m < count. Every process of the run calls it with the same
  /// arguments, and every one gets all the outcomes.
  virtual std::vector<MemberOutcome> Run(std::size_t count, const std::vector<std::size_t>& order,
                                         const std::function<MemberOutcome(std::size_t)>& task) = 0;
};

}  // namespace termplace
