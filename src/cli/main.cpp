// Entry point of termplace-cli, alone or as one process of an MPI launch.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "cli/cli_app.h"
#include "cli/mpi_team.h"
#include "cli/process_team.h"
#include "cli/stop_signals.h"

namespace {

/// Filled by the stop signals: the run in progress ends and prints what it has.
termplace::StopRequest stopRequest;

/// `status` once what the command wrote on standard output has reached it; otherwise the
/// refusal status with the reason on standard error: results lost to a full disk, a closed
/// descriptor or a device that refuses them must not pass for a success.
int Written(int status) {
  std::cout.flush();
  if (std::cout) return status;
  const int reason = errno;
  std::cerr << "termplace-cli: cannot write the results to standard output"
            << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
  return termplace::kExitBadInput;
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
    // Alone, Ctrl-C, SIGTERM and SIGHUP end the run with its best so far. Under mpirun the
    // launcher ends every process itself: one process stopping on its own would leave the
    // others waiting for it.
    termplace::InstallStopSignals(&stopRequest);
    return Written(termplace::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                                     team.get(), &stopRequest));
  }
  if (team->rank() == 0) {
    return Written(termplace::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                                     team.get()));
  }
  // The other processes work and print nothing: process 0 reports for the team.
  std::ostream silent(nullptr);
  return termplace::RunCli(argc, argv, silent, silent, false, team.get());
}
