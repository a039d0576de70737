// What the network readers share: the graph as a reader collects it, by names, and the step
// that turns it into a NetworkFile.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/network_file.h"

namespace termplace::network_parts {

/// Most vertices a network may have: KAO holds n + 1 entries.
inline constexpr std::size_t kVertexLimit = 65534;
/// Most edges a reader collects before repeated ones are dropped.
inline constexpr std::size_t kRawEdgeLimit = std::size_t{1} << 20;

/// A graph as a reader collects it: vertices by name in the order first named, edges in file
/// order, attribute texts as written.
struct NamedGraph {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> index;  ///< name -> 0-based vertex
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::vector<std::string> edgePlaces;  ///< where each edge stands ("line 4", "edge 3")
  std::vector<std::string> p;           ///< own p as written; "" for none
  std::vector<std::string> x;           ///< GraphML x; "" for none
  std::vector<std::string> y;           ///< GraphML y
  std::vector<std::string> pos;         ///< DOT pos "x,y" with an optional "!"

  /// The vertex of `name`, added at the end when new; false when there would be more than
  /// kVertexLimit.
  bool Vertex(const std::string& name, std::size_t* v);
};

/// Turns the collected graph into *out: self loops and repeated edges dropped with a warning,
/// neighbour lists in increasing order, own p and positions checked. False with the cause in
/// *err. O(n + m log m).
bool Build(NamedGraph& graph, NetworkFormat format, NetworkFile* out, std::string* err);

/// A probability as the command line reads one: decimal text, above 0 and at most 1.
bool ReadProbability(std::string_view text, double* value);
/// A finite decimal number.
bool ReadCoordinate(std::string_view text, double* value);

bool ReadGraphml(std::string_view bytes, NamedGraph* graph, std::string* err);
bool ReadDot(std::string_view bytes, NamedGraph* graph, std::string* err);
/// `failedLine`: the line the reading stopped at (0 when it did not).
bool ReadEdgeList(std::string_view bytes, NamedGraph* graph, std::size_t* failedLine,
                  std::string* err);

}  // namespace termplace::network_parts
