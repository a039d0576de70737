// The window program: the random source is seeded, the window built, the event loop run.
#include <QApplication>

#include "search/random_source.h"
#include "window/form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  termplace::ProcessRandom();  // seeded from the clock before the window exists
  termplace::TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
