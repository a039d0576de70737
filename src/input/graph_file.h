// The graph file format: two lines of integers, KAO on line 1 and FO on line 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "input/input_file.h"
#include "model/adjacency_rules.h"
#include "model/graph_types.h"

namespace termplace {

/// Most entries a KAO or FO list of a graph file may hold (the limit of every graph).
inline constexpr std::size_t kGraphListLimit = kAdjacencyListLimit;

/// Most bytes a graph file may hold: two full lists of 32-byte numbers with a separator each are
/// 4.3 MB, so every graph the lists allow fits with room for wide separators.
inline constexpr std::size_t kGraphFileByteLimit = std::size_t{16} << 20;

/// The two lists of a graph file.
struct GraphFileContents {
  massiv KAO;  ///< line 1
  massiv FO;   ///< line 2
  /// The first number written with a minus sign, where it stands and what it was stored as
  /// ("'-1' (line 1, column 1) was read as KAO[0] = 65535"); empty when there is none.
  std::string minusSign;
};

/// Reads the bytes of a graph file by the format's reading rules (separators, line ends,
/// SUB, 32-byte runs, decimal and hexadecimal numbers cut to 16 bits). Checks no graph rule,
/// but refuses a list longer than kGraphListLimit entries and names any invalid number:
/// false with the reason in *err, and *out left with empty lists.
[[nodiscard]] bool ReadGraphBytes(std::string_view bytes, GraphFileContents* out, std::string* err);

/// Reads, checks and builds the graph in file `path` into *out (KAO, FO, and PArray with every
/// vertex at VertProb). False with a reason naming the file in *err; *out is then untouched.
/// A file that is not a regular file or a pipe, or that holds more than kGraphFileByteLimit
/// bytes, is refused. Cost O(bytes read + n + m log m).
[[nodiscard]] bool LoadGraphFile(const std::string& path, double VertProb, Graph* out,
                                 std::string* err);

/// Reads, checks and builds the graph held in `bytes` as LoadGraphFile does; the reason in *err
/// starts "cannot be read: " or "is refused: ", for the caller to put after the file's name.
[[nodiscard]] bool LoadGraphBytes(std::string_view bytes, double VertProb, Graph* out,
                                  std::string* err);

/// LoadGraphFile within the given bounds.
[[nodiscard]] bool LoadGraphFile(const std::string& path, double VertProb, InputBounds bounds,
                                 Graph* out, std::string* err);

}  // namespace termplace
