#include "window/network_wiring.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <memory>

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

/// Gives a top-level window the frame `frame`, assuming decorations as wide as `model`'s (a
/// window not yet shown has no frame of its own to measure).
void SetFrame(QWidget& window, const QRect& frame, const QWidget& model) {
  const QRect outer = model.frameGeometry();
  const QRect inner = model.geometry();
  const QMargins decorations(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
  window.setGeometry(frame.marginsRemoved(decorations));
}

}  // namespace

WindowPlaces PlaceNetworkWindow(const QRect& main, const QRect& available) {
  WindowPlaces places{main.intersected(available), {}};
  if (places.main.isEmpty()) places.main = QRect(available.topLeft(), main.size()) & available;
  const int rightRoom = available.right() - places.main.right();
  const int leftRoom = places.main.left() - available.left();
  if (std::max(rightRoom, leftRoom) < kNetworkMinWidth) {
    // No side is wide enough: the main window gives up width on the right.
    const int mainWidth =
        std::max(1, std::min(places.main.width(), available.width() - kNetworkMinWidth));
    places.main = QRect(available.left(), places.main.top(), mainWidth, places.main.height());
    const int room = available.right() - places.main.right();
    places.network = QRect(places.main.right() + 1, available.top(),
                           std::min(room, kNetworkMaxWidth), available.height());
    return places;
  }
  const int width = std::min(std::max(rightRoom, leftRoom), kNetworkMaxWidth);
  const int left = rightRoom >= leftRoom ? places.main.right() + 1 : places.main.left() - width;
  places.network = QRect(left, available.top(), width, available.height());
  return places;
}

void ConnectNetworkWindow(TForm1& form, NetworkWindow& network) {
  QObject::connect(&form, &TForm1::graphLoaded, &network, &NetworkWindow::showGraph);
  // The first showing places the window beside the main one, within the screen.
  auto placed = std::make_shared<bool>(false);
  QObject::connect(&form, &TForm1::networkViewRequested, &network, [&form, &network, placed] {
    if (!*placed && form.isVisible()) {
      *placed = true;
      if (const QScreen* screen = form.screen()) {
        const WindowPlaces places =
            PlaceNetworkWindow(form.frameGeometry(), screen->availableGeometry());
        if (places.main != form.frameGeometry()) SetFrame(form, places.main, form);
        SetFrame(network, places.network, form);
      }
    }
    network.showView();
  });
  QObject::connect(&form, &TForm1::searchStarted, &network, &NetworkWindow::startSearch);
  QObject::connect(&form, &TForm1::resultsCleared, &network, &NetworkWindow::clearResult);
  QObject::connect(&form, &TForm1::generationFinished, &network, &NetworkWindow::addGeneration);
  QObject::connect(&form, &TForm1::layoutEvaluated, &network, &NetworkWindow::showLayout);
  form.installEventFilter(new CloseAlong(&form, &network));
}

}  // namespace termplace
