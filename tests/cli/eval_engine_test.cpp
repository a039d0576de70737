// The engine choice of `eval`: every engine gives the measure, --json names the engine used, and
// an engine that refuses the instance is one error line with status 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_fixtures.h"

namespace termplace::test {
namespace {

class EvalEngineTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// A 5 x 4 grid with three terminals: both exact engines agree, and the JSON says which ran.
TEST_F(EvalEngineTest, ExactEnginesAgreeAndJsonNamesThem) {
  const std::string grid = dir.Write("grid.txt", GraphFileText(20, GridEdges(5, 4)));
  const std::vector<std::string> base = {"eval",   grid, "--prob",      "0.9",
                                         "--numb", "6",  "--terminals", "1,10,20"};
  auto run = [&](const std::string& engine) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--engine", engine, "--json"});
    const CliRun r = RunArgs(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
  };
  const auto factoring = run("factoring");
  const auto frontier = run("frontier");
  const auto automatic = run("auto");
  EXPECT_EQ(factoring.at("engine"), "factoring");
  EXPECT_FALSE(factoring.contains("frontier-width"));
  EXPECT_EQ(frontier.at("engine"), "frontier");
  EXPECT_EQ(frontier.at("frontier-width"), 4);
  EXPECT_EQ(automatic.at("engine"), "frontier");  // 17 possible non-terminals
  const double exact = factoring.at("reliability").get<double>();
  EXPECT_NEAR(frontier.at("reliability").get<double>(), exact, 1e-12 * exact);
  EXPECT_EQ(automatic.at("reliability"), frontier.at("reliability"));

  // The text output is the value and its unreliability, whatever the engine.
  std::vector<std::string> text = base;
  text.insert(text.end(), {"--engine", "frontier"});
  const CliRun plain = RunArgs(text);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(ReliabilityOf(plain.out), frontier.at("reliability").get<double>());
  EXPECT_EQ(Lines(WithoutSeconds(plain.out)).size(), 2u);
}

// A grid whose every order is too wide: the frontier engine refuses it with the width, and auto
// falls back to the factoring.
TEST_F(EvalEngineTest, RefusalIsOneLineWithStatus2AndAutoFallsBack) {
  const std::string wide = dir.Write("wide.txt", GraphFileText(40 * 40, GridEdges(40, 40)));
  const std::vector<std::string> base = {"eval",   wide, "--prob",      "0.5",
                                         "--numb", "1",  "--terminals", "1,2"};
  std::vector<std::string> frontier = base;
  frontier.insert(frontier.end(), {"--engine", "frontier"});
  const CliRun refused = RunArgs(frontier);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "termplace-cli: too wide for the frontier engine: frontier width 40\n");
  // The run commands hand the engine's reason back the same way.
  const std::vector<std::string> runs[] = {
      {"one", wide, "--prob", "0.5", "--terms", "2", "--numb", "1", "--seed", "1", "--engine",
       "frontier"},
      {"ga", wide, "--prob", "0.5", "--terms", "2", "--numb", "1", "--pop", "2", "--iter", "1",
       "--mut", "0.5", "--seed", "1", "--engine", "frontier"}};
  for (const std::vector<std::string>& args : runs) {
    const CliRun run = RunArgs(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, refused.err) << args[0];
  }

  std::vector<std::string> automatic = base;
  automatic.insert(automatic.end(), {"--engine", "auto", "--json"});
  const CliRun fallback = RunArgs(automatic);
  ASSERT_EQ(fallback.status, 0) << fallback.err;
  const auto json = nlohmann::json::parse(fallback.out);
  EXPECT_EQ(json.at("engine"), "factoring");
  EXPECT_EQ(json.at("reliability"), 0.875);  // the pair has three neighbours: 1 - 0.5^3
}

TEST_F(EvalEngineTest, UnknownEngineIsRefused) {
  const std::string grid = dir.Write("grid.txt", GraphFileText(4, GridEdges(2, 2)));
  const CliRun run = RunArgs(
      {"eval", grid, "--prob", "0.5", "--numb", "1", "--terminals", "1", "--engine", "fastest"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("unknown engine 'fastest'"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u);
}

}  // namespace
}  // namespace termplace::test
