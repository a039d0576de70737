// Every graph file shipped in examples/ loads, passes the checks and is one connected piece; the
// KAO/FO files are two CR LF lines, the others are read in the format of their extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "input/graph_file.h"
#include "input/network_file.h"
#include "input_outcomes.h"

namespace termplace {
namespace {

namespace fs = std::filesystem;

// Counts the vertices reachable from vertex 1, itself included, by a depth-first walk with its own
// stack. The graph is connected when the result equals the vertex count. It needs at least one
// vertex and FO entries within 1..n, so it runs only after a successful load.
std::size_t ReachableFromVertex1(const Graph& g) {
  const std::size_t n = g.KAO.size() - 1;
  std::vector<bool> seen(n + 1, false);
  std::vector<std::size_t> stack = {1};
  seen[1] = true;
  std::size_t count = 1;
  while (!stack.empty()) {
    const std::size_t v = stack.back();
    stack.pop_back();
    for (std::size_t i = g.KAO[v - 1]; i < g.KAO[v]; ++i) {
      if (!seen[g.FO[i]]) {
        // Marked when pushed rather than when popped, so a vertex with several visited neighbours
        // is stacked and counted once.
        seen[g.FO[i]] = true;
        ++count;
        stack.push_back(g.FO[i]);
      }
    }
  }
  return count;
}

TEST(Examples, EveryFileLoadsAsAConnectedGraph) {
  // vertices and FO entries (twice the edges) of the files we know
  const std::map<std::string, std::pair<std::size_t, std::size_t>> known = {
      {"path3.txt", {3, 4}},      {"cycle4.txt", {4, 8}},       {"grid5x5.txt", {25, 80}},
      {"sensors30.txt", {30, 0}}, {"sensors100.txt", {100, 0}}, {"motes6.graphml", {6, 16}}};
  std::size_t found = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(TERMPLACE_EXAMPLES_DIR)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".txt") {
      // Every vertex of a file in another format has its own p and a position.
      NetworkFile network;
      std::string err;
      ASSERT_TRUE(LoadNetworkFile(entry.path().string(), LoadOptions{}, &network, &err)) << err;
      EXPECT_TRUE(network.warnings.empty()) << name;
      const std::size_t n = VertexCountOf(network.graph.KAO);
      EXPECT_EQ(network.positions.size(), n) << name;
      EXPECT_EQ(ReachableFromVertex1(network.graph), n) << name << " is not connected";
      if (const auto it = known.find(name); it != known.end()) {
        ++found;
        EXPECT_EQ(n, it->second.first) << name;
        EXPECT_EQ(network.graph.FO.size(), it->second.second) << name;
      }
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << name << ": line 1 must end with CR LF";
    EXPECT_TRUE(bytes.ends_with("\r\n")) << name;
    EXPECT_EQ(bytes.find("\r\n", bytes.find("\r\n") + 2), bytes.size() - 2)
        << name << ": two lines";
    EXPECT_EQ(bytes.find(" \r"), std::string::npos) << name << ": blank before a line break";

    const testing_input::LoadOutcome load = testing_input::Load(entry.path().string(), 0.9);
    ASSERT_TRUE(load.ok()) << load.error;
    const std::size_t n = load.graph.KAO.size() - 1;
    EXPECT_EQ(ReachableFromVertex1(load.graph), n) << name << " is not connected";
    if (const auto it = known.find(name); it != known.end()) {
      ++found;
      EXPECT_EQ(n, it->second.first) << name;
      if (it->second.second != 0) {
        EXPECT_EQ(load.graph.FO.size(), it->second.second) << name;
      }
    }
  }
  EXPECT_EQ(found, known.size()) << "an example file is missing from " TERMPLACE_EXAMPLES_DIR;
}

}  // namespace
}  // namespace termplace
