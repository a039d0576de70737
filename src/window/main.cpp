// The window program: the random source is seeded, the windows built, the event loop run.
#include <QApplication>

#include "search/random_source.h"
#include "window/form1.h"
#include "window/network_window.h"
#include "window/network_wiring.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  termplace::ProcessRandom();  // seeded from the clock before the window exists
  termplace::TForm1 Form1;
  termplace::NetworkWindow Network;  // shown by the first Load
  termplace::ConnectNetworkWindow(Form1, Network);
  Form1.show();
  return QApplication::exec();
}
