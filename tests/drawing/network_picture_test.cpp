// The picture description: one mark per vertex where the layout put it, terminals in their own
// colours, edges between mark centres, marks apart from each other.
#include "drawing/network_picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawing_test_graphs.h"

namespace termplace {
namespace {

// Runs the graph through the real layout step before describing it, so these tests cover both
// steps together. The automatic method is used, and a layout failure is reported with its error
// text.
NetworkPicture Picture(const testing::TestGraph& g, const massiv& layout) {
  NetworkPositions positions;
  std::string err;
  EXPECT_TRUE(ComputePositions(g.KAO, g.FO, LayoutMethod::Auto, &positions, &err)) << err;
  return DescribeNetwork(positions, layout, "caption");
}

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(NetworkPictureTest, OneNumberedMarkPerVertexAndTerminalsInTheirColours) {
  const testing::TestGraph g = testing::Grid(5, 5);
  const NetworkPicture picture = Picture(g, testing::LayoutOf(25, {12, 13}));
  ASSERT_EQ(picture.marks.size(), 25u);
  EXPECT_EQ(picture.caption, "caption");
  // Marks are expected in vertex order, so index i holds vertex i + 1; later checks rely on this
  // when they look up edge ends.
  for (std::size_t i = 0; i < picture.marks.size(); ++i) {
    const VertexMark& m = picture.marks[i];
    // Worked out from the position in the list and not from the mark, so a flag set on the wrong
    // vertex is noticed.
    const bool terminal = i + 1 == 12 || i + 1 == 13;
    EXPECT_EQ(m.vertex, static_cast<int>(i + 1));
    EXPECT_EQ(m.label, std::to_string(i + 1));
    EXPECT_EQ(m.terminal, terminal) << m.vertex;
    EXPECT_EQ(m.fill, terminal ? palette::kTerminalFill : palette::kVertexFill) << m.vertex;
    EXPECT_EQ(m.text, terminal ? palette::kTerminalText : palette::kVertexText) << m.vertex;
    // Whole marks inside the picture.
    EXPECT_GE(m.centre.x - picture.markRadius, 0);
    EXPECT_GE(m.centre.y - picture.markRadius, 0);
    EXPECT_LE(m.centre.x + picture.markRadius, picture.width);
    EXPECT_LE(m.centre.y + picture.markRadius, picture.height);
  }
  // A 5 x 5 grid has 5 * 4 edges along the rows and as many down the columns, 40 in all.
  ASSERT_EQ(picture.edges.size(), 40u);
  for (const EdgeLine& e : picture.edges) {
    // Exact equality is meant: the line must end at the very coordinates of the mark, and a
    // distance of 0 leaves no room for rounding.
    EXPECT_EQ(Distance(e.from, picture.marks[e.u - 1].centre), 0);
    EXPECT_EQ(Distance(e.to, picture.marks[e.v - 1].centre), 0);
  }
}

TEST(NetworkPictureTest, MarksStandApartAt30And200Vertices) {
  for (const auto& [n, radius] : {std::pair{30, 0.3}, std::pair{200, 0.13}}) {
    const NetworkPicture picture = Picture(testing::UnitDisk(n, radius, 3), {});
    ASSERT_EQ(picture.marks.size(), static_cast<std::size_t>(n));
    // Counts pairs of marks that overlap. The limit below uses integer division, so it allows none
    // at 30 vertices and four at 200.
    int touching = 0;
    for (std::size_t a = 0; a < picture.marks.size(); ++a) {
      for (std::size_t b = a + 1; b < picture.marks.size(); ++b) {
        // Two circles of equal radius overlap when their centres are less than one diameter apart.
        if (Distance(picture.marks[a].centre, picture.marks[b].centre) < 2 * picture.markRadius)
          ++touching;
      }
    }
    // Graphviz may set a few marks close; the scale keeps nearly all of them apart.
    EXPECT_LE(touching, n / 50) << n << " vertices";
    EXPECT_GE(picture.fontSize, 9) << "numbers stay legible";
  }
}

TEST(NetworkPictureTest, HighlightingFollowsTheLayoutAndToleratesShortOnes) {
  const testing::TestGraph g = testing::Grid(2, 3);
  NetworkPicture picture = Picture(g, testing::LayoutOf(6, {1, 6}));
  // Repainting works on the existing picture, and the earlier terminals 1 and 6 must be cleared as
  // well as 2 being set.
  HighlightTerminals(picture, testing::LayoutOf(6, {2}));
  for (const VertexMark& m : picture.marks) EXPECT_EQ(m.terminal, m.vertex == 2) << m.vertex;
  // Four entries cover vertices 1 to 3 only. Vertices 4 to 6 lie past the end and must count as
  // ordinary ones instead of being read out of bounds.
  HighlightTerminals(picture, massiv{0, 0, 0, 1});  // shorter than n + 1
  for (const VertexMark& m : picture.marks) EXPECT_EQ(m.terminal, m.vertex == 3) << m.vertex;
  // An empty layout means no terminals, so it clears the mark left on vertex 3.
  HighlightTerminals(picture, {});
  for (const VertexMark& m : picture.marks) EXPECT_FALSE(m.terminal) << m.vertex;
}

TEST(NetworkPictureTest, NetworksWithoutEdgesAndOfOneVertexGetAPicture) {
  // With no edge there is no edge length to derive a scale from, yet the four marks must still
  // stand clear of each other.
  const NetworkPicture lone = Picture(testing::FromEdges(4, {}), {});
  ASSERT_EQ(lone.marks.size(), 4u);
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = a + 1; b < 4; ++b) {
      EXPECT_GE(Distance(lone.marks[a].centre, lone.marks[b].centre), 2 * lone.markRadius);
    }
  }
  const NetworkPicture one = Picture(testing::FromEdges(1, {}), testing::LayoutOf(1, {1}));
  ASSERT_EQ(one.marks.size(), 1u);
  EXPECT_TRUE(one.marks[0].terminal);
  // The layout of one vertex has no width of its own, so the picture has to make room for the
  // whole mark.
  EXPECT_GE(one.width, 2 * one.markRadius);
}

// Covers zero, a value that needs a leading zero and the largest value: 0 gives 00, 10 gives 0a
// and 255 gives ff.
TEST(RgbTest, HexIsLowerCaseWithTwoDigitsEach) { EXPECT_EQ((Rgb{0, 10, 255}).Hex(), "#000aff"); }

}  // namespace
}  // namespace termplace
