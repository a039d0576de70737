// The signals that end a run early: Ctrl-C (SIGINT), SIGTERM (sent by timeout, by Slurm at the
// end of a job's time and by kill) and SIGHUP (the terminal went away).
#pragma once

#include <atomic>

namespace termplace {

/// What the stop signals have asked of this process. A run watches `raised` only while a
/// StopWatch of it lives; a signal that comes while no run watches ends the process at once,
/// since nothing would notice the flag.
struct StopRequest {
  std::atomic<bool> raised{false};  ///< the runs' stop flag: a stop was asked for
  std::atomic<int> signal{0};       ///< number of the first stop signal (0: none, read as SIGINT)
  std::atomic<int> watchers{0};     ///< StopWatch objects alive
};

/// Exit status of a run ended by `request`: 128 + the signal's number (130 for Ctrl-C).
int StopStatus(const StopRequest& request);

/// How a result ended by `request` is marked: "interrupt" for Ctrl-C, "terminate" for SIGTERM
/// and SIGHUP.
const char* StopName(const StopRequest& request);

/// "interrupted" for Ctrl-C, "terminated" for SIGTERM and SIGHUP: the word of the messages.
const char* StopWord(const StopRequest& request);

/// While it lives, a stop signal raises the request's flag for the run to end with what it has,
/// instead of ending the process. Null: nothing is watched.
class StopWatch {
 public:
  /// Starts watching `request` (may be null).
  explicit StopWatch(StopRequest* request);
  ~StopWatch();
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

 private:
  StopRequest* request_;
};

/// Handles SIGINT, SIGTERM and SIGHUP for the life of the process: the first one met while a
/// StopWatch lives raises `request` and writes a note on standard error; a second one, or one
/// met while nothing watches, ends the process at once with 128 + its number. `request` must
/// outlive the process's use of it (a static).
void InstallStopSignals(StopRequest* request);

}  // namespace termplace
