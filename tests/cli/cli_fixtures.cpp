/*
 * Builds the inputs for the command-line tests and captures what the commands print. Text from
 * GraphFileText goes to disk through TempDir, RunArgs then calls RunCli inside the test process
 * with string streams in place of the real output, and the other helpers take the captured text
 * apart. A TempDir has to outlive the runs that read its files, since its destructor deletes the
 * folder.
 */
#include "cli_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "cli/cli_app.h"

namespace termplace::test {

std::string GraphFileText(int n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n) + 1);
  for (auto [a, b] : edges) {
    adjacent[static_cast<std::size_t>(a)].push_back(b);
    adjacent[static_cast<std::size_t>(b)].push_back(a);
  }
  // Running totals of neighbour counts, so the neighbours of v lie in fo from position kao[v-1] up
  // to kao[v]. Edges 1-2 and 2-3 with n = 3 give "0 1 3 4" and "2 1 3 2".
  std::string kao = "0";
  std::string fo;
  std::size_t total = 0;
  for (int v = 1; v <= n; ++v) {
    for (int u : adjacent[static_cast<std::size_t>(v)]) {
      fo += (fo.empty() ? "" : " ") + std::to_string(u);
    }
    total += adjacent[static_cast<std::size_t>(v)].size();
    kao += " " + std::to_string(total);
  }
  return kao + "\r\n" + fo + "\r\n";
}

TempDir::TempDir() {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() /
          ("termplace-cli-test-" + std::to_string(seed()) + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload ignores a failed removal instead of throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path file = path_ / name;
  std::ofstream stream(file, std::ios::binary);
  stream << bytes;
  return file.string();
}

CliRun RunArgs(const std::vector<std::string>& args, bool showProgress) {
  std::vector<const char*> argv{"termplace-cli"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, showProgress);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

double ReliabilityOf(const std::string& out) {
  const std::string label = "reliability: ";
  // rfind with position 0 matches at the start only. NaN compares unequal to every number, so a
  // missing label cannot pass for a result.
  if (out.rfind(label, 0) != 0) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(out.c_str() + label.size(), nullptr);
}

std::string WithoutSeconds(const std::string& out) {
  std::string kept;
  for (const std::string& line : Lines(out)) {
    if (line.rfind("seconds:", 0) != 0) kept += line + "\n";
  }
  return kept;
}

}  // namespace termplace::test
