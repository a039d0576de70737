// The drawing module's one entry point (see draw_module.h); the only unit of the command line
// that sees Graphviz and Qt.
#include "cli/draw_module.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

#include "drawing/dot_writer.h"
#include "drawing/graph_layout.h"
#include "drawing/network_picture.h"
#include "drawing/svg_writer.h"
#include "painting/picture_painter.h"

namespace termplace {
namespace {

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

/// Places the vertices, then writes the picture in the requested format. Cost: the layout's
/// (Graphviz) plus O(n + m), plus the pixels for a PNG.
bool DrawPicture(const PictureRequest& request, std::string* err) {
  NetworkPositions positions;
  std::string error;
  if (request.sites != nullptr && !request.sites->empty()) {
    std::vector<Point> sites(request.sites->size() / 2);
    for (std::size_t v = 0; v < sites.size(); ++v) {
      sites[v] = {(*request.sites)[2 * v], (*request.sites)[2 * v + 1]};
    }
    positions = PositionsFromSites(*request.KAO, *request.FO, sites);
  } else if (!ComputePositions(*request.KAO, *request.FO, LayoutMethod::Auto, &positions, &error)) {
    if (err) *err = "draw: " + error;
    return false;
  }
  const NetworkPicture picture = DescribeNetwork(positions, *request.layout, request.caption);
  switch (request.format) {
    case PictureFormat::Svg:
      return WritePictureSvg(picture, request.output, err);
    case PictureFormat::Dot:
      return WritePictureDot(picture, request.output, err);
    case PictureFormat::Png:
      return WritePng(picture, request.output, err);
  }
  if (err) *err = "draw: unknown picture format";
  return false;
}

}  // namespace
}  // namespace termplace

/// The entry point termplace-cli looks up by name (kDrawPictureSymbol).
extern "C" __attribute__((visibility("default"))) bool termplace_draw_picture_v2(
    const termplace::PictureRequest& request, std::string* err) {
  return termplace::DrawPicture(request, err);
}

// The entry point has the signature the loader casts it to.
[[maybe_unused]] static constexpr termplace::DrawPictureFunction kEntryPoint =
    &termplace_draw_picture_v2;
