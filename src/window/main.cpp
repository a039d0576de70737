// The window program: the random source is seeded, the windows built, the event loop run.
#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/random_source.h"
#include "window/form1.h"
#include "window/network_window.h"
#include "window/network_wiring.h"

namespace {

/// How long the program waits, once its window is closed, for a command in the background to
/// stop after the evaluation in progress.
constexpr int kStopGraceMs = 1000;

/// Room left for the window frame and title bar when the design does not fit the screen.
constexpr int kFrameAllowance = 48;

/// What `termplace --help` prints.
constexpr const char* kUsage =
    "Usage: termplace [--help] [--version]\n"
    "\n"
    "Terminal placement in networks with unreliable vertices: opens the window, in which a\n"
    "network file is loaded, one layout evaluated (One Layout) or the most reliable layout\n"
    "searched for (Start GA). termplace-cli runs the same computations from the command line.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

/// Answers --help and --version on standard output without opening a window: true when one
/// of them was given (*status is then the exit status).
bool AnswerWithoutWindow(int argc, char** argv, int* status) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("termplace %s\n", TERMPLACE_VERSION);
    } else {
      continue;
    }
    *status = std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 2;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnswerWithoutWindow(argc, argv, &status)) return status;
  QApplication app(argc, argv);
  termplace::ProcessRandom();  // seeded from the clock before the window exists
  termplace::TForm1 Form1;
  // On a screen smaller than the design the window starts as large as the screen allows; its
  // scroll bars reach the rest.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    QSize fit(std::min(Form1.width(), room.width() - kFrameAllowance / 4),
              std::min(Form1.height(), room.height() - kFrameAllowance));
    // A vertical scroll bar takes its width from the client area: where the screen is wide
    // enough the window grows by that width, so that no horizontal scroll bar is needed.
    if (fit.height() < Form1.height()) {
      const int bar = Form1.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      fit.setWidth(std::min(Form1.width() + bar, room.width() - kFrameAllowance / 4));
    }
    if (fit != Form1.size()) Form1.resize(fit.expandedTo(QSize(200, 200)));
  }
  termplace::NetworkWindow Network;  // shown by the first Load
  termplace::ConnectNetworkWindow(Form1, Network);
  Form1.show();
  const int status = QApplication::exec();
  // Closing the window asked a running command to stop. An evaluation can take long: after a
  // short grace the process ends without waiting for it, leaving the worker thread behind.
  // Nothing is lost that way (the program writes no file), and no destructor runs that the
  // worker still needs.
  if (!Form1.WaitForRun(kStopGraceMs)) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
