// The program's modules: parts of termplace-cli that only some runs need (drawing, MPI), built
// as shared objects beside it and loaded when a run needs them, so that the others start fast.
#pragma once

#include <string>

namespace termplace {

/// The module file `fileName`: beside the running program (/proc/self/exe) as the build
/// leaves it, or else in the library folder of an installed program (`cmake --install` puts
/// the program in bin/ and its modules in lib/termplace/, found from the program's own place,
/// so an installed tree may be moved); beside the program when it is in neither, for the
/// message that it is missing. Cost O(path length) and two file look-ups.
std::string ModuleBesideProgram(const std::string& fileName);

/// Loads the module at `path` (it stays loaded for the life of the process) and returns its
/// entry point `symbol`; null with a one-line reason naming `what` (such as "the drawing
/// module") in *err when the file is missing, is no module, or is one of another build (no such
/// symbol). Cost: the dynamic loading of the module and its libraries, on the first call.
void* LoadModuleEntry(const std::string& what, const std::string& path, const char* symbol,
                      std::string* err);

}  // namespace termplace
