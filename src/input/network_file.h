// Networks from the graph files people have: the two-line KAO/FO file, GraphML, DOT and edge
// lists, with the vertices' names, probabilities of their own and positions where a file holds
// them, and the probability and position files that add those to any format.
//
// Glossary
//   name       what a file calls a vertex ("a", "17", "mote-3"); the KAO/FO file has none, its
//              vertices are called by their numbers
//   own p      a vertex's presence probability given by the file (GraphML or DOT attribute `p`)
//              or by a probability file; 0 in `ownP` where a vertex has none
//   fallback   the probability of every vertex without its own
//   position   where a vertex stands, in the file's units with y growing upwards
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_file.h"
#include "model/graph_types.h"

namespace termplace {

/// The formats a network is read from and written to.
enum class NetworkFormat {
  Guess,    ///< from the file name's extension (see GuessNetworkFormat)
  Kao,      ///< two lines, KAO and FO
  Graphml,  ///< GraphML (XML)
  Dot,      ///< the DOT language of Graphviz
  Edges,    ///< one pair of vertex names a line
};

/// Most bytes a GraphML file may hold: 65534 vertices with a probability and a position each
/// and 32767 edges, indented with full-precision numbers, take about 14 MB. Reading takes some
/// 14 times the file's size at most.
inline constexpr std::size_t kGraphmlFileByteLimit = std::size_t{32} << 20;
/// Most bytes a DOT file may hold: the largest network with probabilities and positions takes
/// about 5 MB. Reading takes some 35 times the file's size at most.
inline constexpr std::size_t kDotFileByteLimit = std::size_t{16} << 20;
/// Most bytes an edge list, a probability file or a position file may hold.
inline constexpr std::size_t kListFileByteLimit = std::size_t{16} << 20;
/// Longest vertex name kept.
inline constexpr std::size_t kVertexNameLimit = 1024;

/// A vertex position in the file's units, y upwards.
struct SitePosition {
  double x = 0;
  double y = 0;
  bool operator==(const SitePosition&) const = default;
};

/// A network as a file describes it.
struct NetworkFile {
  /// KAO, FO and PArray: own p where a vertex has one, the fallback elsewhere.
  Graph graph;
  /// names[v - 1] is the name of vertex v; empty for a KAO/FO file.
  std::vector<std::string> names;
  /// ownP[v - 1] is vertex v's own probability, 0 when it has none; empty when no vertex has one.
  massiv2 ownP;
  /// positions[v - 1] is where vertex v stands; empty unless every vertex has a position.
  std::vector<SitePosition> positions;
  /// What was read but not used (self loops, repeated edges, partial positions), one line each.
  std::vector<std::string> warnings;
  /// The format the file was read as.
  NetworkFormat format = NetworkFormat::Kao;
};

/// How a network file is loaded.
struct LoadOptions {
  NetworkFormat format = NetworkFormat::Guess;  ///< Guess: by extension
  std::string probsFile;      ///< lines `vertex p`; "" for none; overrides the file's own p
  std::string positionsFile;  ///< lines `vertex x y`; "" for none; overrides the file's own
  /// The probability of every vertex without its own; none: every vertex must have its own.
  std::optional<double> fallback;
  /// How the front end names the fallback in a refusal ("--prob", "VertProb").
  std::string fallbackName = "a probability for all vertices";
  /// False: a vertex without a probability keeps 0 in PArray instead of being refused (for
  /// writing the network elsewhere, where no probability is needed).
  bool requireProbabilities = true;
  std::chrono::milliseconds pipeWait = kPipeWait;  ///< longest silence of a pipe
};

/// The name of a format as `--format` writes it: kao, graphml, dot, edges ("guess" for Guess).
std::string FormatName(NetworkFormat format);

/// Reads a format name (kao, graphml, dot, edges); false with the names allowed in *err.
[[nodiscard]] bool ParseFormatName(std::string_view text, NetworkFormat* format, std::string* err);

/// The format a file name's extension stands for: .graphml, .dot and .gv, .edges and .edgelist;
/// every other name (.txt included) is a KAO/FO file, which a .txt file may turn out not to be
/// (LoadNetworkFile then reads it as an edge list). O(length of the name).
NetworkFormat GuessNetworkFormat(const std::string& path);

/// Reads the bytes of a network file of the given format (not Guess) into *out, with each
/// vertex's own p but no fallback (PArray is ownP, 0 where a vertex has none). Refuses an empty
/// graph, an edge to an unknown vertex, more vertices or edges than the lists hold, an invalid
/// probability or position, and a malformed file, with the place and the cause in *err.
/// Cost O(bytes + n + m log m).
[[nodiscard]] bool ReadNetworkBytes(NetworkFormat format, std::string_view bytes, NetworkFile* out,
                                    std::string* err);

/// Adds the probabilities of a probability file's bytes (lines `vertex p`, # comments) to
/// *network; the vertex is a name of the network, or its number where it has no names.
/// False with the line and the cause in *err. O(bytes + n).
[[nodiscard]] bool AddProbabilities(std::string_view bytes, NetworkFile* network, std::string* err);

/// Sets the positions from a position file's bytes (lines `vertex x y`, # comments), which must
/// name every vertex once. False with the line and the cause in *err. O(bytes + n).
[[nodiscard]] bool AddPositions(std::string_view bytes, NetworkFile* network, std::string* err);

/// Gives every vertex without an own p the fallback; false, naming the first such vertex and
/// options.fallbackName, when there is none. O(n).
[[nodiscard]] bool ApplyFallback(std::optional<double> fallback, const std::string& fallbackName,
                                 NetworkFile* network, std::string* err);

/// Loads the network in `path`: the format (given or guessed), the probability and position
/// files of `options`, the fallback. Each file is bounded (kGraphFileByteLimit,
/// kGraphmlFileByteLimit, kDotFileByteLimit, kListFileByteLimit) and must be a regular file or a
/// pipe that delivers. False with a one-line reason naming the file in *err; *out is then
/// untouched. Cost O(bytes + n + m log m).
[[nodiscard]] bool LoadNetworkFile(const std::string& path, const LoadOptions& options,
                                   NetworkFile* out, std::string* err);

/// The name vertex v (1-based) is shown by: its name, or its number where the file has none.
std::string VertexLabel(const NetworkFile& network, std::size_t v);

/// Writes *network in `format` (not Guess) into *bytes, the terminals of `layout` (n + 1 entries,
/// or empty) as node attribute `terminal` in GraphML and DOT. Probabilities and positions go
/// where the format holds them (GraphML, DOT); what the format cannot hold is named in
/// *warnings. False with the reason in *err when a name cannot be written in the format (an
/// edge list's names hold no blank and no #). O(n + m).
[[nodiscard]] bool WriteNetwork(NetworkFormat format, const NetworkFile& network,
                                const massiv& layout, std::string* bytes,
                                std::vector<std::string>* warnings, std::string* err);

}  // namespace termplace
