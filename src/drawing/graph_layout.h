// Where each vertex of a network goes in a picture, computed by Graphviz.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drawing/network_edges.h"
#include "model/graph_types.h"

namespace termplace {

/// A point of a picture; y grows downwards, as on a screen.
struct Point {
  double x = 0;
  double y = 0;
};

/// Which Graphviz layout places the vertices.
enum class LayoutMethod {
  Auto,   ///< neato below kSfdpFromVertices vertices, sfdp from there on
  Neato,  ///< stress majorisation: faithful distances, grids come out as grids
  Sfdp,   ///< multilevel force placement: quick on thousands of vertices
};

/// Vertex count from which LayoutMethod::Auto takes sfdp: neato's stress majorisation needs all
/// pairwise distances (quadratic memory and time per step); on unit-disk networks it takes
/// about 0.6 s at 800 vertices and 2.4 s at 1600, sfdp about half that.
inline constexpr std::size_t kSfdpFromVertices = 1000;

/// Positions of every vertex of a network, in points.
struct NetworkPositions {
  std::vector<Point> at;    ///< at[v - 1]: the position of vertex v
  std::vector<Edge> edges;  ///< the edges drawn between them
  double width = 0;         ///< extent of the positions (they lie in [0, width] x [0, height])
  double height = 0;
  std::string method;  ///< the Graphviz layout that placed them ("neato" or "sfdp")
};

/// The layout `method` resolves to for a graph with n vertices.
LayoutMethod ResolveLayoutMethod(LayoutMethod method, std::size_t n);

/// Places the vertices of the graph given by KAO and FO with Graphviz; every run on the same
/// graph gives the same positions (up to rounding far below a pixel). Disconnected pieces are
/// laid out one by one and packed side by side; the picture is turned so that vertex 1's first
/// edge runs horizontally and mirrored so that vertex 1 lies in its upper left half. Safe to
/// call from several threads (Graphviz's global state is used by one call at a time).
/// Cost: neato about O(n^2) per iteration for n vertices, sfdp about O((n + m) log n).
/// Returns false with the reason in `err` when Graphviz fails.
[[nodiscard]] bool ComputePositions(const massiv& KAO, const massiv& FO, LayoutMethod method,
                                    NetworkPositions* out, std::string* err);

/// Positions a network's file gives its vertices (sites[v - 1] for vertex v, in any units with y
/// growing upwards), moved into [0, width] x [0, height] with y turned downwards; the picture
/// scales them to fit (DescribeNetwork). `method` is "file". Needs n entries in `sites`. O(n + m).
NetworkPositions PositionsFromSites(const massiv& KAO, const massiv& FO,
                                    const std::vector<Point>& sites);

}  // namespace termplace
