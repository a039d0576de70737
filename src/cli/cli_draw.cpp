/*
 * Writes a loaded network, with optional terminals, as a picture or as GraphML. RunDraw checks the
 * output name first, then loads the network and reads the terminals, and only then splits: GraphML
 * goes through the network writer shared with convert, while the picture formats go to a function
 * looked up in a separately loaded module. Wrong input is thus reported before the module is
 * touched, and GraphML output works without it.
 */
#include "cli/cli_draw.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/cli_convert.h"
#include "cli/cli_parse.h"
#include "cli/command_kit.h"
#include "cli/draw_module.h"
#include "cli/program_module.h"
#include "input/network_file.h"

namespace termplace {

std::string drawModulePathForTesting;

namespace {

// Only the last suffix counts and its case does not: "net.v2.PNG" gives ".png". On false *format
// keeps its value.
bool FormatOf(const std::string& path, PictureFormat* format) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The character goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold for non-ASCII bytes.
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

/// Loads the drawing module (drawModulePathForTesting, or beside the running program) and
/// returns its entry point, or null with the reason in *err.
DrawPictureFunction LoadDrawModule(std::string* err) {
  const std::string path = drawModulePathForTesting.empty() ? ModuleBesideProgram(kDrawModuleFile)
                                                            : drawModulePathForTesting;
  // The cast is not checked by the compiler: DrawPictureFunction has to match the signature the
  // module exports under this symbol.
  return reinterpret_cast<DrawPictureFunction>(
      LoadModuleEntry("draw: the drawing module", path, kDrawPictureSymbol, err));
}

}  // namespace

int RunDraw(const RunOptions& args, CommandIo& io) {
  PictureFormat format = PictureFormat::Svg;
  if (args.output.empty())
    return ReportBadInput(io, "draw: -o OUT.svg, OUT.png, OUT.dot or OUT.graphml is required");
  // Tested before FormatOf, which does not know .graphml and would refuse it. For GraphML `format`
  // keeps its initial value and is not read.
  const bool graphml = GuessNetworkFormat(args.output) == NetworkFormat::Graphml;
  if (!graphml && !FormatOf(args.output, &format)) {
    return ReportBadInput(io, "draw: -o '" + args.output +
                                  "': the file name must end in .svg, .png, .dot or .graphml");
  }
  // A picture shows no probabilities: none is required, those given are checked.
  LoadOptions load = args.load;
  std::string error;
  load.requireProbabilities = false;
  NetworkFile network;
  if (!LoadNetworkFile(args.file, load, &network, &error)) return ReportBadInput(io, error);
  for (const std::string& warning : network.warnings) {
    io.err << "termplace-cli: warning: " << warning << '\n';
  }
  const Graph& graph = network.graph;
  const std::size_t n = VertexCountOf(graph.KAO);
  // Coordinates are flattened in the order of the positions, entry i at 2i and 2i + 1: (1, 2) and
  // (3, 4) become 1, 2, 3, 4. Without positions the vector stays empty.
  std::vector<double> sites;
  for (const SitePosition& at : network.positions) {
    sites.push_back(at.x);
    sites.push_back(at.y);
  }
  massiv layout;
  if (!args.terminals.empty() &&
      !ParseTerminalList("--terminals", args.terminals, n, &layout, &error)) {
    return ReportBadInput(io, error);
  }

  if (graphml) {
    // GraphML is no picture: the network with its terminals, for other tools to draw.
    if (!WriteNetworkFile(io, args.output, NetworkFormat::Graphml, network, layout, &error)) {
      return ReportBadInput(io, "draw: " + error);
    }
    return 0;
  }
  const DrawPictureFunction draw = LoadDrawModule(&error);
  if (draw == nullptr) return ReportBadInput(io, error);
  // The request points at locals of this function, so these pointers are valid only until RunDraw
  // returns.
  PictureRequest request;
  request.KAO = &graph.KAO;
  request.FO = &graph.FO;
  request.layout = &layout;
  request.sites = &sites;
  request.caption = std::filesystem::path(args.file).filename().string();
  request.output = args.output;
  request.format = format;
  if (!draw(request, &error)) return ReportBadInput(io, error);
  return 0;
}

}  // namespace termplace
