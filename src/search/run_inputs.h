// What a run is given besides the run state: how it evaluates, on how many threads, what it
// remembers, how it stops, and any decorator around its scorer.
#pragma once

#include <cstddef>

#include "model/layout_rules.h"
#include "reliability/engine.h"
#include "reliability/network/stop_flag.h"
#include "search/layout_memory.h"
#include "search/layout_scorer.h"
#include "search/member_tasks.h"

namespace termplace {

/// The stop rules a search is run with (the two check boxes of the window) and its stop flag.
struct StopRules {
  bool stagnation = false;  ///< stop when the stagnation limit is reached
  bool timeLimit = false;   ///< stop when the time limit is passed
  /// Raised by another thread to end the run after the evaluation in progress (or within it,
  /// where the engine watches it); the last complete population is then shown as at a normal
  /// end. The one flag from the front end to the engines; may be null.
  StopFlag stop = nullptr;
};

/// The options of one run, taken as a value: a front end fills one and hands it over, a run
/// started on another thread keeps its own copy.
struct RunInputs {
  EngineOptions engine;  ///< how layouts are evaluated
  int threads = 0;       ///< worker threads of a search; 0: every core
  /// Layouts a search remembers (see LayoutMemory); 0: none, every layout is evaluated each
  /// time it is met, the population again after each generation included.
  std::size_t layoutMemory = kDefaultLayoutMemory;
  /// Whether a search improves its best layout by interchange moves after the generations (on
  /// by default); off, the search is the plain genetic run.
  bool localSearch = true;
  /// Carries out the tasks of a search over several processes (see MemberTasks); null: the
  /// run's own threads carry them out.
  MemberTasks* memberTasks = nullptr;
  /// Where the terminals may stand: candidate sites and fixed terminals (empty masks: anywhere).
  /// Every layout a run draws, breeds, moves to or enumerates follows them; a run refuses rules
  /// no layout of T terminals can follow (CheckLayoutRules).
  LayoutRules rules;
  /// A decorator around the run's scorer (a test's hook, a front end's count); empty: none.
  ScorerWrap wrapScorer;
};

}  // namespace termplace
