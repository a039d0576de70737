#include "drawing/network_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace termplace {
namespace {

constexpr double kMarkRadius = 11;
constexpr double kMargin = 24;
/// Neighbours at the median distance stand this far apart, centre to centre.
constexpr double kMedianEdge = 64;
/// Even the closest tenth of the neighbours keep this distance, so their marks stay apart.
constexpr double kShortEdge = 30;
/// Longest side of a picture; a larger network is drawn smaller rather than huge.
constexpr double kLargestSide = 8000;

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Value at fraction q of the sorted lengths (0: the shortest, 1: the longest).
double Quantile(std::vector<double> lengths, double q) {
  auto at =
      lengths.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(lengths.size() - 1));
  std::nth_element(lengths.begin(), at, lengths.end());
  return *at;
}

/// Factor from layout points to picture units.
double ScaleFor(const NetworkPositions& positions) {
  std::vector<double> lengths;
  lengths.reserve(positions.edges.size());
  for (const Edge& e : positions.edges) {
    const double d = Distance(positions.at[e.u - 1], positions.at[e.v - 1]);
    if (d > 0) lengths.push_back(d);
  }
  double scale = 1;
  if (!lengths.empty()) {
    scale = std::max(kMedianEdge / Quantile(lengths, 0.5), kShortEdge / Quantile(lengths, 0.1));
  } else if (positions.at.size() > 1) {
    // No edge to measure: spread the vertices over a square of kMedianEdge per vertex.
    const double side = std::max(positions.width, positions.height);
    const double wanted = kMedianEdge * std::sqrt(static_cast<double>(positions.at.size()));
    if (side > 0) scale = wanted / side;
  }
  const double side = std::max(positions.width, positions.height) * scale;
  if (side > kLargestSide) scale *= kLargestSide / side;
  return scale;
}

}  // namespace

std::string Rgb::Hex() const {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

void HighlightTerminals(NetworkPicture& picture, const massiv& layout, const LayoutRules& rules) {
  for (VertexMark& mark : picture.marks) {
    const auto v = static_cast<std::size_t>(mark.vertex);
    mark.terminal = v < layout.size() && layout[v] == 1;
    mark.fill = mark.terminal ? palette::kTerminalFill : palette::kVertexFill;
    mark.stroke = mark.terminal ? palette::kTerminalStroke : palette::kVertexStroke;
    mark.text = mark.terminal ? palette::kTerminalText : palette::kVertexText;
    const SiteMark site = MarkOf(rules, v);
    mark.square = site == SiteMark::Fixed;
    if (site == SiteMark::Candidate) {
      mark.stroke = palette::kCandidateStroke;
      if (!mark.terminal) mark.fill = palette::kCandidateFill;
    } else if (site == SiteMark::Fixed && !mark.terminal) {
      mark.fill = palette::kFixedFill;
      mark.stroke = palette::kFixedStroke;
    }
  }
}

NetworkPicture DescribeNetwork(const NetworkPositions& positions, const massiv& layout,
                               const std::string& caption) {
  NetworkPicture picture;
  picture.caption = caption;
  const std::size_t n = positions.at.size();
  const double scale = ScaleFor(positions);
  // Numbers of up to three digits fit the mark at full size; longer ones get a smaller font.
  const std::size_t digits = std::to_string(std::max<std::size_t>(n, 1)).size();
  picture.markRadius = kMarkRadius;
  picture.fontSize = digits <= 2 ? 11 : digits == 3 ? 9.5 : 7;
  picture.strokeWidth = 1.2;
  picture.terminalStrokeWidth = 2.2;
  picture.edgeWidth = 1.4;
  picture.width = positions.width * scale + 2 * kMargin;
  picture.height = positions.height * scale + 2 * kMargin;

  picture.marks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    VertexMark mark;
    mark.vertex = static_cast<int>(i + 1);
    mark.centre = {positions.at[i].x * scale + kMargin, positions.at[i].y * scale + kMargin};
    mark.label = std::to_string(i + 1);
    picture.marks.push_back(std::move(mark));
  }
  HighlightTerminals(picture, layout);

  picture.edges.reserve(positions.edges.size());
  for (const Edge& e : positions.edges) {
    picture.edges.push_back(
        {e.u, e.v, picture.marks[e.u - 1].centre, picture.marks[e.v - 1].centre});
  }
  return picture;
}

}  // namespace termplace
