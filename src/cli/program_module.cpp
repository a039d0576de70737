#include "cli/program_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace termplace {

std::string ModuleBesideProgram(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fileName;
  const std::filesystem::path beside = self.parent_path() / fileName;
  if (std::filesystem::exists(beside, error)) return beside.string();
  const std::filesystem::path installed =
      self.parent_path() / TERMPLACE_MODULES_FROM_PROGRAM / fileName;
  if (std::filesystem::exists(installed, error)) return installed.lexically_normal().string();
  return beside.string();
}

void* LoadModuleEntry(const std::string& what, const std::string& path, const char* symbol,
                      std::string* err) {
  // Never closed: a module's objects (an MPI team, Qt's application) may outlive the call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* text = dlerror();
    std::string reason = text != nullptr ? text : "unknown reason";
    // The loader's reason starts with the path when the module itself is at fault.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    *err = what + " " + path + " cannot be loaded (" + reason +
           "); it is built with termplace-cli and must stay beside it";
    return nullptr;
  }
  void* entry = dlsym(module, symbol);
  if (entry == nullptr) {
    *err = what + " " + path + " is not the one of this build (it has no " + symbol +
           "); rebuild termplace-cli";
    return nullptr;
  }
  return entry;
}

}  // namespace termplace
