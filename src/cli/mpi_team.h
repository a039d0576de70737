// The team of an MPI launch. MPI itself is spoken only by the MPI module (mpi_team.cpp and the
// units it uses, built as termplace-cli-mpi.so beside the program): a process started alone
// never loads MPI's libraries.
#pragma once

#include <memory>
#include <string>

#include "cli/process_team.h"

namespace termplace {

/// True when this process was started by an MPI launcher (mpirun, mpiexec, or srun with PMI or
/// PMIx), told by the variables the launchers set. Cost O(1).
bool LaunchedByMpi();

/// Joins the MPI launch this process is part of (MPI_Init_thread) and returns its team; the
/// team's destruction ends MPI (MPI_Finalize). Call only when LaunchedByMpi(). Null with the
/// reason in *err when the program was built without MPI or its MPI module cannot be loaded.
/// A process that dies ends the whole launch: MPI's errors stay fatal, and the launcher stops
/// the other processes.
std::unique_ptr<ProcessTeam> JoinMpiTeam(int* argc, char*** argv, std::string* err);

/// The MPI module's entry point: joins the launch and puts its team in *team.
using JoinMpiTeamFunction = void (*)(int* argc, char*** argv, std::unique_ptr<ProcessTeam>* team);

/// File name of the MPI module, found beside the running program.
inline constexpr char kMpiModuleFile[] = "termplace-cli-mpi.so";

/// Name of the MPI module's entry point (extern "C"); the number changes with ProcessTeam.
inline constexpr char kJoinMpiTeamSymbol[] = "termplace_join_mpi_team_v1";

}  // namespace termplace
