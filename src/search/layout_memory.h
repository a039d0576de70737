// What a search run remembers of the layouts it has evaluated.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "model/graph_types.h"
#include "model/layout_score.h"
#include "model/population_types.h"
#include "search/score_result.h"

namespace termplace {

/// Layouts a search remembers by default: about 64 bytes plus two per terminal each, so a few
/// tens of megabytes at most.
inline constexpr std::size_t kDefaultLayoutMemory = 200'000;

/// The evaluations (reliability, unreliability and how each was obtained) of the layouts one
/// run has evaluated, keyed by the sorted terminal list.
///
/// The evaluation is deterministic, so a remembered value has the same bits as a new
/// evaluation: the memory changes no result, only the time. Safe from several threads at
/// once. A layout asked for while another thread evaluates it waits for that evaluation instead
/// of starting its own, so each distinct layout is evaluated once and the counts do not depend
/// on the number of threads. Memory is bounded by Trim, called between generations.
class LayoutMemory {
 public:
  /// Remembers up to about `capacity` layouts (see Trim); 0 remembers nothing and evaluates
  /// every request.
  explicit LayoutMemory(std::size_t capacity);

  /// The score of `layout`: remembered, or computed with `evaluate` and remembered. A refusal
  /// or a stop that `evaluate` returns is handed back and not remembered, and so is an
  /// exception it throws; whoever waited for that evaluation asks anew.
  /// Cost: O(T) for the key and an expected O(1) look-up, plus the evaluation on a miss.
  ScoreResult Value(const massiv& layout,
                    const std::function<ScoreResult(const massiv&)>& evaluate);

  /// The remembered evaluation of `layout` into *evaluation, without counting the request;
  /// false when it is not remembered. Cost: O(T) plus an expected O(1) look-up.
  bool Peek(const massiv& layout, Evaluation* evaluation) const;

  /// Counts a request whose score was found elsewhere (by another process) exactly as Value
  /// would have: answered from memory when remembered, else an evaluation, remembered. Requests
  /// of one generation replayed in any order give the counts Value gives. Cost as Peek.
  void Record(const massiv& layout, const Evaluation& evaluation);

  /// Between generations (no Value call in progress): when more than the capacity are kept,
  /// forgets every layout but those of `keep`, the current population, which are the ones most
  /// likely to come back. The choice depends only on what was asked, never on timing.
  void Trim(const PopLay& keep);

  /// Evaluations done (requests not answered from memory).
  std::uint64_t evaluations() const;
  /// Requests answered from memory.
  std::uint64_t fromMemory() const;
  /// Layouts remembered now.
  std::size_t size() const;

 private:
  struct KeyHash {
    std::size_t operator()(const massiv& key) const;
  };
  struct Entry {
    Evaluation value;
    bool ready = false;   ///< false while its first asker evaluates it
    bool failed = false;  ///< its evaluation threw or gave no score: waiters evaluate anew
  };

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::unordered_map<massiv, std::shared_ptr<Entry>, KeyHash> table_;
  std::uint64_t evaluations_ = 0;
  std::uint64_t fromMemory_ = 0;
};

}  // namespace termplace
