// termplace-cli built without MPI: an MPI launch is told apart, but cannot be joined.
#include <cstdlib>

#include "cli/mpi_team.h"

namespace termplace {

bool LaunchedByMpi() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

std::unique_ptr<ProcessTeam> JoinMpiTeam(int*, char***) { return nullptr; }

}  // namespace termplace
