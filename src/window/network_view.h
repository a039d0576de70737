// The drawing of the network: a picture the user zooms with the wheel and pans by dragging.
#pragma once

#include <QPointF>
#include <QWidget>

#include "drawing/network_picture.h"

namespace termplace {

/// Shows one NetworkPicture. It fits the window until the user zooms or pans; a double click
/// fits it again.
class NetworkView : public QWidget {
  Q_OBJECT

 public:
  /// A view without a picture.
  explicit NetworkView(QWidget* parent = nullptr);

  /// Replaces the picture and fits it to the widget.
  void setPicture(const NetworkPicture& picture);
  /// Replaces the picture, keeping the zoom and position (new terminals on the same network).
  void updatePicture(const NetworkPicture& picture);
  /// The picture shown.
  const NetworkPicture& picture() const { return picture_; }

  /// Scales and centres the picture so that all of it shows.
  void fitToWindow();
  /// Pixels per picture unit.
  double zoom() const { return zoom_; }
  /// Multiplies the zoom by `factor`, keeping the picture point under `anchor` (widget pixels) in
  /// place.
  void zoomAt(double factor, QPointF anchor);
  /// Where a picture point shows in the widget.
  QPointF toWidget(Point p) const;
  /// The vertex whose mark lies under `at` (widget pixels), 0 for none. O(n).
  int vertexAt(QPointF at) const;

 signals:
  /// A click (press and release without dragging) on the mark of vertex `vertex`.
  void vertexClicked(int vertex);
  /// A double click on the mark of vertex `vertex` (its first click came as vertexClicked; the
  /// drawing is fitted as on any double click).
  void vertexDoubleClicked(int vertex);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  NetworkPicture picture_;
  double zoom_ = 1;
  QPointF offset_;      ///< widget position of the picture's top left corner
  bool fitted_ = true;  ///< follows the widget's size until the user zooms or pans
  bool dragging_ = false;
  QPointF dragFrom_;
  QPointF pressedAt_;   ///< where the left button went down
  bool moved_ = false;  ///< the pointer moved far enough since the press to be a drag
};

}  // namespace termplace
