// The drawing module: what only the draw subcommand needs (Graphviz places the vertices, Qt Gui
// paints the PNG), built as a shared module of its own. termplace-cli loads it when a picture is
// asked for, so that every other command starts without loading either.
#pragma once

#include <string>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// The picture formats draw writes, chosen by the output file's extension.
enum class PictureFormat { Svg, Png, Dot };

/// One picture to write: a network already loaded and checked, and its terminals.
struct PictureRequest {
  const massiv* KAO = nullptr;     ///< the network's KAO array
  const massiv* FO = nullptr;      ///< the network's FO array
  const massiv* layout = nullptr;  ///< terminals to highlight (may be empty)
  /// Where the network's file places its vertices: x and y (upwards) of vertex v at entries
  /// 2(v - 1) and 2(v - 1) + 1; empty: Graphviz places them.
  const std::vector<double>* sites = nullptr;
  std::string caption;                        ///< text above the picture
  std::string output;                         ///< file written
  PictureFormat format = PictureFormat::Svg;  ///< what `output` holds
};

/// The module's entry point: places the vertices, describes the picture and writes it. False
/// with the one-line reason in *err (layout failures start with "draw: ").
using DrawPictureFunction = bool (*)(const PictureRequest& request, std::string* err);

/// File name of the module, found beside the running program.
inline constexpr char kDrawModuleFile[] = "termplace-cli-draw.so";

/// Name of the entry point (extern "C"). The number changes with PictureRequest, so that a
/// module left from another build is refused instead of misread.
inline constexpr char kDrawPictureSymbol[] = "termplace_draw_picture_v2";

}  // namespace termplace
