// Telling an MPI launch apart, and joining it through the MPI module.
#include <cstdlib>

#include "cli/mpi_team.h"
#include "cli/program_module.h"

namespace termplace {

// One variable of the list being present is enough, whatever its value, because only the null
// return of getenv is tested.
bool LaunchedByMpi() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

std::unique_ptr<ProcessTeam> JoinMpiTeam(int* argc, char*** argv, std::string* err) {
#ifdef TERMPLACE_WITH_MPI
  // The cast is unchecked at run time, so the module's entry point must keep exactly the
  // JoinMpiTeamFunction signature. On null, err already holds the loader's reason.
  const auto join = reinterpret_cast<JoinMpiTeamFunction>(LoadModuleEntry(
      "the MPI module", ModuleBesideProgram(kMpiModuleFile), kJoinMpiTeamSymbol, err));
  if (join == nullptr) return nullptr;
  std::unique_ptr<ProcessTeam> team;
  join(argc, argv, &team);
  return team;
#else
  (void)argc;
  (void)argv;
  *err = "started by an MPI launcher, but built without MPI (configure with "
         "-DTERMPLACE_WITH_MPI=ON)";
  return nullptr;
#endif
}

}  // namespace termplace
