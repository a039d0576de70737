// Entry point of termplace-cli.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

#include "cli/cli_app.h"

namespace {

/// Set by the first Ctrl-C: the run in progress ends and prints what it has.
std::atomic<bool> interrupted{false};

/// SIGINT: the first asks the run to end; a second ends the process at once.
extern "C" void OnInterrupt(int) {
  if (interrupted.exchange(true)) _exit(termplace::kExitInterrupted);
  static const char kNote[] =
      "\ntermplace-cli: interrupted; ending the run (Ctrl-C again ends at once)\n";
  const ssize_t written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)written;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free,
                "the signal handler needs a lock-free flag");
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  return termplace::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                           &interrupted);
}
