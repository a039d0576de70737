// Where the failure-cut driver's candidate sets come from: searched for the layout at hand, or
// taken from the graph's shared store and mapped onto the layout's piece. One interface, so the
// driver walks one path whichever serves it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reliability/network/stop_flag.h"
#include "reliability/sampling/cuts/cut_types.h"
#include "reliability/sampling/cuts/known_sets.h"

namespace termplace {

class CutSearchCache;
class SamplingProblem;

/// The four searches of the driver, each adding the cuts it finds to *cuts (sets into *known).
/// The driver calls them in a fixed order; both kinds add the same cuts in the same order for
/// the same layout and limits.
class CutSource {
 public:
  virtual ~CutSource() = default;
  /// Cuts around the small connected sets of each terminal (`share` sets each). False, with
  /// nothing added that counts, when the stop flag is raised.
  virtual bool AddSetCuts(std::uint32_t share, StopFlag stop, std::vector<FailureCut>* cuts,
                          KnownSets* known) = 0;
  /// Bottleneck cuts between piece vertices `first` and `t` (a terminal).
  virtual void AddBottleneckCuts(std::uint32_t first, std::uint32_t t, std::uint32_t shortLimit,
                                 std::vector<FailureCut>* cuts, KnownSets* known) = 0;
  /// Separator cuts between `first` and `t` (a terminal, or a vertex far from the terminals).
  virtual void AddSeparatorCuts(std::uint32_t first, std::uint32_t t, std::uint32_t shortLimit,
                                std::vector<FailureCut>* cuts, KnownSets* known) = 0;
  /// Region boundaries grown from terminal `root`, up to `depth` vertices.
  virtual void AddRegionCuts(std::uint32_t root, std::uint32_t depth, std::vector<FailureCut>* cuts,
                             KnownSets* known) = 0;
  /// The store the probes share, or null when the searches run afresh.
  virtual const CutSearchCache* Store() const = 0;
};

/// The store's source when `cache` serves `problem` under `limits` (made with the same limits,
/// every terminal a possible vertex of its graph), else a source that searches afresh. O(V).
std::unique_ptr<CutSource> MakeCutSource(const SamplingProblem& problem,
                                         const CutSearchLimits& limits,
                                         const CutSearchCache* cache);

}  // namespace termplace
