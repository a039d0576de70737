// The processes one run of the command line is spread over: this one alone, or the ranks of an
// MPI launch (see mpi_team.h). Every member of a team runs the same command with the same
// arguments, and calls the collective members below in the same order; process 0 alone prints.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reliability/engine.h"
#include "reliability/sampling/monte_carlo.h"
#include "search/exhaustive.h"
#include "search/member_tasks.h"

namespace termplace {

/// A team of processes running one command together.
class ProcessTeam {
 public:
  virtual ~ProcessTeam() = default;

  /// This process's index, 0 to size() - 1; process 0 prints.
  virtual int rank() const = 0;
  /// Processes in the team, at least 1.
  virtual int size() const = 0;

  /// Collective: true when `ok` holds on every process. Otherwise false, and *err holds the
  /// message of the lowest process that failed (its own *err on entry), on every process, so
  /// that the failure is reported once by process 0 and every process ends with the same status.
  [[nodiscard]] virtual bool Agree(bool ok, std::string* err) = 0;

  /// Collective: process 0's `mine` on every process (a seed drawn from one clock for all).
  virtual std::uint64_t ShareSeed(std::uint64_t mine) = 0;

  /// The sample blocks of estimates spread over the team, or null for a team of one.
  virtual SampleBlockSpread* sampleSpread() = 0;

  /// The member tasks of a genetic run spread over the team (see MemberTasks), or null for a
  /// team of one (the run then uses its own threads).
  virtual MemberTasks* memberTasks() = 0;

  /// The processes an exhaustive run is spread over (see ExhaustiveSpread: its layouts dealt
  /// out in ranges as the processes ask for them, the result one process alone finds, on every
  /// process), or null for a team of one. A team is ended by its launcher, so a spread run
  /// takes no stop flag.
  virtual ExhaustiveSpread* exhaustiveSpread() = 0;

  /// Collective: runs tasks order[0], order[1], ... over the team, `slots` at a time on each
  /// process, each taken by whichever slot is free first. `run` computes a task's text where it
  /// runs; `deliver` receives it on process 0 as each task ends, one call at a time.
  virtual void RunTasks(const std::vector<std::size_t>& order, int slots,
                        const std::function<std::string(std::size_t)>& run,
                        const std::function<void(std::size_t, const std::string&)>& deliver) = 0;
};

/// The first exception thrown on any of a pool's threads, kept to be thrown again on the thread
/// that started the pool once every thread has ended: an exception must not leave a thread of
/// its own, where it would end the program.
class TaskFault {
 public:
  /// Runs `work`; what it throws is kept (the first one only) and met() turns true.
  void Guard(const std::function<void()>& work);
  /// True once a thread's work has thrown: the others take no more tasks.
  bool met() const { return met_; }
  /// Throws the kept exception again, if there is one. Call after every thread has joined.
  void Rethrow();

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::atomic<bool> met_{false};
};

/// The team of this process alone: collectives are local, and RunTasks runs on local threads.
std::unique_ptr<ProcessTeam> MakeLoneTeam();

}  // namespace termplace
