// Graphs at and past the size limits of the file format, through the command line: they load
// or are refused with a message, and evaluations on them finish with the right value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixtures.h"

namespace termplace::test {
namespace {

std::vector<std::pair<int, int>> PathEdges(int n) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 1; v < n; ++v) edges.emplace_back(v, v + 1);
  return edges;
}

TEST(HugeGraphTest, LongPathsEvaluateToTheProductOfTheInnerVertices) {
  // 1 - 2 - ... - n with terminals at both ends: every inner vertex must work.
  // 32768 vertices is the longest path the format holds (FO = 65534 entries).
  TempDir dir;
  for (const int n : {20000, 32768}) {
    const std::string file = dir.Write("path.txt", GraphFileText(n, PathEdges(n)));
    const CliRun run = RunArgs({"eval", file, "--prob", "0.9999", "--numb", "10", "--terminals",
                                "1," + std::to_string(n)});
    ASSERT_EQ(run.status, 0) << run.err;
    const double expected = std::pow(0.9999, n - 2);
    EXPECT_NEAR(ReliabilityOf(run.out), expected, 1e-12 * expected) << "n = " << n;
  }
}

TEST(HugeGraphTest, LargestGridThatFitsLoadsAndEvaluates) {
  // A 128 x 128 grid has 65024 FO entries, just inside the limit.
  TempDir dir;
  const std::string file = dir.Write("grid.txt", GraphFileText(128 * 128, GridEdges(128, 128)));
  const CliRun load = RunArgs({"load", file});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.out.find("n: 16384\n"), std::string::npos);

  // Adjacent terminals joined by themselves: at least one working neighbour of the pair.
  const CliRun eval = RunArgs({"eval", file, "--prob", "0.5", "--numb", "1", "--terminals", "1,2"});
  ASSERT_EQ(eval.status, 0) << eval.err;
  // The pair has three neighbours: 1 - 0.5^3.
  EXPECT_EQ(WithoutSeconds(eval.out), "reliability: 0.875\nunreliability: 0.125\n");
}

TEST(HugeGraphTest, GraphsPastTheLimitsAreRefusedWithAMessage) {
  // A 256 x 255 grid needs 260098 FO entries; a 65534-vertex path needs 131066.
  TempDir dir;
  const std::vector<std::string> files = {
      dir.Write("grid.txt", GraphFileText(256 * 255, GridEdges(256, 255))),
      dir.Write("path.txt", GraphFileText(65534, PathEdges(65534)))};
  for (const std::string& file : files) {
    const CliRun run = RunArgs({"load", file});
    EXPECT_EQ(run.status, 2) << file;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace termplace::test
