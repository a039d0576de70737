// Painting a network picture with Qt: on screen, into an image, into a PNG file.
#pragma once

#include <QColor>
#include <QImage>

#include <string>

#include "drawing/network_picture.h"

class QPainter;

namespace termplace {

/// The Qt colour of an Rgb.
inline QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

/// Paints the picture in picture units with its top left corner at the painter's origin: the
/// background, then the edges, then the marks with their numbers. O(n + m).
void PaintNetwork(QPainter& painter, const NetworkPicture& picture);

/// The picture in an image of `scale` pixels per picture unit (at least 1 x 1 pixel). Text
/// needs a QGuiApplication. O(n + m + pixels).
QImage RenderNetwork(const NetworkPicture& picture, double scale = 1.0);

/// Longest side of a PNG picture, in pixels.
inline constexpr double kLargestPngSide = 4096;

/// Shortest long side of a PNG or JPEG picture, in pixels: small pictures are scaled up so that
/// the numbers stay readable when printed or zoomed.
inline constexpr double kSmallestImageSide = 1200;

/// Writes RenderNetwork(picture) as an image file in `format` ("png" or "jpeg"), scaled so that
/// its longer side is from kSmallestImageSide to kLargestPngSide pixels, with the picture's
/// caption (when it has one) in a band above the drawing. Returns false with the reason in
/// `err`. O(n + m + pixels).
[[nodiscard]] bool WriteNetworkImage(const NetworkPicture& picture, const std::string& path,
                                     const char* format, std::string* err);

/// WriteNetworkImage as PNG.
[[nodiscard]] bool WriteNetworkPng(const NetworkPicture& picture, const std::string& path,
                                   std::string* err);

}  // namespace termplace
