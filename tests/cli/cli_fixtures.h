// Small graph files written into a fresh temporary folder, and an in-process command runner.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace termplace::test {

/// Text of a graph file (KAO line, FO line, CR LF ends) for vertices 1..n and undirected edges.
std::string GraphFileText(int n, const std::vector<std::pair<int, int>>& edges);

/// A temporary folder removed when the object goes; files are written into it by name.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// Writes `bytes` into file `name` and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

/// What one in-process run of the command line left.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the command line with these arguments (without the program name).
CliRun RunArgs(const std::vector<std::string>& args, bool showProgress = false);

/// The lines of `text` (without their "\n").
std::vector<std::string> Lines(const std::string& text);

/// `out` without its "seconds: ..." line, for comparing runs.
std::string WithoutSeconds(const std::string& out);

/// The number after "reliability: " on the first line of `out` (eval's result); NaN without it.
double ReliabilityOf(const std::string& out);

/// Edges of a rows x cols grid, vertices numbered row by row from 1.
inline std::vector<std::pair<int, int>> GridEdges(int rows, int cols) {
  std::vector<std::pair<int, int>> edges;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int v = r * cols + c + 1;
      if (c + 1 < cols) edges.emplace_back(v, v + 1);
      if (r + 1 < rows) edges.emplace_back(v, v + cols);
    }
  }
  return edges;
}

}  // namespace termplace::test
