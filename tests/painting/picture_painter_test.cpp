// Network pictures painted offscreen: a mark at every vertex in its colour, terminals in theirs,
// background between them, and PNG files that read back at the picture's size.
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "drawing_test_graphs.h"
#include "painting/picture_painter.h"

namespace termplace {
namespace {

NetworkPicture Picture(const testing::TestGraph& g, const massiv& layout) {
  NetworkPositions positions;
  std::string err;
  if (!ComputePositions(g.KAO, g.FO, LayoutMethod::Auto, &positions, &err))
    qFatal("%s", err.c_str());
  return DescribeNetwork(positions, layout);
}

/// True when the colours differ by at most `slack` in every channel.
bool Near(QColor a, QColor b, int slack = 24) {
  return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
         std::abs(a.blue() - b.blue()) <= slack;
}

/// The colour of the mark of vertex m in an image painted at `scale`: read below the number.
QColor MarkColour(const QImage& image, const NetworkPicture& picture, const VertexMark& m,
                  double scale) {
  const double x = m.centre.x * scale;
  const double y = (m.centre.y + 0.72 * picture.markRadius) * scale;
  return image.pixelColor(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

}  // namespace

class PicturePainterTest : public QObject {
  Q_OBJECT

 private slots:
  void everyVertexHasAMarkInTheColourOfItsKind() {
    const std::vector<int> terminals{3, 12, 25};
    for (double scale : {1.0, 2.0}) {
      const NetworkPicture picture = Picture(testing::Grid(5, 5), testing::LayoutOf(25, terminals));
      const QImage image = RenderNetwork(picture, scale);
      QCOMPARE(image.width(), static_cast<int>(std::ceil(picture.width * scale)));
      QCOMPARE(image.height(), static_cast<int>(std::ceil(picture.height * scale)));
      for (const VertexMark& m : picture.marks) {
        const bool terminal =
            std::find(terminals.begin(), terminals.end(), m.vertex) != terminals.end();
        const QColor expected = ToQColor(terminal ? palette::kTerminalFill : palette::kVertexFill);
        const QColor seen = MarkColour(image, picture, m, scale);
        QVERIFY2(Near(seen, expected),
                 qPrintable(QStringLiteral("vertex %1 at scale %2: %3, expected %4")
                                .arg(m.vertex)
                                .arg(scale)
                                .arg(seen.name(), expected.name())));
      }
      // The middle of a grid square holds no mark and no line.
      const Point a = picture.marks[0].centre;
      const Point d = picture.marks[6].centre;
      const QColor middle = image.pixelColor(static_cast<int>((a.x + d.x) / 2 * scale),
                                             static_cast<int>((a.y + d.y) / 2 * scale));
      QVERIFY(Near(middle, ToQColor(palette::kBackground), 4));
    }
  }

  void aHundredVertexNetworkShowsEveryMark() {
    const NetworkPicture picture =
        Picture(testing::UnitDisk(100, 0.2, 11), testing::LayoutOf(100, {5, 50}));
    const QImage image = RenderNetwork(picture);
    int terminalsSeen = 0;
    int marksSeen = 0;
    for (const VertexMark& m : picture.marks) {
      const QColor seen = MarkColour(image, picture, m, 1.0);
      if (Near(seen, ToQColor(palette::kTerminalFill))) ++terminalsSeen;
      if (Near(seen, ToQColor(m.fill))) ++marksSeen;
    }
    QCOMPARE(terminalsSeen, 2);
    // A mark painted later may cover the spot of an earlier one where Graphviz set two close.
    QVERIFY2(marksSeen >= 98, qPrintable(QString::number(marksSeen)));
  }

  void pngFilesReadBackAndFailuresAreReported() {
    const NetworkPicture picture = Picture(testing::Grid(3, 3), testing::LayoutOf(9, {5}));
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("grid.png")).toStdString();
    std::string err;
    QVERIFY2(WriteNetworkPng(picture, path, &err), err.c_str());
    // A small picture is scaled up to the smallest long side, so that its numbers can be read.
    QImage back(QString::fromStdString(path));
    const double scale = kSmallestImageSide / std::max(picture.width, picture.height);
    QCOMPARE(back.size(), RenderNetwork(picture, scale).size());
    QCOMPARE(std::max(back.width(), back.height()), static_cast<int>(kSmallestImageSide));
    QVERIFY(
        Near(MarkColour(back, picture, picture.marks[4], scale), ToQColor(palette::kTerminalFill)));

    // A caption goes in a band of its own above the drawing, which keeps its size.
    NetworkPicture captioned = picture;
    captioned.caption = "9 vertices  terminals 5";
    const std::string captionedPath = dir.filePath(QStringLiteral("captioned.png")).toStdString();
    QVERIFY2(WriteNetworkPng(captioned, captionedPath, &err), err.c_str());
    const QImage captionedBack(QString::fromStdString(captionedPath));
    QCOMPARE(captionedBack.width(), back.width());
    QVERIFY(captionedBack.height() > back.height());
    QCOMPARE(
        captionedBack.copy(0, captionedBack.height() - back.height(), back.width(), back.height()),
        back.convertToFormat(captionedBack.format()));

    // A very wide picture is scaled down to the largest PNG side, keeping its proportions.
    NetworkPicture wide = picture;
    wide.width = 10000;
    wide.height = 500;
    const std::string widePath = dir.filePath(QStringLiteral("wide.png")).toStdString();
    QVERIFY2(WriteNetworkPng(wide, widePath, &err), err.c_str());
    const QImage wideBack(QString::fromStdString(widePath));
    QCOMPARE(wideBack.width(), static_cast<int>(kLargestPngSide));
    QCOMPARE(wideBack.height(), static_cast<int>(std::ceil(500 * kLargestPngSide / 10000)));

    QVERIFY(!WriteNetworkPng(picture, "/nonexistent-folder/grid.png", &err));
    QVERIFY2(err.find("/nonexistent-folder/grid.png: cannot write") == 0, err.c_str());
  }
};

}  // namespace termplace

QTEST_MAIN(termplace::PicturePainterTest)
#include "picture_painter_test.moc"
