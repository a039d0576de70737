// Entry point of termplace-cli, alone or as one process of an MPI launch.
#include <unistd.h>

#include <iostream>
#include <memory>

#include "cli/cli_app.h"
#include "cli/mpi_team.h"
#include "cli/process_team.h"

int main(int argc, char** argv) {
  // MPI is started only under an MPI launcher: a process started alone (most runs, and every
  // script calling it in a loop) neither pays MPI's start-up nor needs its runtime to work.
  std::unique_ptr<termplace::ProcessTeam> team;
  if (termplace::LaunchedByMpi()) {
    team = termplace::JoinMpiTeam(&argc, &argv);
    if (!team) {
      // Each process would run the whole command and print it: refuse instead.
      std::cerr << "termplace-cli: started by an MPI launcher, but built without MPI "
                   "(configure with -DTERMPLACE_WITH_MPI=ON)\n";
      return termplace::kExitBadInput;
    }
  }
  if (!team) team = termplace::MakeLoneTeam();
  if (team->rank() == 0) {
    return termplace::RunCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                             team.get());
  }
  // The other processes work and print nothing: process 0 reports for the team.
  std::ostream silent(nullptr);
  return termplace::RunCli(argc, argv, silent, silent, false, team.get());
}
