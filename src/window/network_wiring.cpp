#include "window/network_wiring.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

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

/// The band at the top left of the main window's frame that holds its controls: down to below
/// "Close", across to the right of "One Layout" and "Close", with room for the frame and a
/// vertical scroll bar.
QSize ControlBand(const TForm1& form) {
  const QPoint inside = form.geometry().topLeft() - form.frameGeometry().topLeft();
  int right = 0;
  int bottom = 0;
  for (const char* name : {"Button3", "Button4"}) {
    if (const auto* button = form.findChild<const QWidget*>(QString::fromLatin1(name))) {
      const QPoint corner = button->mapTo(&form, QPoint(button->width(), button->height()));
      right = std::max(right, corner.x());
      bottom = std::max(bottom, corner.y());
    }
  }
  const int bar = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  constexpr int kMargin = 8;
  return {inside.x() * 2 + right + kMargin + bar, inside.y() + bottom + kMargin};
}

}  // namespace

WindowPlaces PlaceNetworkWindow(const QRect& main, const QRect& available, const QSize& keep) {
  WindowPlaces places{main.intersected(available), {}};
  if (places.main.isEmpty()) places.main = QRect(available.topLeft(), main.size()) & available;
  const int rightRoom = available.right() - places.main.right();
  const int leftRoom = places.main.left() - available.left();
  if (std::max(rightRoom, leftRoom) < kNetworkMinWidth) {
    const int narrowed = available.width() - kNetworkMinWidth;
    if (narrowed >= std::min(keep.width(), places.main.width())) {
      // No side is wide enough: the main window gives up width on the right.
      const int mainWidth = std::max(1, std::min(places.main.width(), narrowed));
      places.main = QRect(available.left(), places.main.top(), mainWidth, places.main.height());
      const int room = available.right() - places.main.right();
      places.network = QRect(places.main.right() + 1, available.top(),
                             std::min(room, kNetworkMaxWidth), available.height());
      return places;
    }
    // Narrowing would hide commands: the Network window goes over the main window's lower
    // right part instead (the marks of the population), below its controls.
    places.main.moveLeft(available.left());
    places.main &= available;
    const int right = places.main.left() + keep.width();
    const int width =
        std::clamp(available.right() + 1 - right, kNetworkOverWidth, kNetworkMaxWidth);
    int top = places.main.top() + keep.height();
    if (available.bottom() + 1 - top < kNetworkMinWidth / 2) top = available.top();
    places.network = QRect(std::max(available.left(), available.right() + 1 - width), top,
                           std::min(width, available.width()), available.bottom() + 1 - top);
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
        const WindowPlaces places = PlaceNetworkWindow(
            form.frameGeometry(), screen->availableGeometry(), ControlBand(form));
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
  // The marks on the drawing are where the next run may put its terminals.
  QObject::connect(&network, &NetworkWindow::siteMarksChanged, &form,
                   [&form, &network] { form.session().inputs.rules = network.siteMarks(); });
  form.installEventFilter(new CloseAlong(&form, &network));
  // Escape stops the running command from the Network window too, as in the main window.
  auto* stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), &network);
  QObject::connect(stopKey, &QShortcut::activated, &form, &TForm1::StopCommand);
}

}  // namespace termplace
