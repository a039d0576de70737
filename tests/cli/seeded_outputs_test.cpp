// Seeded runs on the example graphs hold the bits they were recorded with: the same layouts,
// values and counts for every number of threads, alone and as batch jobs. A member the table
// names must be there with exactly the recorded value; members it leaves out are not compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_fixtures.h"

namespace termplace::test {
namespace {

using Json = nlohmann::json;

// The directory comes from TERMPLACE_EXAMPLES_DIR, fixed when the test is built, so runs don't
// depend on the working directory. The batch test writes this path into a job line as it stands,
// without quotes.
std::string Example(const std::string& name) {
  return std::string(TERMPLACE_EXAMPLES_DIR) + "/" + name;
}

// One row serves the single runs and the batch test alike, so a value recorded here has to hold in
// both.
struct Recorded {
  std::string name;
  // Neither --threads nor --json belongs here: the single runs append both, and the batch test
  // gives --threads to the batch command instead.
  std::vector<std::string> args;  ///< FILE given by the example's name, first
  const char* json;               ///< the recorded members
};

// The order of the rows counts within a call: the batch test writes one job per row and finds the
// row again by the job's number. The counts can be checked by hand: two terminals among the 25
// vertices of the grid give 25 * 24 / 2 = 300 layouts, and with --no-prune each of them is
// evaluated.
std::vector<Recorded> RecordedRuns() {
  return {
      {"ga exact",
       {"ga", Example("grid5x5.txt"), "--prob", "0.9", "--terms", "3", "--numb", "5", "--pop", "10",
        "--iter", "8", "--mut", "0.3", "--seed", "7"},
       R"({"best":0.9999995785477842,"unreliability":4.214522160999992e-07,
           "terminals":[8,13,18],"initial-best":0.9986382881810739,"generations":8,
           "stopped-by":"iterations","evaluations":311,"from-memory":580,
           "ga-best":0.9999889915397903,"ga-best-unreliability":1.100846020968999e-05,
           "ga-evaluations":103,"local-search-evaluations":208,"local-search-moves":11,
           "generation-mean":[0.9982809743623939,0.9988567813553825,0.9994482312819162,
             0.9999889915397903,0.9999889915397903,0.9999889915397903,0.9999889915397903,
             0.9999889915397903]})"},
      {"ga estimated",
       {"ga", Example("sensors30.txt"), "--prob", "0.8", "--terms", "3", "--numb", "8", "--pop",
        "6", "--iter", "3", "--mut", "0.4", "--seed", "11", "--engine", "mc"},
       R"({"best":0.9998224377632141,"unreliability":0.00017756223678588873,
           "terminals":[14,15,29],"initial-best":0.89782644,"generations":3,
           "evaluations":100,"from-memory":332,"ga-best":0.9934054998137912,
           "local-search-moves":20,"local-search-screened":364,"race-rounds":2,
           "best-is-clear":true,"best-samples":4096})"},
      {"ga plain",
       {"ga", Example("cycle4.txt"), "--prob", "0.7", "--terms", "2", "--numb", "1", "--pop", "4",
        "--iter", "3", "--mut", "0.5", "--seed", "3", "--no-local-search"},
       R"({"best":0.9099999999999999,"unreliability":0.09000000000000002,"terminals":[1,3],
           "initial-best":0.9099999999999999,"generations":3,"evaluations":6,
           "from-memory":34})"},
      {"one exact",
       {"one", Example("grid5x5.txt"), "--prob", "0.9", "--terms", "3", "--numb", "5", "--seed",
        "7"},
       R"({"terminals":[8,9,25],"reliability":0.9859611666867395,
           "unreliability":0.01403883331326072})"},
      {"one estimated",
       {"one", Example("sensors30.txt"), "--prob", "0.8", "--terms", "3", "--numb", "8", "--seed",
        "5", "--engine", "mc", "--samples", "20000"},
       R"({"terminals":[3,20,25],"reliability":0.5995348,"unreliability":0.40046519999999997,
           "unreliability-low":0.399180683721065,"unreliability-high":0.40193793081752555,
           "unreliability-bound":0.3905151999996448,"std-error":0.0007018365220798831,
           "ci-low":0.5980620691827263,"ci-high":0.6008193162786857,"samples":20000,
           "engine":"mc"})"},
      {"exhaustive",
       {"exhaustive", Example("grid5x5.txt"), "--prob", "0.9", "--terms", "2", "--numb", "5",
        "--no-prune"},
       R"({"best":0.9999902258298187,"unreliability":9.774170181999982e-06,"terminals":[8,13],
           "layouts":300,"evaluations":300,"from-memory":0})"},
      // The bounds rule layouts out, never the answer: the plain run's bits, certified.
      {"exhaustive pruned",
       {"exhaustive", Example("grid5x5.txt"), "--prob", "0.9", "--terms", "2", "--numb", "5"},
       R"({"best":0.9999902258298187,"unreliability":9.774170181999982e-06,"terminals":[8,13],
           "layouts":300,"certified":true,"from-memory":0})"},
  };
}

/// Every member of `recorded` is in `actual` with the same value.
void ExpectHolds(const Json& recorded, const Json& actual, const std::string& what) {
  for (const auto& [key, value] : recorded.items()) {
    // This has to come before the lookup below, because operator[] on a const Json must not be
    // given a key that is absent. A failure leaves this function only; the caller goes on with its
    // next run.
    ASSERT_TRUE(actual.contains(key)) << what << ": no member " << key;
    // Numbers are compared exactly, with no tolerance, so a change in the last bit of a double
    // fails. The remaining members are still compared after a mismatch.
    EXPECT_EQ(actual[key], value) << what << ": member " << key;
  }
}

TEST(SeededOutputsTest, RecordedValuesOnEveryThreadCount) {
  for (const Recorded& run : RecordedRuns()) {
    const Json recorded = Json::parse(run.json);
    // Both thread counts are held against the same record, so a result that depends on how the
    // work is shared out fails on at least one of them.
    for (const char* threads : {"1", "3"}) {
      // A fresh copy for each pass keeps the options of the first pass out of the second.
      std::vector<std::string> args = run.args;
      args.insert(args.end(), {"--threads", threads, "--json"});
      const CliRun result = RunArgs(args);
      const std::string what = run.name + " on " + threads + " threads";
      // Checked before parsing, since a failed run need not print JSON. A failure here ends the
      // whole test, and the later runs are not tried.
      ASSERT_EQ(result.status, 0) << what << ": " << result.err;
      ExpectHolds(recorded, Json::parse(result.out), what);
    }
  }
}

TEST(SeededOutputsTest, TextLinesOfAnExactRun) {
  const CliRun result = RunArgs({"exhaustive", Example("cycle4.txt"), "--prob", "0.7", "--terms",
                                 "2", "--numb", "1", "--threads", "2", "--no-prune"});
  // A cycle of 4 vertices has 4 * 3 / 2 = 6 layouts of two terminals, and --no-prune makes the
  // evaluations 6 as well.
  ASSERT_EQ(result.status, 0) << result.err;
  // The whole remaining text is compared, so the order of the lines counts too. The text form has
  // 17 significant digits: 0.90999999999999992 is the same double that the JSON form writes as
  // 0.9099999999999999.
  EXPECT_EQ(WithoutSeconds(result.out), "best: 0.90999999999999992\n"
                                        "unreliability: 0.090000000000000024\n"
                                        "terminals: 1,2\n"
                                        "layouts: 6\n"
                                        "evaluations: 6\n"
                                        "from-memory: 0\n");
}

TEST(SeededOutputsTest, BatchJobsHoldTheSameValues) {
  const std::vector<Recorded> runs = RecordedRuns();
  TempDir dir;
  std::string text;
  for (const Recorded& run : runs) {
    std::string line;
    // A blank goes before each word but the first, so a job line reads like the command line of
    // the single run.
    for (const std::string& word : run.args) line += (line.empty() ? "" : " ") + word;
    text += line + "\n";
  }
  const std::string jobs = dir.Write("jobs.txt", text);
  const std::string out = dir.Write("out.jsonl", "");
  // Write is used here for the path it returns; the empty file is removed again so that the batch
  // starts with no output file in place.
  std::remove(out.c_str());
  const CliRun result = RunArgs({"batch", jobs, "-o", out, "--threads", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::ifstream lines(out);
  std::size_t seen = 0;
  // Each line of the output is one JSON object. The count goes up after a line has passed its
  // checks.
  for (std::string line; std::getline(lines, line); ++seen) {
    const Json entry = Json::parse(line);
    // Results are matched by job number and not by their place in the file, so the order in which
    // the jobs finish doesn't matter.
    const std::size_t job = entry["job"].get<std::size_t>();
    // Jobs count from 1, so job 1 belongs to runs[0]. The two range checks must come before the
    // index below: a job of 0 would wrap around in the unsigned subtraction.
    ASSERT_GE(job, 1u);
    ASSERT_LE(job, runs.size());
    ExpectHolds(Json::parse(runs[job - 1].json), entry["result"],
                "batch job " + runs[job - 1].name);
  }
  // The loop checks just the lines it finds, so an empty or shortened output would pass without
  // this count.
  EXPECT_EQ(seen, runs.size());
}

}  // namespace
}  // namespace termplace::test
