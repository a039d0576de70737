// Running a command of the session on a worker thread while the window stays responsive.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "search/session.h"

class QThread;

namespace termplace {

/// What a window shows of a command running in the background: the session's display, plus
/// the best layout of each generation and the command's result.
class BackgroundView : public RunDisplay {
 public:
  /// A layout whose reliability is known: the best member after a generation, or a command's
  /// result, with its unreliability 1 - R computed apart. `estimated`: the values are a sampled
  /// estimate, not exact ones, `halfWidth` half the widest interval the command met.
  virtual void ShowEvaluatedLayout(const massiv& layout, double reliability, double unreliability,
                                   bool estimated, double halfWidth) = 0;
};

/// A RunDisplay for a command on a worker thread. What the command shows is kept under a lock
/// and handed to the view on the window's thread by Drain(), which the window calls from a
/// timer and once more when the command has ended: however fast the command shows, the window
/// redraws at its own pace and never falls behind. Of a grid row or a label only the latest
/// content is kept; generation figures are all kept, in order.
class BufferedDisplay : public RunDisplay {
 public:
  /// Hands what it keeps to `view`, which must outlive it.
  explicit BufferedDisplay(BackgroundView& view);

  void ShowLayout(const massiv& MasD, int k) override;
  void SetPopulationRows(int rows) override;
  void ShowReliability(int row, const std::string& text) override;
  void ShowUnreliability(int row, const std::string& text) override;
  void SetLabel(ResultLabel label, const std::string& text) override;
  /// Runs `beforeGeneration` on the calling thread, then keeps the figures.
  void GenerationDone(const GenerationStats& stats) override;
  /// Keeps the latest report of a phase (a later one wins).
  void PhaseProgressed(const PhaseProgress& progress) override;
  /// Keeps a layout whose reliability is known (the latest one wins).
  void ShowEvaluatedLayout(const massiv& layout, double reliability, double unreliability,
                           bool estimated, double halfWidth);

  /// Hands everything kept since the last call to the view (window thread only): row count,
  /// grid rows, generation figures, the evaluated layout, then labels.
  void Drain();

  /// Called on the command's thread at each generation, before the figures are kept; it may
  /// complete them.
  std::function<void(GenerationStats&)> beforeGeneration;

 private:
  struct Pending {
    std::optional<int> rows;
    std::map<int, massiv> layouts;               ///< by ShowLayout's k
    std::map<int, std::string> reliabilities;    ///< by row
    std::map<int, std::string> unreliabilities;  ///< by row
    std::vector<GenerationStats> generations;
    std::optional<PhaseProgress> phase;  ///< the latest report of a phase
    std::optional<std::tuple<massiv, double, double, bool, double>> evaluated;
    std::map<ResultLabel, std::string> labels;
  };

  BackgroundView& view_;
  std::mutex mutex_;
  Pending pending_;
};

/// One command ("One Layout" or "Start GA") run on its own QThread, on its own Session holding
/// the run state and the inputs it was given as values: the window's fields may change while it
/// runs without touching it. What the command shows reaches the view through a BufferedDisplay.
///
/// The owner must not destroy a BackgroundRun whose thread is still running: Stop() it and
/// Wait() first (a process may also end without destroying it, abandoning the thread).
class BackgroundRun {
 public:
  /// The command a run executes.
  enum class Command { OneLayout, Search };

  /// A run of `command` on `state` with `inputs` (a decorator of their scorer stays inside the
  /// run's own count); `rules` are the stop rules of a search (their stop flag is replaced by
  /// the run's own).
  BackgroundRun(Command command, RunState state, RunInputs inputs, LocaleFormat locale,
                StopRules rules, BackgroundView& view, RandomSource& random, Clock& clock);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  /// Starts the thread; `finished` is called on the thread of `context` once the command has
  /// returned.
  void Start(QObject* context, std::function<void()> finished);
  /// Hands what the command showed so far to the view (window thread only).
  void Drain() { display_.Drain(); }
  /// Asks the command to end: a search after the evaluation in progress (or within it, where
  /// the engine watches the flag), One Layout within its evaluation where the engine watches
  /// it (thread-safe, returns at once).
  void Stop();
  /// True once Stop() was called.
  bool stopping() const { return stop_.load(); }
  /// Waits up to `ms` milliseconds (-1: without limit) for the thread to end; true if it has.
  bool Wait(int ms);

  /// The command this run executes.
  Command command() const { return command_; }
  /// The run's session; read its state only after the thread has ended.
  const Session& session() const;
  /// What a search reported (after the thread has ended).
  const SearchReport& searchReport() const { return search_; }
  /// What a single-layout run reported (after the thread has ended).
  const OneLayoutReport& oneLayoutReport() const { return single_; }
  /// Called on the command's thread before the command, when set; tests throw from it to see
  /// that an exception on the worker thread becomes a refusal.
  static std::function<void()> beforeCommand;

  /// True when the command was refused (an exception on its thread included), with its reason
  /// in *reason (after the thread has ended).
  [[nodiscard]] bool refused(std::string* reason) const {
    if (ran_) return false;
    if (reason) *reason = refusal_;
    return true;
  }
  /// Layouts the command has evaluated through its scorer so far (thread-safe; 0 where the
  /// search evaluates by other means).
  std::uint64_t evaluationsSoFar() const;
  /// True when layouts are valued by sampling rather than exactly.
  bool estimated() const;
  /// Half the widest interval of the command's estimates so far (0 while all were exact).
  double halfWidth() const;

 private:
  void Execute();

  Command command_;
  StopRules rules_;
  std::atomic<bool> stop_{false};
  BufferedDisplay display_;
  EstimateCount count_;  ///< the layouts the command evaluated, and their estimates
  std::unique_ptr<Session> session_;
  QThread* thread_ = nullptr;
  SearchReport search_;
  OneLayoutReport single_;
  bool ran_ = true;      ///< false: the command was refused
  std::string refusal_;  ///< why, when it was
};

}  // namespace termplace
