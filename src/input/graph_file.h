// The graph file format: two lines of integers, KAO on line 1 and FO on line 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/graph_types.h"

namespace termplace {

/// Most entries a KAO or FO list may hold: lengths and vertex numbers are 16-bit values.
inline constexpr std::size_t kGraphListLimit = 65535;

/// The arrays read from a graph file, or why they could not be read.
struct GraphFileContents {
  massiv KAO;
  massiv FO;
  std::string error;  ///< empty on success
  bool ok() const { return error.empty(); }
};

/// Reads the bytes of a graph file by the format's reading rules (separators, line ends,
/// SUB, 32-byte runs, decimal and hexadecimal numbers cut to 16 bits). Checks no graph rule,
/// but refuses a list longer than kGraphListLimit entries and names any invalid number.
GraphFileContents ReadGraphBytes(std::string_view bytes);

/// Checks the rules of the compressed adjacency form; returns "" when they hold, otherwise
/// a message naming the rule, where it breaks, and a likely cause where one is known.
std::string CheckGraphRules(const massiv& KAO, const massiv& FO);

/// The outcome of loading a graph file.
struct GraphLoad {
  Graph graph;        ///< KAO, FO and PArray (every vertex at the given probability)
  std::string error;  ///< empty on success; names the file and the reason otherwise
  bool ok() const { return error.empty(); }
};

/// Reads, checks and builds the graph in file `path`, every vertex with probability VertProb.
GraphLoad LoadGraphFile(const std::string& path, double VertProb);

}  // namespace termplace
