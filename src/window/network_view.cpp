/*
 * Draws a picture through one transform, widget position = offset_ + picture point * zoom_, which
 * painting, hit testing and zooming share. While fitted_ holds, a resize or a new picture computes
 * that transform afresh; a wheel step or a drag clears the flag and fitToWindow sets it again. The
 * mouse handlers hand state from press through move to release, so that a release counts as a
 * click only if the pointer stayed near where it went down.
 */
#include "window/network_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "painting/picture_painter.h"

namespace termplace {
namespace {

constexpr double kMinZoom = 0.02;
constexpr double kMaxZoom = 20;
constexpr double kFitMargin = 8;  ///< pixels left free around a fitted picture

}  // namespace

NetworkView::NetworkView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 150);
  setMouseTracking(false);
  setCursor(Qt::OpenHandCursor);
  setToolTip(tr("Wheel: zoom. Drag: move. Double click: fit to the window."));
}

void NetworkView::setPicture(const NetworkPicture& picture) {
  picture_ = picture;
  fitToWindow();
}

void NetworkView::updatePicture(const NetworkPicture& picture) {
  picture_ = picture;
  // A fitted view is fitted again, since the new picture may differ in size; otherwise zoom_ and
  // offset_ stay as the user left them.
  if (fitted_) {
    fitToWindow();
  } else {
    update();
  }
}

void NetworkView::fitToWindow() {
  fitted_ = true;
  const double w = std::max(1.0, picture_.width);
  const double h = std::max(1.0, picture_.height);
  const double room = 2 * kFitMargin;
  // The smaller ratio wins, so both sides fit. A 400 x 400 picture in an 816 x 416 widget has
  // ratios 2 and 1: the zoom is 1 and the offset (208, 8). In a widget narrower than the margins
  // the ratio is negative, and the clamp lifts it to kMinZoom.
  zoom_ = std::clamp(std::min((width() - room) / w, (height() - room) / h), kMinZoom, kMaxZoom);
  offset_ = QPointF((width() - w * zoom_) / 2, (height() - h * zoom_) / 2);
  update();
}

void NetworkView::zoomAt(double factor, QPointF anchor) {
  const double next = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
  // Taken with the old zoom, so it must precede the assignment to zoom_. With offset 0, zoom 1,
  // anchor 100 and factor 2 the point is 100 and the new offset -100, which shows it at 100 again.
  const QPointF underAnchor = (anchor - offset_) / zoom_;
  zoom_ = next;
  offset_ = anchor - underAnchor * zoom_;
  fitted_ = false;
  update();
}

QPointF NetworkView::toWidget(Point p) const { return offset_ + QPointF(p.x, p.y) * zoom_; }

int NetworkView::vertexAt(QPointF at) const {
  if (zoom_ <= 0) return 0;
  const QPointF p = (at - offset_) / zoom_;
  const double r = picture_.markRadius;
  // The radius is in picture units, so the area that reacts grows with the zoom. Where marks
  // overlap, the first in the list wins.
  for (const VertexMark& m : picture_.marks) {
    const double dx = p.x() - m.centre.x;
    const double dy = p.y() - m.centre.y;
    const bool inside =
        m.square ? std::abs(dx) <= r && std::abs(dy) <= r : dx * dx + dy * dy <= r * r;
    if (inside) return m.vertex;
  }
  return 0;
}

void NetworkView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // The translation comes first so that the scale does not act on the offset; this matches
  // toWidget.
  painter.translate(offset_);
  painter.scale(zoom_, zoom_);
  PaintNetwork(painter, picture_);
}

void NetworkView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitted_) fitToWindow();
}

void NetworkView::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units. Finer devices send fractions, and the power makes two half
  // notches zoom as much as one whole.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomAt(std::pow(1.2, steps), event->position());
  event->accept();
}

void NetworkView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragFrom_ = event->position();
  pressedAt_ = event->position();
  moved_ = false;
  setCursor(Qt::ClosedHandCursor);
}

void NetworkView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // A hand that shakes a little while clicking does not drag.
  constexpr double kClickSlack = 4;
  // Measured from the press, not from the last event, so a slow drag also gets past the slack.
  // dragFrom_ stays at the press until then, and the first real move catches up the whole
  // distance.
  const QPointF away = event->position() - pressedAt_;
  if (!moved_ && std::abs(away.x()) + std::abs(away.y()) < kClickSlack) return;
  moved_ = true;
  offset_ += event->position() - dragFrom_;
  dragFrom_ = event->position();
  fitted_ = false;
  update();
}

void NetworkView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Must be read before dragging_ is cleared.
  const bool click = dragging_ && !moved_;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  if (click) {
    if (const int v = vertexAt(event->position()); v > 0) emit vertexClicked(v);
  }
}

// The window system gives a double click as press, release, double click, release: the first
// click has marked the vertex, and the double click takes that back.
void NetworkView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;                          // the release that follows ends no click
  const int v = vertexAt(event->position());  // where it was before the fit moves it
  fitToWindow();
  if (v > 0) emit vertexDoubleClicked(v);
}

}  // namespace termplace
