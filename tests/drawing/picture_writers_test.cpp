// The SVG and DOT forms of a picture, read back by real parsers: Qt's XML reader and
// Graphviz's own DOT reader.
#include <cgraph.h>
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "drawing/dot_writer.h"
#include "drawing/svg_writer.h"
#include "drawing_test_graphs.h"

namespace termplace {
namespace {

// The default caption holds angle brackets, an ampersand and quotes, characters with a special
// meaning in XML, so a writer that fails to escape them is caught when the text is read back.
NetworkPicture GridPicture(const std::string& caption = "grid <5 x 5> & \"more\"") {
  const testing::TestGraph g = testing::Grid(5, 5);
  NetworkPositions positions;
  std::string err;
  EXPECT_TRUE(ComputePositions(g.KAO, g.FO, LayoutMethod::Auto, &positions, &err)) << err;
  // Terminals 7 and 19 are the ones the SVG and DOT tests look for.
  return DescribeNetwork(positions, testing::LayoutOf(25, {7, 19}), caption);
}

// What the SVG says about one vertex, gathered from the group element and from the circle and text
// inside it.
struct SvgMark {
  double cx = 0;
  double cy = 0;
  QString fill;
  bool terminal = false;
  QString text;
};

/// The vertex marks of an SVG, by id; fails the test when the XML is not well formed.
std::map<QString, SvgMark> ReadSvgMarks(const std::string& svg, int* lines, QString* title) {
  QXmlStreamReader xml(QByteArray::fromStdString(svg));
  std::map<QString, SvgMark> marks;
  // Id of the vertex group opened last. Circles and texts carry no id of their own here, so they
  // are credited to this group, which therefore has to come before them.
  QString current;
  *lines = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto attr = xml.attributes();
    // The prefix matches both plain vertices and terminals, whose class is "vertex terminal"; the
    // exact comparison further down tells them apart.
    if (xml.name() == QLatin1String("g") &&
        attr.value("class").startsWith(QLatin1String("vertex"))) {
      current = attr.value("id").toString();
      // Checked before the first access through the index operator, which would itself create the
      // entry and make the count 1.
      EXPECT_EQ(marks.count(current), 0u) << "id repeated: " << current.toStdString();
      marks[current].terminal = attr.value("class") == QLatin1String("vertex terminal");
    } else if (xml.name() == QLatin1String("circle")) {
      marks[current].cx = attr.value("cx").toDouble();
      marks[current].cy = attr.value("cy").toDouble();
      marks[current].fill = attr.value("fill").toString();
    } else if (xml.name() == QLatin1String("text") && !current.isEmpty()) {
      // Reads on to the closing tag, so the loop continues after the text element. Texts met
      // before the first vertex group are skipped by the condition above.
      marks[current].text = xml.readElementText();
    } else if (xml.name() == QLatin1String("line")) {
      ++*lines;
    } else if (xml.name() == QLatin1String("title")) {
      *title = xml.readElementText();
    }
  }
  // The loop also ends at a syntax error, so without this check a broken file would look like a
  // short one.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return marks;
}

TEST(SvgWriterTest, WellFormedWithOneMarkPerVertexWhereThePictureHasIt) {
  const NetworkPicture picture = GridPicture();
  int lines = 0;
  QString title;
  const auto marks = ReadSvgMarks(PictureSvg(picture), &lines, &title);
  // The parser has undone the escaping by now, so the title must equal the raw caption.
  EXPECT_EQ(title.toStdString(), picture.caption);
  EXPECT_EQ(lines, 40);
  ASSERT_EQ(marks.size(), 25u);
  for (const VertexMark& m : picture.marks) {
    const QString id = QStringLiteral("v%1").arg(m.vertex);
    ASSERT_EQ(marks.count(id), 1u) << m.vertex;
    const SvgMark& s = marks.at(id);
    // The coordinates went through decimal text, so a small rounding difference is allowed.
    EXPECT_NEAR(s.cx, m.centre.x, 0.01);
    EXPECT_NEAR(s.cy, m.centre.y, 0.01);
    EXPECT_EQ(s.terminal, m.vertex == 7 || m.vertex == 19);
    EXPECT_EQ(s.fill.toStdString(), m.fill.Hex());
    EXPECT_EQ(s.text.toStdString(), std::to_string(m.vertex));
  }
}

TEST(SvgWriterTest, WritesTheFileAndReportsWhereItCannot) {
  const NetworkPicture picture = GridPicture();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "termplace-drawing-test.svg";
  std::string err;
  // On success the file must hold the same bytes that PictureSvg returns, which is compared below.
  ASSERT_TRUE(WritePictureSvg(picture, path.string(), &err)) << err;
  std::ifstream in(path);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), PictureSvg(picture));
  std::filesystem::remove(path);

  // The folder does not exist, so opening the file fails; the message has to begin the reason with
  // the path the caller gave.
  EXPECT_FALSE(WritePictureSvg(picture, "/nonexistent-folder/x.svg", &err));
  EXPECT_NE(err.find("/nonexistent-folder/x.svg: cannot write"), std::string::npos) << err;
}

TEST(DotWriterTest, GraphvizReadsBackEveryVertexEdgeAndPinnedPosition) {
  const NetworkPicture picture = GridPicture();
  std::string dot = PictureDot(picture);
  // Returns null when the text does not parse, in which case the DOT source is printed with the
  // failure.
  Agraph_t* g = agmemread(dot.c_str());
  ASSERT_NE(g, nullptr) << dot;
  EXPECT_FALSE(agisdirected(g));
  EXPECT_EQ(agnnodes(g), 25);
  EXPECT_EQ(agnedges(g), 40);
  std::set<int> terminals;
  for (Agnode_t* node = agfstnode(g); node != nullptr; node = agnxtnode(g, node)) {
    // Nodes are named by vertex number, which leads back to the mark. The order in which Graphviz
    // returns the nodes therefore does not matter.
    const int v = std::stoi(agnameof(node));
    const VertexMark& m = picture.marks[static_cast<std::size_t>(v - 1)];
    double x = 0;
    double y = 0;
    // Graphviz takes attribute names as non-const char pointers, hence the casts here and below.
    ASSERT_EQ(std::sscanf(agget(node, const_cast<char*>("pos")), "%lf,%lf!", &x, &y), 2);
    // Points with y up: 72 points per 96 picture units.
    EXPECT_NEAR(x, m.centre.x * 0.75, 0.01);
    // The picture measures y from the top and DOT from the bottom, so y is flipped before scaling.
    // In a picture 400 high, a centre at y = 80 belongs at (400 - 80) * 0.75 = 240 points.
    EXPECT_NEAR(y, (picture.height - m.centre.y) * 0.75, 0.01);
    EXPECT_EQ(std::string(agget(node, const_cast<char*>("fillcolor"))), m.fill.Hex());
    if (std::string(agget(node, const_cast<char*>("terminal"))) == "1") terminals.insert(v);
  }
  EXPECT_EQ(terminals, (std::set<int>{7, 19}));
  // Frees the graph together with its nodes and attribute strings, so nothing obtained from it may
  // be used after this.
  agclose(g);
}

}  // namespace
}  // namespace termplace
