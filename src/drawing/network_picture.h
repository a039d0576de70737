// What a picture of a network shows, independent of where it is drawn: vertex marks with their
// numbers, edge lines and colours. The window paints it, the SVG and DOT writers write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/graph_layout.h"
#include "model/graph_types.h"
#include "model/layout_rules.h"

namespace termplace {

/// A colour as red, green and blue from 0 to 255.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
  /// "#rrggbb".
  std::string Hex() const;
};

/// The colours every picture uses.
namespace palette {
inline constexpr Rgb kBackground{255, 255, 255};
inline constexpr Rgb kEdge{150, 160, 172};
inline constexpr Rgb kVertexFill{226, 236, 248};
inline constexpr Rgb kVertexStroke{60, 90, 130};
inline constexpr Rgb kVertexText{20, 30, 45};
inline constexpr Rgb kTerminalFill{214, 39, 40};
inline constexpr Rgb kTerminalStroke{110, 10, 10};
inline constexpr Rgb kTerminalText{255, 255, 255};
inline constexpr Rgb kCandidateFill{200, 238, 204};  ///< a candidate site without a terminal
inline constexpr Rgb kCandidateStroke{24, 128, 56};  ///< every candidate site's outline
inline constexpr Rgb kFixedFill{250, 176, 60};       ///< a fixed terminal not in the layout
inline constexpr Rgb kFixedStroke{150, 70, 0};       ///< a fixed terminal not in the layout
}  // namespace palette

/// One vertex: a filled circle (a square for a fixed terminal) with its number in the middle.
struct VertexMark {
  int vertex = 0;  ///< 1-based vertex number
  Point centre;
  bool terminal = false;
  bool square = false;  ///< a fixed terminal: drawn as a square of the circle's width
  Rgb fill;
  Rgb stroke;
  Rgb text;
  std::string label;  ///< the vertex number as text
};

/// One edge: a straight line between the centres of two marks.
struct EdgeLine {
  int u = 0;
  int v = 0;
  Point from;
  Point to;
};

/// Everything a picture of a network shows, in picture units (one unit is one pixel at 100 %).
struct NetworkPicture {
  double width = 0;  ///< the picture covers [0, width] x [0, height]
  double height = 0;
  double markRadius = 0;   ///< radius of every vertex mark
  double strokeWidth = 0;  ///< outline of a mark
  double terminalStrokeWidth = 0;
  double edgeWidth = 0;
  double fontSize = 0;  ///< height of the vertex numbers, in picture units
  Rgb background = palette::kBackground;
  Rgb edgeColour = palette::kEdge;
  std::string caption;  ///< a line of text for titles ("" for none); not drawn on the picture
  std::vector<EdgeLine> edges;
  std::vector<VertexMark> marks;  ///< marks[v - 1] is vertex v
};

/// The picture of a network at the given positions, with the terminals of `layout` highlighted
/// (`layout` as a terminal layout of n + 1 entries, entry v = 1 for a terminal; an empty or
/// shorter layout highlights only the entries it has). Positions are scaled so that neighbours
/// stand well apart and marks do not cover each other, up to a largest picture size.
/// O(n + m log m) for n vertices and m edges.
NetworkPicture DescribeNetwork(const NetworkPositions& positions, const massiv& layout,
                               const std::string& caption = "");

/// Marks the terminals of `layout` in a picture already described (same rule as above), and
/// where the terminals may stand: a candidate site has a green outline (and a light green fill
/// where it holds no terminal), a fixed terminal is a square (amber where the layout does not
/// hold it yet). O(n).
void HighlightTerminals(NetworkPicture& picture, const massiv& layout,
                        const LayoutRules& rules = {});

}  // namespace termplace
