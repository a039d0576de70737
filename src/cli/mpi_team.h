// The team of an MPI launch: the only unit of the program that speaks MPI.
#pragma once

#include <memory>

#include "cli/process_team.h"

namespace termplace {

/// True when this process was started by an MPI launcher (mpirun, mpiexec, or srun with PMI or
/// PMIx), told by the variables the launchers set. Cost O(1).
bool LaunchedByMpi();

/// Joins the MPI launch this process is part of (MPI_Init_thread) and returns its team; the
/// team's destruction ends MPI (MPI_Finalize). Null when the program was built without MPI;
/// call only when LaunchedByMpi(). A process that dies ends the whole launch: MPI's errors
/// stay fatal, and the launcher stops the other processes.
std::unique_ptr<ProcessTeam> JoinMpiTeam(int* argc, char*** argv);

}  // namespace termplace
