// Entry point of termplace-cli, alone or as one process of an MPI launch.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <string>

#include "cli/cli_app.h"
#include "cli/mpi_team.h"
#include "cli/process_team.h"

namespace {

/// The run's stop flag, raised by the first Ctrl-C: the run in progress ends and prints what it
/// has.
std::atomic<bool> stop{false};

/// SIGINT: the first asks the run to end; a second ends the process at once.
extern "C" void OnInterrupt(int) {
  if (stop.exchange(true)) _exit(termplace::kExitInterrupted);
  static const char kNote[] =
      "\ntermplace-cli: interrupted; ending the run (Ctrl-C again ends at once)\n";
  const ssize_t written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)written;
}

}  // namespace

int main(int argc, char** argv) {
  // MPI is started only under an MPI launcher: a process started alone (most runs, and every
  // script calling it in a loop) neither loads MPI's libraries nor needs its runtime to work.
  std::unique_ptr<termplace::ProcessTeam> team;
  if (termplace::LaunchedByMpi()) {
    std::string error;
    team = termplace::JoinMpiTeam(&argc, &argv, &error);
    if (!team) {
      // Each process would run the whole command and print it: refuse instead.
      std::cerr << "termplace-cli: " << error << "\n";
      return termplace::kExitBadInput;
    }
  }
  if (!team) {
    team = termplace::MakeLoneTeam();
    // Alone, Ctrl-C ends the run with its best so far. Under mpirun the launcher ends every
    // process itself: one process stopping on its own would leave the others waiting for it.
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "the signal handler needs a lock-free flag");
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    return termplace::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                             team.get(), &stop);
  }
  if (team->rank() == 0) {
    return termplace::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                             team.get());
  }
  // The other processes work and print nothing: process 0 reports for the team.
  std::ostream silent(nullptr);
  return termplace::RunCli(argc, argv, silent, silent, false, team.get());
}
