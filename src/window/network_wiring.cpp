#include "window/network_wiring.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include "window/form1.h"
#include "window/network_window.h"

namespace termplace {
namespace {

/// Closes the Network window when the main window gets its close event.
class CloseAlong : public QObject {
 public:
  CloseAlong(QObject* parent, NetworkWindow* network) : QObject(parent), network_(network) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && network_ != nullptr) network_->close();
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<NetworkWindow> network_;
};

}  // namespace

void ConnectNetworkWindow(TForm1& form, NetworkWindow& network) {
  QObject::connect(&form, &TForm1::graphLoaded, &network, &NetworkWindow::showGraph);
  QObject::connect(&form, &TForm1::networkViewRequested, &network, &NetworkWindow::showView);
  QObject::connect(&form, &TForm1::searchStarted, &network, &NetworkWindow::startSearch);
  QObject::connect(&form, &TForm1::resultsCleared, &network, &NetworkWindow::clearResult);
  QObject::connect(&form, &TForm1::generationFinished, &network, &NetworkWindow::addGeneration);
  QObject::connect(&form, &TForm1::layoutEvaluated, &network, &NetworkWindow::showLayout);
  form.installEventFilter(new CloseAlong(&form, &network));
}

}  // namespace termplace
