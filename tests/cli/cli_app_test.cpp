// The command line run in-process: exact output formats, refusals, JSON, seeds and stop rules.
#include "cli/cli_app.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "cli_fixtures.h"

namespace termplace::test {
namespace {

// Path 1 - 2 - 3 - 4.
const std::string kPath4 = "0 1 3 5 6\r\n2 1 3 2 4 3\r\n";
// Star with centre 1 and leaves 2..5.
const std::string kStar5 = "0 4 5 6 7 8\r\n2 3 4 5 1 1 1 1\r\n";
// Cycle 1 - 2 - 3 - 4 - 1.
const std::string kCycle4 = "0 2 4 6 8\r\n2 4 1 3 2 4 3 1\r\n";

/// The "name: value" lines of a text result, by name.
std::map<std::string, std::string> FieldsOf(const std::string& out) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Lines(out)) {
    // The split is at the first colon and blank, so a value may hold further colons. A line
    // without that pair, such as the bare number eval prints first, is left out, and a name that
    // came twice would keep its last value.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

// GoogleTest builds a new fixture object for every test, so each test gets its own directory and
// freshly written graph files, and a file one test adds is not seen by the next.
class CliTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in the order they are declared, and the
  // initialisers below already call dir.Write.
  TempDir dir;
  std::string path4 = dir.Write("path4.txt", kPath4);
  std::string star5 = dir.Write("star5.txt", kStar5);
  std::string cycle4 = dir.Write("cycle4.txt", kCycle4);
};

TEST_F(CliTest, LoadPrintsTheArraysAndVertexCount) {
  // Last line break missing and blanks at the start of line 2: still the path 1 - 2 - 3.
  std::string file = dir.Write("path3.txt", "0 1 3 4\r\n  2 1 3 2");
  CliRun run = RunArgs({"load", file});
  EXPECT_EQ(run.status, 0);
  // The first array holds running offsets into the second: vertex 2 owns positions 1 and 2 of FO,
  // its neighbours 1 and 3. The vertex count is one less than the number of offsets, here 4 - 1 =
  // 3.
  EXPECT_EQ(run.out, "KAO: 0 1 3 4\nFO: 2 1 3 2\nn: 3\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, EvalPrintsTheExactReliabilityThenItsUnreliability) {
  struct Case {
    std::string file;
    const char* prob;
    const char* numb;
    const char* terminals;
    const char* expected;
  };
  const Case cases[] = {
      {path4, "0.5", "1", "1,4", "reliability: 0.25\nunreliability: 0.75\n"},
      {path4, "0.5", "1", "4,1", "reliability: 0.25\nunreliability: 0.75\n"},
      {star5, "0.5", "2", "1", "reliability: 0.6875\nunreliability: 0.3125\n"},
      {star5, "0.5", "2", "1,2", "reliability: 0.5\nunreliability: 0.5\n"},
      {star5, "0.5", "1", "2,3", "reliability: 0.5\nunreliability: 0.5\n"},
      // Three non-terminals cannot supply four working ones: probability 0, with a warning.
      {star5, "0.5", "4", "1,2", "reliability: 0\nunreliability: 1\n"},
      // 0.3 * 0.3 is not 0.09 in binary; all 17 digits are printed so the text reads back
      // to the same double. 1 - R is the failing outcomes' sum: 0.7 + 0.3 * 0.7.
      {path4, "0.3", "1", "1,4",
       "reliability: 0.089999999999999997\nunreliability: 0.90999999999999992\n"},
  };
  for (const Case& c : cases) {
    CliRun run =
        RunArgs({"eval", c.file, "--prob", c.prob, "--numb", c.numb, "--terminals", c.terminals});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSeconds(run.out), c.expected) << c.terminals;
    EXPECT_EQ(Lines(run.out).back().rfind("seconds: ", 0), 0u) << run.out;
    // Only a Numb that no layout can reach is warned of, before the run.
    EXPECT_EQ(run.err, std::string(c.numb) != "4"
                           ? ""
                           : "termplace-cli: warning: Numb 4 is more than the 3 non-terminals a "
                             "layout of 2 terminals leaves on this 5-vertex graph: every "
                             "reliability will be 0\n");
  }
  // Cycle with terminals 1 and 3: 0.9 + 0.1 * 0.9.
  CliRun run = RunArgs({"eval", cycle4, "--prob", "0.9", "--numb", "1", "--terminals", "1,3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(std::strtod(run.out.c_str() + std::strlen("reliability: "), nullptr), 0.99, 1e-15);
  EXPECT_EQ(Lines(run.out).size(), 3u);
}

TEST_F(CliTest, EvalWithMonteCarloPrintsTheEstimateWithItsInterval) {
  // Cycle with terminals 1 and 3 at p 0.9, Numb 1: exactly 0.99.
  const std::vector<std::string> base = {"eval",      cycle4,        "--prob", "0.9",      "--numb",
                                         "1",         "--terminals", "1,3",    "--engine", "mc",
                                         "--samples", "20000",       "--seed", "5"};
  CliRun text = RunArgs(base);
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(Lines(text.out).size(), 3u);
  EXPECT_TRUE(text.out.starts_with("reliability: 0.9")) << text.out;
  EXPECT_NE(text.out.find(" (95%, 20000 samples)\nunreliability: 0.0"), std::string::npos)
      << text.out;

  std::vector<std::string> jsonArgs = base;
  jsonArgs.push_back("--json");
  CliRun json = RunArgs(jsonArgs);
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object.at("engine"), "mc");
  EXPECT_EQ(object.at("samples"), 20000);
  const double estimate = object.at("estimate").get<double>();
  EXPECT_EQ(object.at("reliability").get<double>(), estimate);
  EXPECT_LE(object.at("ci-low").get<double>(), 0.99);
  EXPECT_GE(object.at("ci-high").get<double>(), 0.99);
  // The cycle fails only when 2 and 4 are both absent: the one way of failing, found and summed
  // exactly, so the bound is 1 - R and no sample fails outside it.
  EXPECT_NEAR(object.at("unreliability-bound").get<double>(), 0.01, 1e-12);
  EXPECT_NEAR(estimate, 0.99, 1e-15);
  EXPECT_EQ(object.at("std-error").get<double>(), 0.0);
  // Same seed, same estimate, on any number of threads.
  jsonArgs.insert(jsonArgs.end(), {"--threads", "3"});
  nlohmann::json threaded = nlohmann::json::parse(RunArgs(jsonArgs).out);
  threaded.erase("seconds");
  object.erase("seconds");
  EXPECT_EQ(threaded, object);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"--samples", "0"}, {"--rel-error", "0"}, {"--rel-error", "2"}, {"--threads", "0"}};
  for (const auto& [option, value] : bad) {
    std::vector<std::string> args(base.begin(), base.begin() + 10);
    args.insert(args.end(), {option, value});
    CliRun run = RunArgs(args);
    EXPECT_EQ(run.status, 2) << option << " " << value;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.find(option) != std::string::npos) << run.err;
  }
}

TEST_F(CliTest, EveryBadInputIsOneErrorLineWithStatus2AndNoOutput) {
  std::string broken = dir.Write("broken.txt", "0 1 3 5 6\r\n2 1 3 2 4 9\r\n");
  std::string lfOnly = dir.Write("lf.txt", "0 1 3 4\n2 1 3 2\n");
  std::string invalid = dir.Write("invalid.txt", "0 1a 3 4\r\n2 1 3 2\r\n");
  std::string single = dir.Write("single.txt", "0 0\r\n\r\n");
  std::string missing = (std::filesystem::path(path4).parent_path() / "missing.txt").string();
  std::vector<std::pair<int, int>> path60Edges;
  for (int v = 1; v < 60; ++v) path60Edges.emplace_back(v, v + 1);
  const std::string path60 = dir.Write("path60.txt", GraphFileText(60, path60Edges));
  const std::string ga[] = {"--prob", "0.5", "--terms", "2", "--numb", "1",
                            "--pop",  "4",   "--iter",  "3", "--mut",  "0.1"};
  auto gaWith = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> args{"ga", cycle4};
    for (std::size_t i = 0; i < std::size(ga); i += 2) {
      args.push_back(ga[i]);
      args.push_back(ga[i] == option ? value : ga[i + 1]);
    }
    if (option == "--stag" || option == "--time-limit" || option == "--seed") {
      args.insert(args.end(), {option, value});
    }
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    const char* named;  // part of the message that names the problem
  };
  const std::vector<Case> cases = {
      {{}, "subcommand"},
      {{"frobnicate", path4}, "frobnicate"},
      {{"--json"}, "--json"},
      {{"--json", "eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "1"}, "--json"},
      {{"load"}, "FILE"},
      {{"load", missing}, "missing.txt"},
      {{"load", std::filesystem::path(path4).parent_path().string()}, "termplace-cli-test"},
      {{"load", broken}, "broken.txt"},
      {{"load", lfOnly}, "lf.txt"},
      {{"load", invalid}, "invalid.txt"},
      {{"load", path4, "--json"}, "--json"},
      {{"eval", path4, "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "0.5abc", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "nan", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "inf", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "0", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "1.5", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "-0.5", "--numb", "1", "--terminals", "1"}, "--prob"},
      {{"eval", path4, "--prob", "0.5", "--prob", "0.6", "--numb", "1", "--terminals", "1"},
       "--prob"},
      {{"eval", path4, "--prob", "0.5", "--numb", "0", "--terminals", "1"}, "--numb"},
      {{"eval", path4, "--prob", "0.5", "--numb", "-1", "--terminals", "1"}, "--numb"},
      {{"eval", path4, "--prob", "0.5", "--numb", "65536", "--terminals", "1"}, "--numb"},
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "0"}, "--terminals"},
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "5"}, "--terminals"},
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "2,2"}, "twice"},
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "1,2,3,4"}, "at most"},
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "1,x"}, "--terminals"},
      {{"eval", single, "--prob", "0.5", "--numb", "1", "--terminals", "1"}, ""},
      {{"eval", path4, "extra", "--prob", "0.5", "--numb", "1", "--terminals", "1"}, "extra"},
      {{"one", path4, "--prob", "0.5", "--terms", "4", "--numb", "1"}, "--terms"},
      {{"one", path4, "--prob", "0.5", "--terms", "0", "--numb", "1"}, "--terms"},
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--seed", "-3"}, "--seed"},
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--seed", "1.5"}, "--seed"},
      {{"one", missing, "--prob", "0.5", "--terms", "1", "--numb", "1"}, "missing.txt"},
      {gaWith("--pop", "0"), "--pop"},
      {gaWith("--pop", "70000"), "--pop"},
      {gaWith("--iter", "0"), "--iter"},
      {gaWith("--mut", "0"), "--mut"},
      {gaWith("--mut", "1.01"), "--mut"},
      {gaWith("--terms", "4"), "--terms"},
      {gaWith("--stag", "0"), "--stag"},
      {gaWith("--stag", "abc"), "--stag"},
      {gaWith("--time-limit", "0"), "--time-limit"},
      {gaWith("--time-limit", "-2"), "--time-limit"},
      {gaWith("--time-limit", "5min"), "--time-limit"},
      {gaWith("--seed", "x"), "--seed"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "4", "--numb", "1"}, "--terms"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--seed", "1"},
       "--seed"},
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--threads", "0"},
       "--threads"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--threads", "x"},
       "--threads"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--threads", "1025"},
       "--threads"},
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--engine", "fast"},
       "--engine"},
      {[&] {
         auto args = gaWith("--pop", "4");
         args.insert(args.end(), {"--threads", "-1"});
         return args;
       }(),
       "--threads"},
      {[&] {
         auto args = gaWith("--pop", "4");
         args.insert(args.end(), {"--engine", ""});
         return args;
       }(),
       "--engine"},
      // Every subcommand that evaluates reads and checks the estimate and memory options.
      {[&] {
         auto args = gaWith("--pop", "4");
         args.insert(args.end(), {"--samples", "abc"});
         return args;
       }(),
       "--samples"},
      {[&] {
         auto args = gaWith("--pop", "4");
         args.insert(args.end(), {"--rel-error", "xyz"});
         return args;
       }(),
       "--rel-error"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--rel-error", "-5"},
       "--rel-error"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--samples", "0"},
       "--samples"},
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--samples", "1e3"},
       "--samples"},
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--memory", "12Q"},
       "--memory"},
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "1", "--memory", "1K"},
       "--memory"},
      {[&] {
         auto args = gaWith("--pop", "4");
         args.insert(args.end(), {"--memory", "-2G"});
         return args;
       }(),
       "--memory"},
      // A certificate needs exact values, and a layout count exhaustive takes.
      {[&] {
         auto args = gaWith("--pop", "4");
         args.insert(args.end(), {"--certify", "--engine", "mc"});
         return args;
       }(),
       "--certify"},
      {{"ga", path60, "--prob", "0.9", "--terms", "30", "--numb", "1", "--pop", "2", "--iter", "1",
        "--mut", "0.1", "--certify"},
       "C(60, 30)"},
      {{"exhaustive", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--certify"},
       "--certify"},
      // A near miss is named with the option meant.
      {{"one", path4, "--prob", "0.5", "--terms", "1", "--numb", "1", "--sample", "10"},
       "did you mean --samples?"},
      {{"exhaustive", path4, "--prob", "0.5", "--term", "1", "--numb", "1"},
       "did you mean --terms?"},
  };
  for (const Case& c : cases) {
    CliRun run = RunArgs(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    ASSERT_FALSE(run.err.empty()) << shown;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << "-> " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << shown << "-> " << run.err;
  }
}

// --terms and --terminals are one option: a list where a command takes a list (eval), a count
// where it takes a count (one, ga, exhaustive).
TEST_F(CliTest, TermsAndTerminalsAreOneOptionOnEverySubcommand) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> pairs = {
      {{"eval", path4, "--prob", "0.5", "--numb", "1", "--terminals", "1,3"},
       {"eval", path4, "--prob", "0.5", "--numb", "1", "--terms", "1,3"}},
      {{"one", path4, "--prob", "0.5", "--terms", "2", "--numb", "1", "--seed", "4"},
       {"one", path4, "--prob", "0.5", "--terminals", "2", "--numb", "1", "--seed", "4"}},
      {{"exhaustive", cycle4, "--prob", "0.5", "--terms", "2", "--numb", "1"},
       {"exhaustive", cycle4, "--prob", "0.5", "--terminals", "2", "--numb", "1"}},
  };
  for (const auto& [usual, other] : pairs) {
    const CliRun a = RunArgs(usual);
    const CliRun b = RunArgs(other);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << usual[0] << ": " << b.err;
    EXPECT_EQ(WithoutSeconds(b.out), WithoutSeconds(a.out)) << usual[0];
  }
}

// ga and exhaustive estimate with the sample count asked for: a different count gives another
// estimate, the same count the same bits.
TEST_F(CliTest, SearchesHonourTheSampleCount) {
  const std::string grid = dir.Write("grid.txt", GraphFileText(12, GridEdges(3, 4)));
  auto ga = [&](const char* samples) {
    const CliRun run =
        RunArgs({"ga",     grid,    "--prob",   "0.7",    "--terms",   "2",     "--numb",
                 "4",      "--pop", "4",        "--iter", "2",         "--mut", "0.3",
                 "--seed", "5",     "--engine", "mc",     "--samples", samples, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  };
  auto exhaustive = [&](const char* samples) {
    const CliRun run = RunArgs({"exhaustive", grid, "--prob", "0.7", "--terms", "2", "--numb", "4",
                                "--engine", "mc", "--samples", samples, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  };
  EXPECT_NE(ga("50").at("unreliability"), ga("50000").at("unreliability"));
  EXPECT_EQ(ga("50").at("unreliability"), ga("50").at("unreliability"));
  EXPECT_NE(exhaustive("50").at("unreliability"), exhaustive("50000").at("unreliability"));
}

// Where auto estimates (a dense graph too wide for the exact engines), one and ga print each
// estimate as one: "±" and the interval in the text, "estimated": true and the bounds in JSON;
// so does exhaustive with mc. Exact runs carry no such mark.
TEST_F(CliTest, OneAndGaMarkTheirEstimates) {
  // Vertex v joined to the ten after it, round a ring of 80.
  std::vector<std::pair<int, int>> edges;
  for (int v = 1; v <= 80; ++v) {
    for (int d = 1; d <= 10; ++d) edges.emplace_back(v, (v - 1 + d) % 80 + 1);
  }
  const std::string ring = dir.Write("ring.txt", GraphFileText(80, edges));
  // A fixed, small sample count: the marks are what is tested, not the estimate's precision.
  const std::vector<std::string> one = {"one",    ring, "--prob", "0.9", "--terms",   "2",
                                        "--numb", "20", "--seed", "3",   "--samples", "64"};
  const std::vector<std::string> ga = {"ga",
                                       ring,
                                       "--prob",
                                       "0.9",
                                       "--terms",
                                       "2",
                                       "--numb",
                                       "20",
                                       "--seed",
                                       "3",
                                       "--pop",
                                       "3",
                                       "--iter",
                                       "1",
                                       "--mut",
                                       "0.5",
                                       "--no-local-search",
                                       "--samples",
                                       "64"};
  for (const auto& [args, name] : {std::pair{one, "reliability"}, std::pair{ga, "best"}}) {
    const CliRun text = RunArgs(args);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string line = FieldsOf(text.out)[name];
    EXPECT_NE(line.find(" \u00b1 "), std::string::npos) << line;
    EXPECT_NE(line.find("samples)"), std::string::npos) << line;
    std::vector<std::string> jsonArgs = args;
    jsonArgs.push_back("--json");
    const CliRun json = RunArgs(jsonArgs);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object.at("estimated"), true) << json.out;
    const std::string low = name == std::string("best") ? "best-low" : "ci-low";
    const std::string high = name == std::string("best") ? "best-high" : "ci-high";
    EXPECT_LE(object.at(low).get<double>(), object.at(name).get<double>());
    EXPECT_GE(object.at(high).get<double>(), object.at(name).get<double>());
  }
  // exhaustive with mc likewise.
  const std::string grid = dir.Write("grid.txt", GraphFileText(12, GridEdges(3, 4)));
  const CliRun exhaustive = RunArgs({"exhaustive", grid, "--prob", "0.7", "--terms", "2", "--numb",
                                     "4", "--engine", "mc", "--samples", "2000"});
  ASSERT_EQ(exhaustive.status, 0) << exhaustive.err;
  EXPECT_NE(FieldsOf(exhaustive.out)["best"].find(" \u00b1 "), std::string::npos) << exhaustive.out;
  const CliRun exact =
      RunArgs({"ga", cycle4, "--prob", "0.7", "--terms", "2", "--numb", "1", "--pop", "3", "--iter",
               "1", "--mut", "0.5", "--seed", "2", "--json"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_FALSE(nlohmann::json::parse(exact.out).contains("estimated")) << exact.out;
}

TEST_F(CliTest, ExhaustiveRefusesAGraphWithTooManyLayouts) {
  std::vector<std::pair<int, int>> edges;
  // Joins 1 - 2, 2 - 3 and so on up to 59 - 60. Half of 60 vertices gives the largest number of
  // layouts, more than 10 to the 17th, so the command has to refuse from the count alone and
  // cannot start listing them.
  for (int v = 1; v < 60; ++v) edges.emplace_back(v, v + 1);
  std::string path60 = dir.Write("path60.txt", GraphFileText(60, edges));
  CliRun run = RunArgs({"exhaustive", path60, "--prob", "0.9", "--terms", "30", "--numb", "1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("C(60, 30)"), std::string::npos) << run.err;
}

TEST_F(CliTest, HelpOnEverySubcommandExitsZero) {
  for (const char* sub : {"load", "eval", "one", "ga", "exhaustive"}) {
    CliRun run = RunArgs({sub, "--help"});
    EXPECT_EQ(run.status, 0) << sub;
    EXPECT_NE(run.out.find(std::string("termplace-cli ") + sub), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  CliRun run = RunArgs({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("exhaustive"), std::string::npos);
  CliRun version = RunArgs({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("termplace-cli ", 0), 0u) << version.out;
  EXPECT_EQ(Lines(version.out).size(), 1u);
  EXPECT_EQ(version.err, "");
}

TEST_F(CliTest, GaDefaultsToTheWindowsPopulationGenerationsAndMutation) {
  // The window starts with pop 10, iter 5, mut 0.1: a ga without them runs the same search.
  const std::vector<std::string> base = {"ga", path4,    "--prob", "0.7",    "--terms",
                                         "2",  "--numb", "1",      "--seed", "3"};
  CliRun defaults = RunArgs(base);
  ASSERT_EQ(defaults.status, 0) << defaults.err;
  std::vector<std::string> given = base;
  given.insert(given.end(), {"--pop", "10", "--iter", "5", "--mut", "0.1"});
  EXPECT_EQ(WithoutSeconds(defaults.out), WithoutSeconds(RunArgs(given).out));
  EXPECT_NE(defaults.out.find("generations: 5\n"), std::string::npos) << defaults.out;
}

TEST_F(CliTest, ExhaustiveReportsTheLowestNumberedOfTiedBestLayouts) {
  // On the 4-cycle with p = 0.5 and Numb = 1 every pair of terminals has reliability 0.75: no
  // bound rules one out, and the pruned run, like the plain one, keeps the first.
  const struct {
    const char* flag;
    const char* expected;
  } cases[] = {
      {nullptr, "best: 0.75\nunreliability: 0.25\nterminals: 1,2\nlayouts: 6\nevaluations: 6\n"
                "exact-evaluations: 6\npruned: 0\ncertified: true\nfrom-memory: 0\n"},
      {"--no-prune", "best: 0.75\nunreliability: 0.25\nterminals: 1,2\nlayouts: 6\nevaluations: 6\n"
                     "from-memory: 0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"exhaustive", cycle4, "--prob", "0.5",
                                  "--terms",    "2",    "--numb", "1"};
    if (c.flag != nullptr) args.push_back(c.flag);
    CliRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSeconds(run.out), c.expected);
    EXPECT_EQ(Lines(run.out).back().rfind("seconds: ", 0), 0u);
  }
}

TEST_F(CliTest, ExhaustiveTellsApartLayoutsWhoseReliabilityRoundsToOne) {
  // Vertex 1 has six neighbours, vertex 2 seven (3..8 shared, 9 its own). At p 0.999 a single
  // terminal at 1 fails with probability 1e-18 and one at 2 with 1e-21: both R print as 1, and
  // the first of them used to be certified.
  std::vector<std::pair<int, int>> edges;
  for (int v = 3; v <= 8; ++v) edges.insert(edges.end(), {{1, v}, {2, v}});
  edges.emplace_back(2, 9);
  std::string hub = dir.Write("hub.txt", GraphFileText(9, edges));
  CliRun run =
      RunArgs({"exhaustive", hub, "--prob", "0.999", "--terms", "1", "--numb", "1", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object.at("terminals"), std::vector<int>{2});
  EXPECT_EQ(object.at("best").get<double>(), 1.0);
  EXPECT_NEAR(object.at("unreliability").get<double>(), 1e-21, 1e-21 * 1e-9);
  CliRun one = RunArgs({"eval", hub, "--prob", "0.999", "--numb", "1", "--terminals", "1"});
  EXPECT_EQ(Lines(one.out).front(), "reliability: 1") << one.out;
  EXPECT_NEAR(std::strtod(one.out.c_str() + one.out.find("\nunreliability: ") + 16, nullptr), 1e-18,
              1e-27);
}

TEST_F(CliTest, JsonCarriesTheSameFieldsAsText) {
  const std::vector<std::vector<std::string>> commands = {
      {"eval", star5, "--prob", "0.5", "--numb", "2", "--terminals", "1"},
      {"one", star5, "--prob", "0.6", "--terms", "2", "--numb", "1", "--seed", "11"},
      {"ga", star5, "--prob", "0.6", "--terms", "2", "--numb", "1", "--pop", "6", "--iter", "4",
       "--mut", "0.2", "--seed", "11"},
      {"exhaustive", star5, "--prob", "0.6", "--terms", "2", "--numb", "1"},
      // A poor search's answer certified: the optimum's fields too.
      {"ga", star5, "--prob", "0.6", "--terms", "2", "--numb", "1", "--pop", "1", "--iter", "1",
       "--mut", "0.2", "--seed", "11", "--no-local-search", "--certify"},
  };
  for (const auto& command : commands) {
    CliRun text = RunArgs(command);
    auto jsonArgs = command;
    jsonArgs.push_back("--json");
    CliRun json = RunArgs(jsonArgs);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(Lines(json.out).size(), 1u) << json.out;
    nlohmann::json object = nlohmann::json::parse(json.out);
    ASSERT_TRUE(object.is_object());
    if (command[0] == "eval") {
      EXPECT_EQ(object.at("reliability").get<double>(), ReliabilityOf(text.out));
      EXPECT_TRUE(object.at("seconds").is_number()) << json.out;
      continue;
    }
    std::vector<std::string> lines = Lines(text.out);
    // ga's per-generation arrays (R and 1 - R, best and mean) are JSON only.
    ASSERT_EQ(object.size(), lines.size() + (command[0] == "ga" ? 4 : 0)) << json.out;
    for (const std::string& line : lines) {
      std::string name = line.substr(0, line.find(':'));
      std::string value = line.substr(line.find(": ") + 2);
      ASSERT_TRUE(object.contains(name)) << name;
      const nlohmann::json& field = object.at(name);
      if (name.ends_with("seconds")) {
        EXPECT_GE(field.get<double>(), 0.0);
      } else if (name.ends_with("terminals")) {
        std::string joined;
        for (int v : field.get<std::vector<int>>())
          joined += (joined.empty() ? "" : ",") + std::to_string(v);
        EXPECT_EQ(joined, value);
      } else if (field.is_string()) {
        EXPECT_EQ(field.get<std::string>(), value);
      } else if (field.is_number_float()) {
        EXPECT_EQ(field.get<double>(), std::strtod(value.c_str(), nullptr)) << name;
      } else {
        EXPECT_EQ(field.dump(), value) << name;
      }
    }
  }
}

// Twelve vertices with many layouts of different reliability:
//
//   1 - 2 - 3 - 4
//   |   |   |   |
//   5 - 6 - 7 - 8
//   |       |
//   9 -10  11 -12
// clang-format off
std::string Ladder12() {
  // Vertices 10 and 12 hang on a single neighbour each, 9 and 11, while the two rows form rings.
  // That is why the place of the terminals matters for the reliability.
  return GraphFileText(12, {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}, {1, 5}, {2, 6},
                            {3, 7}, {4, 8}, {5, 9}, {9, 10}, {7, 11}, {11, 12}});
}
// clang-format on

TEST_F(CliTest, SeededRunsRepeatExactlyAndDifferentSeedsDiffer) {
  std::string ladder = dir.Write("ladder.txt", Ladder12());
  auto one = [&](const std::string& seed) {
    return RunArgs({"one", ladder, "--prob", "0.8", "--terms", "3", "--numb", "2", "--seed", seed});
  };
  auto ga = [&](const std::string& seed) {
    return RunArgs({"ga", ladder, "--prob", "0.8", "--terms", "3", "--numb", "2", "--pop", "8",
                    "--iter", "5", "--mut", "0.3", "--seed", seed});
  };
  std::set<std::string> oneOutputs;
  std::set<std::string> gaOutputs;
  for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
    CliRun a = one(seed);
    CliRun b = one(seed);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(WithoutSeconds(a.out), WithoutSeconds(b.out));
    oneOutputs.insert(WithoutSeconds(a.out));
    CliRun c = ga(seed);
    CliRun d = ga(seed);
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(WithoutSeconds(c.out), WithoutSeconds(d.out));
    gaOutputs.insert(WithoutSeconds(c.out));
  }
  // 220 layouts: six seeds drawing the same one would mean the seed is ignored.
  EXPECT_GT(oneOutputs.size(), 1u);
  EXPECT_GT(gaOutputs.size(), 1u);

  // Without --seed the clock chooses one and the result names it, text and JSON: given back
  // with --seed it repeats the run (which then prints no seed line).
  for (const std::string command : {"one", "ga"}) {
    const std::vector<std::string> base = {command, ladder,   "--prob", "0.8",   "--terms",
                                           "3",     "--numb", "2",      "--json"};
    CliRun clock = RunArgs(base);
    ASSERT_EQ(clock.status, 0) << clock.err;
    nlohmann::json first = nlohmann::json::parse(clock.out);
    ASSERT_TRUE(first.at("seed").is_number_unsigned()) << clock.out;
    const auto seed = first.at("seed").get<std::uint64_t>();
    EXPECT_LT(seed, std::uint64_t{1} << 53) << "exact in every JSON reader";
    std::vector<std::string> again = base;
    again.insert(again.end(), {"--seed", std::to_string(seed)});
    nlohmann::json second = nlohmann::json::parse(RunArgs(again).out);
    EXPECT_FALSE(second.contains("seed"));
    first.erase("seed");
    first.erase("seconds");
    second.erase("seconds");
    EXPECT_EQ(first, second) << command;
    again.pop_back();
    again.pop_back();
    again.erase(again.begin() + 8);  // text: "seed: S" before "seconds: ..."
    const std::vector<std::string> lines = Lines(RunArgs(again).out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("seed: ", 0), 0u) << command;
  }
}

TEST_F(CliTest, OnePrintsADrawnLayoutAndItsReliability) {
  std::string ladder = dir.Write("ladder.txt", Ladder12());
  CliRun run =
      RunArgs({"one", ladder, "--prob", "0.8", "--terms", "3", "--numb", "2", "--seed", "7"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  ASSERT_EQ(lines[0].rfind("terminals: ", 0), 0u);
  ASSERT_EQ(lines[1].rfind("reliability: ", 0), 0u);
  ASSERT_EQ(lines[2].rfind("unreliability: ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("seconds: ", 0), 0u);
  // The printed reliability is that of the printed terminals.
  std::string terminals = lines[0].substr(11);
  EXPECT_EQ(std::count(terminals.begin(), terminals.end(), ','), 2);
  CliRun eval = RunArgs({"eval", ladder, "--prob", "0.8", "--numb", "2", "--terminals", terminals});
  EXPECT_EQ(WithoutSeconds(eval.out), lines[1] + "\n" + lines[2] + "\n");
}

TEST_F(CliTest, GaWithADecentPopulationFindsTheExhaustiveOptimum) {
  std::string ladder = dir.Write("ladder.txt", Ladder12());
  CliRun exact =
      RunArgs({"exhaustive", ladder, "--prob", "0.7", "--terms", "3", "--numb", "3", "--json"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  double optimum = nlohmann::json::parse(exact.out).at("best").get<double>();
  CliRun ga = RunArgs({"ga", ladder, "--prob", "0.7", "--terms", "3", "--numb", "3", "--pop", "40",
                       "--iter", "30", "--mut", "0.2", "--seed", "2024", "--json"});
  ASSERT_EQ(ga.status, 0) << ga.err;
  nlohmann::json found = nlohmann::json::parse(ga.out);
  EXPECT_NEAR(found.at("best").get<double>(), optimum, 1e-12);
  EXPECT_GE(found.at("best").get<double>(), found.at("initial-best").get<double>());
  EXPECT_EQ(found.at("stopped-by"), "iterations");
  EXPECT_EQ(found.at("generations"), 30);
  // The reported terminals really have the reported reliability.
  std::string list;
  for (int v : found.at("terminals").get<std::vector<int>>()) {
    list += (list.empty() ? "" : ",") + std::to_string(v);
  }
  CliRun eval = RunArgs({"eval", ladder, "--prob", "0.7", "--numb", "3", "--terminals", list});
  EXPECT_EQ(ReliabilityOf(eval.out), found.at("best").get<double>());
}

// ga --certify against the plain enumeration: certified, every layout evaluated or pruned, and
// the search's answer called optimal exactly when it ties the optimum (a mirror image or a
// rotation counts); otherwise the optimum is named, with the enumeration's bits.
TEST_F(CliTest, GaCertifyTellsWhetherTheAnswerWasTheOptimum) {
  const std::string ladder = dir.Write("ladder.txt", Ladder12());
  const std::string grid = dir.Write("grid.txt", GraphFileText(12, GridEdges(3, 4)));
  std::vector<std::pair<int, int>> ring;
  for (int v = 1; v <= 8; ++v) ring.emplace_back(v, v % 8 + 1);
  const std::string cycle8 = dir.Write("cycle8.txt", GraphFileText(8, ring));
  const std::vector<std::string> strong = {"--pop", "40", "--iter", "30", "--mut", "0.2"};
  const std::vector<std::string> weak = {"--pop", "1",   "--iter",           "1",
                                         "--mut", "0.1", "--no-local-search"};
  struct Case {
    const char* name;
    std::vector<std::string> instance;  // FILE --prob --terms --numb
    std::vector<std::string> search;
    const char* seed;
    bool optimal;
  };
  const Case cases[] = {
      {"strong search",
       {ladder, "--prob", "0.7", "--terms", "3", "--numb", "3"},
       strong,
       "2024",
       true},
      {"weak search", {ladder, "--prob", "0.7", "--terms", "3", "--numb", "3"}, weak, "5", false},
      {"weak search, high p",
       {grid, "--prob", "0.95", "--terms", "2", "--numb", "2"},
       weak,
       "3",
       false},
      // Every rotation ties: whatever layout the search returns is optimal.
      {"all tied", {cycle8, "--prob", "0.8", "--terms", "1", "--numb", "3"}, weak, "7", true},
      // Numb beyond every layout: all reliabilities 0, all tied.
      {"nothing reaches Numb",
       {path4, "--prob", "0.9", "--terms", "2", "--numb", "3"},
       weak,
       "1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> plainArgs = {"exhaustive"};
    plainArgs.insert(plainArgs.end(), c.instance.begin(), c.instance.end());
    plainArgs.insert(plainArgs.end(), {"--no-prune", "--json"});
    const CliRun plainRun = RunArgs(plainArgs);
    ASSERT_EQ(plainRun.status, 0) << plainRun.err;
    const nlohmann::json plain = nlohmann::json::parse(plainRun.out);

    std::vector<std::string> args = {"ga"};
    args.insert(args.end(), c.instance.begin(), c.instance.end());
    args.insert(args.end(), c.search.begin(), c.search.end());
    args.insert(args.end(), {"--seed", c.seed, "--threads", "2", "--certify", "--json"});
    const CliRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json found = nlohmann::json::parse(run.out);
    EXPECT_EQ(found.at("certified"), true);
    EXPECT_EQ(found.at("ga-was-optimal"), c.optimal) << run.out;
    EXPECT_EQ(found.at("layouts"), plain.at("layouts"));
    EXPECT_EQ(found.at("exact-evaluations").get<std::uint64_t>() +
                  found.at("pruned").get<std::uint64_t>(),
              plain.at("layouts").get<std::uint64_t>());
    const double q = found.at("unreliability").get<double>();
    const double best = plain.at("unreliability").get<double>();
    if (c.optimal) {
      EXPECT_NEAR(q, best, best * 1e-12);
      EXPECT_FALSE(found.contains("optimum")) << run.out;
    } else {
      EXPECT_GT(q, best * (1 + 1e-12));
      EXPECT_EQ(found.at("optimum-terminals"), plain.at("terminals"));
      EXPECT_EQ(found.at("optimum").dump(), plain.at("best").dump());
      EXPECT_EQ(found.at("optimum-unreliability").dump(), plain.at("unreliability").dump());
    }
  }
}

// The time limit bounds the search and its certificate together: used up by the search, the
// certificate is not begun; reached during it, the run ends not certified, with status 0.
TEST_F(CliTest, GaCertifyStopsAtTheTimeLimit) {
  // At p 0.5 with a large Numb the bounds rule out little: the certificate would take minutes.
  // A search of one layout takes about a second under the sanitizers, hence the limit of 4 s.
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  const std::vector<std::string> instance = {
      "ga",    grid,  "--prob", "0.5", "--terms",   "4", "--numb",    "30",
      "--mut", "0.1", "--seed", "1",   "--threads", "2", "--certify", "--json"};
  struct Case {
    const char* name;
    std::vector<std::string> search;
    const char* stoppedBy;  // the search's
    bool certificateRan;
  };
  const Case cases[] = {
      {"used up by the search",
       {"--pop", "2", "--iter", "65535", "--time-limit", "0.3"},
       "time",
       false},
      {"reached while certifying",
       // Long enough for the one evaluation of the search also in an instrumented build.
       {"--pop", "1", "--iter", "1", "--no-local-search", "--time-limit", "12"},
       "iterations",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = instance;
    args.insert(args.end(), c.search.begin(), c.search.end());
    const auto began = std::chrono::steady_clock::now();
    const CliRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    const nlohmann::json found = nlohmann::json::parse(run.out);
    EXPECT_EQ(found.at("stopped-by"), c.stoppedBy);
    EXPECT_EQ(found.at("certified"), false);
    EXPECT_EQ(found.at("certify-stopped-by"), "time");
    EXPECT_EQ(found.contains("certify-seconds"), c.certificateRan) << run.out;
    // What a stopped certificate met may still beat the search's answer: then it says so.
    if (found.contains("ga-was-optimal")) {
      EXPECT_EQ(found.at("ga-was-optimal"), false);
      EXPECT_LT(found.at("better-unreliability").get<double>(),
                found.at("unreliability").get<double>());
    }
  }
}

TEST_F(CliTest, GaPrintsTheSameOnAnyNumberOfThreads) {
  std::string ladder = dir.Write("ladder.txt", Ladder12());
  auto ga = [&](const char* threads) {
    return RunArgs({"ga",     ladder,  "--prob",   "0.7",       "--terms",   "3",     "--numb",
                    "2",      "--pop", "12",       "--iter",    "6",         "--mut", "0.3",
                    "--seed", "31",    "--engine", "factoring", "--threads", threads});
  };
  const CliRun one = ga("1");
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* threads : {"2", "3"}) {
    const CliRun more = ga(threads);
    ASSERT_EQ(more.status, 0) << more.err;
    // All of the output but the time must match, counters included, so it is not enough for the
    // threads to agree on the best layout: they must also do the same number of evaluations.
    EXPECT_EQ(WithoutSeconds(more.out), WithoutSeconds(one.out)) << threads;
  }
  // The evaluations of the generations and of the local improvement add up.
  std::map<std::string, std::string> fields = FieldsOf(one.out);
  EXPECT_EQ(
      std::stol(fields.at("ga-evaluations")) + std::stol(fields.at("local-search-evaluations")),
      std::stol(fields.at("evaluations")));
  // The plain genetic run: every request is an evaluation or an answer from memory, 12 + 3 * 12 *
  // 6 in all, and no local improvement is reported.
  const CliRun plain =
      RunArgs({"ga", ladder, "--prob", "0.7", "--terms", "3", "--numb", "2", "--pop", "12",
               "--iter", "6", "--mut", "0.3", "--seed", "31", "--no-local-search"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  fields = FieldsOf(plain.out);
  // A missing field, not one with an empty or zero value, marks a run without local improvement.
  EXPECT_EQ(fields.count("ga-best"), 0u);
  const long evaluations = std::stol(fields.at("evaluations"));
  const long fromMemory = std::stol(fields.at("from-memory"));
  // That is 12 + 216 = 228 requests: 12 for the first population and 36 for each of the six
  // generations.
  EXPECT_EQ(evaluations + fromMemory, 12 + 3 * 12 * 6);
  // At least 72 of the 228 requests must be answered from memory, which leaves at most 156 real
  // evaluations.
  EXPECT_GE(fromMemory, 12 * 6) << "the population's re-evaluation comes from memory";
}

TEST_F(CliTest, GaJsonHasTheBestAndMeanOfEveryGeneration) {
  std::string ladder = dir.Write("ladder.txt", Ladder12());
  CliRun run = RunArgs({"ga", ladder, "--prob", "0.7", "--terms", "3", "--numb", "2", "--pop", "8",
                        "--iter", "5", "--mut", "0.3", "--seed", "4", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json object = nlohmann::json::parse(run.out);
  const auto best = object.at("generation-best").get<std::vector<double>>();
  const auto mean = object.at("generation-mean").get<std::vector<double>>();
  // One entry for each generation asked for with --iter; the first population is not among them
  // and is reported as initial-best. The test must stop on a wrong size, since back() on an empty
  // vector is undefined.
  ASSERT_EQ(best.size(), 5u);
  ASSERT_EQ(mean.size(), 5u);
  // The last generation's best is the genetic run's; the local improvement may better it.
  EXPECT_EQ(best.back(), object.at("ga-best").get<double>());
  EXPECT_GE(object.at("best").get<double>(), best.back());
  const auto bestUnrel = object.at("generation-best-unreliability").get<std::vector<double>>();
  ASSERT_EQ(bestUnrel.size(), 5u);
  EXPECT_EQ(bestUnrel.back(), object.at("ga-best-unreliability").get<double>());
  for (std::size_t g = 0; g < best.size(); ++g) {
    EXPECT_LE(mean[g], best[g] * (1 + 1e-15)) << "a sum of equal values may round up";
    EXPECT_GE(best[g], object.at("initial-best").get<double>()) << "offspring never get worse";
  }
  // The parser gives this type only to whole numbers without a sign or fraction, so counts written
  // as text or as 5.0 would fail.
  EXPECT_TRUE(object.at("evaluations").is_number_unsigned());
  EXPECT_TRUE(object.at("from-memory").is_number_unsigned());
}

TEST_F(CliTest, StopRulesAreReportedByName) {
  // Complete graph K4: every layout has the same reliability, so every generation's best
  // equals the initial best and a stagnation limit of 2 ends the run after generation 2.
  std::string k4 =
      dir.Write("k4.txt", GraphFileText(4, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
  std::vector<std::string> base{"ga", k4,      "--prob", "0.5",   "--terms", "2",      "--numb",
                                "1",  "--pop", "5",      "--mut", "0.5",     "--seed", "9"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return Lines(WithoutSeconds(RunArgs(args).out));
  };
  std::vector<std::string> stag = with({"--iter", "100", "--stag", "2"});
  ASSERT_EQ(stag.size(), 13u);
  EXPECT_EQ(stag[4], "generations: 2");
  EXPECT_EQ(stag[5], "stopped-by: stagnation");

  // Without --stag the same run goes on to the last generation.
  std::vector<std::string> iter = with({"--iter", "7"});
  ASSERT_EQ(iter.size(), 13u);
  EXPECT_EQ(iter[4], "generations: 7");
  EXPECT_EQ(iter[5], "stopped-by: iterations");

  // A 1 ms limit stops a 65535-generation run early.
  std::string ladder = dir.Write("ladder.txt", Ladder12());
  CliRun timed = RunArgs({"ga", ladder, "--prob", "0.7", "--terms", "3", "--numb", "3", "--pop",
                          "20", "--iter", "65535", "--mut", "0.2", "--time-limit", "0.001"});
  ASSERT_EQ(timed.status, 0) << timed.err;
  std::vector<std::string> lines = Lines(timed.out);
  ASSERT_EQ(lines.size(), 10u) << "no local improvement once the time is up";
  EXPECT_EQ(lines[5], "stopped-by: time");
  EXPECT_EQ(lines[8].rfind("seed: ", 0), 0u) << "the clock chose the seed";
  EXPECT_NE(lines[4], "generations: 65535");
}

TEST_F(CliTest, ProgressAsJsonLinesNamesEachPhaseWithWhatIsDoneOfWhat) {
  const std::vector<std::string> ga{"ga",     star5,    "--prob", "0.5",        "--terms",
                                    "2",      "--numb", "1",      "--seed",     "1",
                                    "--iter", "4",      "--json", "--progress", "jsonl"};
  const std::vector<std::string> exhaustive{
      "exhaustive", star5, "--prob", "0.5", "--terms", "2", "--numb", "1", "--progress", "jsonl"};
  for (const auto& args : {ga, exhaustive}) {
    // Asked for, the JSON lines are written whether or not standard error is a terminal.
    for (const bool terminal : {false, true}) {
      CliRun run = RunArgs(args, terminal);
      ASSERT_EQ(run.status, 0) << run.err;
      std::vector<nlohmann::json> reports;
      for (const std::string& line : Lines(run.err)) reports.push_back(nlohmann::json::parse(line));
      ASSERT_FALSE(reports.empty());
      std::vector<std::string> ended;  // phases in the order their last report came
      for (const nlohmann::json& r : reports) {
        for (const char* key : {"phase", "done", "total", "best-unreliability", "eta-seconds"}) {
          EXPECT_TRUE(r.contains(key)) << key << " in " << r;
        }
        EXPECT_LE(r.at("done").get<std::uint64_t>(), r.at("total").get<std::uint64_t>()) << r;
        if (r.at("last").get<bool>()) {
          ended.push_back(r.at("phase"));
          EXPECT_EQ(r.at("done"), r.at("total")) << "a phase run to its end: " << r;
          EXPECT_EQ(r.at("eta-seconds"), 0) << r;
        }
      }
      if (args[0] == "ga") {
        EXPECT_EQ(ended,
                  (std::vector<std::string>{"initial-population", "generations", "local-search"}));
        const nlohmann::json result = nlohmann::json::parse(run.out);
        const nlohmann::json& last = reports.back();
        EXPECT_EQ(last.at("best-unreliability").get<double>(),
                  result.at("unreliability").get<double>());
        EXPECT_FALSE(last.at("total-is-forecast").get<bool>()) << "resolved at the end";
      } else {
        EXPECT_EQ(ended, std::vector<std::string>{"exhaustive"});
        EXPECT_EQ(reports.back().at("total"), 10);
      }
    }
  }
  // An estimate counts its samples against the count its stop rule will want, forecast from
  // how fast its interval narrows: on a 6 x 7 grid at p 0.7 (1 - R about 0.44, too many drawn
  // vertices to sum by strata, failure not rare: plain samples) at 0.3% relative error about
  // 400,000 samples, forecast within a fifth after the first round.
  const std::string grid67 = dir.Write("grid67.txt", GraphFileText(42, GridEdges(6, 7)));
  CliRun estimate =
      RunArgs({"eval", grid67, "--prob", "0.7", "--numb", "5", "--terminals", "1,42", "--engine",
               "mc", "--rel-error", "0.003", "--json", "--progress", "jsonl"});
  ASSERT_EQ(estimate.status, 0) << estimate.err;
  const std::vector<std::string> sampled = Lines(estimate.err);
  ASSERT_GE(sampled.size(), 2u) << estimate.err;
  const nlohmann::json firstRound = nlohmann::json::parse(sampled.front());
  const nlohmann::json lastRound = nlohmann::json::parse(sampled.back());
  const auto samples = nlohmann::json::parse(estimate.out).at("samples").get<double>();
  EXPECT_EQ(firstRound.at("phase"), "estimate");
  EXPECT_TRUE(firstRound.at("total-is-forecast").get<bool>());
  EXPECT_NEAR(firstRound.at("total").get<double>(), samples, 0.2 * samples) << estimate.err;
  EXPECT_TRUE(lastRound.at("last").get<bool>());
  EXPECT_EQ(lastRound.at("done").get<double>(), samples);
  // An exact value has no estimate phase.
  EXPECT_EQ(RunArgs({"eval", cycle4, "--prob", "0.9", "--numb", "1", "--terminals", "1,3",
                     "--progress", "jsonl"})
                .err,
            "");

  CliRun refused = RunArgs(
      {"exhaustive", star5, "--prob", "0.5", "--terms", "2", "--numb", "1", "--progress", "xml"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--progress"), std::string::npos) << refused.err;
  // "none" keeps a terminal quiet.
  EXPECT_EQ(RunArgs({"exhaustive", star5, "--prob", "0.5", "--terms", "2", "--numb", "1",
                     "--progress", "none"},
                    true)
                .err,
            "");
}

TEST_F(CliTest, ProgressGoesToStandardErrorOnlyWhenAskedFor) {
  std::vector<std::string> ga{"ga",    star5, "--prob", "0.5", "--terms", "2",   "--numb", "1",
                              "--pop", "4",   "--iter", "3",   "--mut",   "0.2", "--seed", "1"};
  CliRun quiet = RunArgs(ga, false);
  CliRun shown = RunArgs(ga, true);
  ASSERT_EQ(shown.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(WithoutSeconds(quiet.out), WithoutSeconds(shown.out));
  EXPECT_EQ(shown.err.front(), '\r');
  EXPECT_NE(shown.err.find("generation 3 of 3, best "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" layouts/s"), std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.back(), '\n');

  // Estimated, the phases after the generations (the local search, the ranking) go on the
  // same line; at ten updates a second, this quick run shows the last of them.
  std::vector<std::string> estimated = ga;
  estimated.insert(estimated.end(), {"--engine", "mc"});
  CliRun ranked = RunArgs(estimated, true);
  ASSERT_EQ(ranked.status, 0) << ranked.err;
  const std::string lastPhase = ranked.err.substr(ranked.err.rfind('\r') + 1);
  EXPECT_TRUE(lastPhase.rfind("Local search: ", 0) == 0 ||
              lastPhase.rfind("Ranking 8 finalists: ", 0) == 0)
      << ranked.err;
  EXPECT_EQ(ranked.err.back(), '\n');

  // A run that stops early still ends on the generation it stopped at (K4: all layouts tie,
  // so a stagnation limit of 2 stops it after generation 2).
  std::string k4 =
      dir.Write("k4.txt", GraphFileText(4, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
  CliRun early = RunArgs({"ga", k4, "--prob", "0.5", "--terms", "2", "--numb", "1", "--pop", "5",
                          "--iter", "100", "--mut", "0.5", "--stag", "2"},
                         true);
  // Each phase leaves its last line: the first population, the generations, the local search.
  const std::vector<std::string> phases = Lines(early.err);
  ASSERT_EQ(phases.size(), 3u) << early.err;
  std::string generationsLine = phases[1].substr(phases[1].rfind('\r') + 1);
  EXPECT_EQ(generationsLine.substr(0, generationsLine.find(',')), "generation 2 of 100")
      << early.err;
  EXPECT_EQ(phases[0].substr(phases[0].rfind('\r') + 1).rfind("initial population: 5 of 5 ", 0), 0u)
      << early.err;
  EXPECT_EQ(phases[2].substr(phases[2].rfind('\r') + 1).rfind("local search: ", 0), 0u)
      << early.err;

  std::vector<std::string> all{"exhaustive", star5, "--prob", "0.5", "--terms", "2", "--numb", "1"};
  EXPECT_EQ(RunArgs(all, false).err, "");
  CliRun counted = RunArgs(all, true);
  EXPECT_NE(counted.err.find("exhaustive: 10 of 10 layouts, "), std::string::npos) << counted.err;
  EXPECT_NE(counted.err.find(" layouts/s"), std::string::npos) << counted.err;
  EXPECT_EQ(counted.err.back(), '\n');
  all.push_back("--no-prune");
  CliRun plain = RunArgs(all, true);
  EXPECT_NE(plain.err.find("exhaustive: 10 of 10 layouts, "), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace termplace::test
