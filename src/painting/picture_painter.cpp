/*
 * Draws a network picture with Qt and turns it into an image file. One painting routine does all
 * the drawing in picture units, so a caller's painter and an off-screen image get the same result,
 * and only the painter's scale differs. The file path picks a scale, renders, adds a caption band
 * if there is a caption, encodes in memory and then hands the bytes to the text file writer. The
 * PNG function is that same path with the format fixed.
 */
#include "painting/picture_painter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImageWriter>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "drawing/text_file.h"

namespace termplace {

// The save and restore pair gives the caller back its own pen, brush, font and render hints.
void PaintNetwork(QPainter& painter, const NetworkPicture& picture) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRectF(0, 0, picture.width, picture.height), ToQColor(picture.background));

  // Edges run between mark centres, so they go first and the filled marks then cover their ends.
  QPen edgePen(ToQColor(picture.edgeColour), picture.edgeWidth);
  edgePen.setCapStyle(Qt::RoundCap);
  painter.setPen(edgePen);
  for (const EdgeLine& e : picture.edges) {
    painter.drawLine(QLineF(e.from.x, e.from.y, e.to.x, e.to.y));
  }

  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  // The size is in picture units and grows with the painter's scale. Qt accepts only pixel sizes
  // above 0, hence the floor of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(picture.fontSize))));
  QFont terminalFont = font;
  terminalFont.setBold(true);
  const double r = picture.markRadius;
  for (const VertexMark& m : picture.marks) {
    // Set again for each mark, because the label below replaces the pen with its text colour.
    painter.setPen(
        QPen(ToQColor(m.stroke), m.terminal ? picture.terminalStrokeWidth : picture.strokeWidth));
    painter.setBrush(ToQColor(m.fill));
    const QRectF box(m.centre.x - r, m.centre.y - r, 2 * r, 2 * r);
    if (m.square) {
      painter.drawRect(box);
    } else {
      painter.drawEllipse(box);
    }
    painter.setPen(ToQColor(m.text));
    painter.setFont(m.terminal ? terminalFont : font);
    painter.drawText(box, Qt::AlignCenter, QString::fromStdString(m.label));
  }
  painter.restore();
}

QImage RenderNetwork(const NetworkPicture& picture, double scale) {
  // Rounded up so that a fractional last column or row is kept: 100.5 units at scale 2 give 201
  // pixels, at scale 1 they give 101.
  const int width = std::max(1, static_cast<int>(std::ceil(picture.width * scale)));
  const int height = std::max(1, static_cast<int>(std::ceil(picture.height * scale)));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // Covers the whole image, including the part of a rounded-up edge pixel that the scaled
  // background rectangle does not fill.
  image.fill(ToQColor(picture.background));
  QPainter painter(&image);
  painter.scale(scale, scale);
  PaintNetwork(painter, picture);
  painter.end();
  return image;
}

bool WriteNetworkImage(const NetworkPicture& picture, const std::string& path, const char* format,
                       std::string* err) {
  // A picture of thousands of vertices is drawn smaller rather than as an image of gigabytes;
  // a small one larger, so that its numbers can be read.
  const double side = std::max({picture.width, picture.height, 1.0});
  // A side of 300 gives scale 4, 8192 gives 0.5, and 2000 stays at 1. The floor of 1.0 on the side
  // keeps the division defined for an empty picture.
  const double scale = side < kSmallestImageSide ? kSmallestImageSide / side
                       : side > kLargestPngSide  ? kLargestPngSide / side
                                                 : 1.0;
  const QImage drawing = RenderNetwork(picture, scale);
  QImage image = drawing;
  if (!picture.caption.empty()) {
    // The caption in a band of its own above the drawing, in proportion to the image.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A drawing 1200 pixels wide gets a 20 pixel font and a 40 pixel band; below 900 wide the
    // minimum of 14 applies.
    font.setPixelSize(std::max(14, drawing.width() / 60));
    const int band = font.pixelSize() * 2;
    image = QImage(drawing.width(), drawing.height() + band, QImage::Format_ARGB32_Premultiplied);
    image.fill(ToQColor(picture.background));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(ToQColor(picture.edgeColour).darker(200));
    painter.drawText(QRect(font.pixelSize() / 2, 0, drawing.width() - font.pixelSize(), band),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(picture.caption));
    painter.drawImage(0, band, drawing);
    painter.end();
  }
  // Encoded in memory first, so that the file is written by one checked write whose failure
  // (a full disk, a refused device) is told by its system reason.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // JPEG has no alpha channel, so the image is made opaque first.
  if (!writer.write(std::string_view(format) == "jpeg" ? image.convertToFormat(QImage::Format_RGB32)
                                                       : image)) {
    if (err) *err = path + ": cannot encode the picture: " + writer.errorString().toStdString();
    return false;
  }
  // The length is passed explicitly because encoded bytes may contain zeros.
  return WriteTextFile(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                       err);
}

bool WriteNetworkPng(const NetworkPicture& picture, const std::string& path, std::string* err) {
  return WriteNetworkImage(picture, path, "png", err);
}

}  // namespace termplace
