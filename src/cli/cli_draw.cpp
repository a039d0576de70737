#include "cli/cli_draw.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/cli_parse.h"
#include "drawing/dot_writer.h"
#include "drawing/graph_layout.h"
#include "drawing/network_picture.h"
#include "drawing/svg_writer.h"
#include "input/graph_file.h"
#include "painting/picture_painter.h"

namespace termplace {
namespace {

enum class PictureFormat { Svg, Png, Dot };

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

/// Drops Qt's own notes (such as a missing runtime folder, which painting an image does not
/// need): the command line's standard error carries only its own messages.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

/// Paints the PNG. Text needs a Qt Gui application; a command line has no screen, so one is
/// made for the offscreen platform when the process has none yet.
bool WritePng(const NetworkPicture& picture, const std::string& path, std::string* err) {
  const QtMessageHandler previous = qInstallMessageHandler(QuietQt);
  struct Restore {
    QtMessageHandler handler;
    ~Restore() { qInstallMessageHandler(handler); }
  } restore{previous};
  // Qt takes the arguments it knows out of argv: a fresh copy for every application made here,
  // declared before the application so that it outlives it.
  char name[] = "termplace-cli";
  char option[] = "-platform";
  char platform[] = "offscreen";
  char* argv[] = {name, option, platform, nullptr};
  int argc = 3;
  std::unique_ptr<QGuiApplication> app;
  if (QCoreApplication::instance() == nullptr) {
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    if (err) *err = "draw: PNG pictures need a Qt Gui application in this process";
    return false;
  }
  return WriteNetworkPng(picture, path, err);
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

  NetworkPositions positions;
  if (!ComputePositions(graph.KAO, graph.FO, LayoutMethod::Auto, &positions, &error)) {
    return ReportBadInput(io, "draw: " + error);
  }
  const std::string caption = std::filesystem::path(args.file).filename().string();
  const NetworkPicture picture = DescribeNetwork(positions, layout, caption);
  bool written = false;
  switch (format) {
    case PictureFormat::Svg:
      written = WritePictureSvg(picture, args.output, &error);
      break;
    case PictureFormat::Dot:
      written = WritePictureDot(picture, args.output, &error);
      break;
    case PictureFormat::Png:
      written = WritePng(picture, args.output, &error);
      break;
  }
  if (!written) return ReportBadInput(io, error);
  return 0;
}

}  // namespace termplace
