#include "cli/cli_draw.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "cli/cli_parse.h"
#include "cli/draw_module.h"
#include "input/graph_file.h"

namespace termplace {

std::string drawModulePathForTesting;

namespace {

bool FormatOf(const std::string& path, PictureFormat* format) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".svg")
    *format = PictureFormat::Svg;
  else if (ext == ".png")
    *format = PictureFormat::Png;
  else if (ext == ".dot")
    *format = PictureFormat::Dot;
  else
    return false;
  return true;
}

/// The drawing module's file: beside the running program (or drawModulePathForTesting).
std::string DrawModulePath() {
  if (!drawModulePathForTesting.empty()) return drawModulePathForTesting;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kDrawModuleFile;
  return (self.parent_path() / kDrawModuleFile).string();
}

/// Loads the drawing module (once per process: it stays loaded, as Qt expects of a library
/// that has made an application) and returns its entry point, or null with the reason in *err.
/// Cost: the dynamic loading of Qt Gui and Graphviz, tens of milliseconds, on the first call.
DrawPictureFunction LoadDrawModule(std::string* err) {
  const std::string path = DrawModulePath();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    *err = "draw: the drawing module " + path + " cannot be loaded (" +
           (reason != nullptr ? reason : "unknown reason") +
           "); it is built with termplace-cli and must stay beside it";
    return nullptr;
  }
  void* entry = dlsym(module, kDrawPictureSymbol);
  if (entry == nullptr) {
    *err = "draw: " + path + " is not this build's drawing module (no " +
           kDrawPictureSymbol + "); rebuild termplace-cli";
    return nullptr;
  }
  return reinterpret_cast<DrawPictureFunction>(entry);
}

}  // namespace

int RunDraw(const CommandArgs& args, CommandIo& io) {
  PictureFormat format;
  if (args.output.empty())
    return ReportBadInput(io, "draw: -o OUT.svg, OUT.png or OUT.dot is required");
  if (!FormatOf(args.output, &format)) {
    return ReportBadInput(
        io, "draw: -o '" + args.output + "': the file name must end in .svg, .png or .dot");
  }
  // Any valid probability serves: a picture shows no probabilities.
  Graph graph;
  std::string error;
  if (!LoadGraphFile(args.file, 0.5, &graph, &error)) return ReportBadInput(io, error);
  const std::size_t n = VertexCountOf(graph.KAO);
  massiv layout;
  if (!args.terminals.empty() &&
      !ParseTerminalList("--terminals", args.terminals, n, &layout, &error)) {
    return ReportBadInput(io, error);
  }

  const DrawPictureFunction draw = LoadDrawModule(&error);
  if (draw == nullptr) return ReportBadInput(io, error);
  PictureRequest request;
  request.KAO = &graph.KAO;
  request.FO = &graph.FO;
  request.layout = &layout;
  request.caption = std::filesystem::path(args.file).filename().string();
  request.output = args.output;
  request.format = format;
  if (!draw(request, &error)) return ReportBadInput(io, error);
  return 0;
}

}  // namespace termplace
