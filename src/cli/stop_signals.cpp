/*
 * Lets a stop signal end a run early with what it has, and turns that signal into an exit status
 * and words for the output. InstallStopSignals points the handler at one shared StopRequest, and
 * StopWatch objects count the stretches of a run that can end by themselves. While one exists, a
 * first signal is only recorded and flagged; otherwise the process exits at once.
 */
#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

namespace termplace {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

/// The request the handler fills; set once, before the handler is installed.
StopRequest* installed = nullptr;

/// Writes a fixed text on standard error from a signal handler.
template <std::size_t N>
void Note(const char (&text)[N]) {
  const ssize_t written = write(STDERR_FILENO, text, N - 1);
  (void)written;
}

// Keeps to lock-free atomics, write and _exit, which a signal handler may use.
extern "C" void OnStopSignal(int number) {
  StopRequest* request = installed;
  if (request == nullptr || request->watchers.load() == 0) _exit(128 + number);
  int none = 0;
  // Only the first signal is kept: a later one finds a non-zero value.
  request->signal.compare_exchange_strong(none, number);
  if (request->raised.exchange(true)) _exit(128 + number);
  switch (number) {
    case SIGINT:
      Note("\ntermplace-cli: interrupted; ending the run (Ctrl-C again ends at once)\n");
      break;
    case SIGTERM:
      Note("\ntermplace-cli: terminated (SIGTERM); ending the run with what it has\n");
      break;
    default:
      Note("\ntermplace-cli: hung up (SIGHUP); ending the run with what it has\n");
      break;
  }
}

bool Terminated(const StopRequest& request) {
  const int number = request.signal.load();
  return number == SIGTERM || number == SIGHUP;
}

}  // namespace

int StopStatus(const StopRequest& request) {
  const int number = request.signal.load();
  // No recorded signal counts as SIGINT: 128 + 2 = 130.
  return 128 + (number == 0 ? SIGINT : number);
}

const char* StopName(const StopRequest& request) {
  return Terminated(request) ? "terminate" : "interrupt";
}

const char* StopWord(const StopRequest& request) {
  return Terminated(request) ? "terminated" : "interrupted";
}

StopWatch::StopWatch(StopRequest* request) : request_(request) {
  if (request_ != nullptr) ++request_->watchers;
}

StopWatch::~StopWatch() {
  if (request_ != nullptr) --request_->watchers;
}

// The handler keeps the pointer, so *request must outlive the handler's use.
void InstallStopSignals(StopRequest* request) {
  installed = request;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

}  // namespace termplace
