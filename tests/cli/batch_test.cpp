// The batch command on one process: jobs checked before any runs, one JSON line per job equal
// to the command's own --json, and a rerun that completes a cut-short output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_batch.h"
#include "cli/cli_commands.h"
#include "cli/process_team.h"
#include "cli_fixtures.h"

namespace termplace::test {
namespace {

using Json = nlohmann::json;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A JSON object without its "seconds" member.
Json WithoutSecondsField(Json object) {
  object.erase("seconds");
  return object;
}

TEST(SplitCommandLineTest, WordsAndQuotes) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"eval g.txt --prob 0.9", {"eval", "g.txt", "--prob", "0.9"}},
      {"  one\t'my graph.txt'  --seed 3 ", {"one", "my graph.txt", "--seed", "3"}},
      {R"(ga "a \"b\" c" x\ y)", {"ga", R"(a "b" c)", "x y"}},
      {"eval ''", {"eval", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string err;
    EXPECT_TRUE(SplitCommandLine(c.line, &words, &err)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  std::string err;
  EXPECT_FALSE(SplitCommandLine("eval 'open", &words, &err));
  EXPECT_EQ(err, "unclosed ' quote");
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph = dir.Write("g.txt", GraphFileText(12, GridEdges(3, 4)));
    commands = {
        "eval " + graph + " --prob 0.9 --numb 3 --terminals 1,6,12",
        "one " + graph + " --prob 0.9 --terms 2 --numb 3 --seed 5",
        "exhaustive " + graph + " --prob 0.9 --terms 2 --numb 3",
        "ga " + graph + " --prob 0.9 --terms 3 --numb 3 --pop 6 --iter 3 --mut 0.2 --seed 8",
        "eval " + graph + " --prob 0.9 --numb 3 --terminals 1,6 --engine mc --seed 2",
        "eval " + graph + " --prob 0.9 --numb 0 --terminals 1,6",
    };
    std::string text = "# comment\n\n";
    for (const std::string& c : commands) text += c + "\n";
    jobs = dir.Write("jobs.txt", text);
    out = dir.Write("out.jsonl", "");
    std::remove(out.c_str());
  }

  /// The output's entries by job number, each checked to be a whole JSON line.
  std::vector<Json> Entries() {
    std::vector<Json> entries(commands.size() + 1);
    std::set<int> seen;
    for (const std::string& line : Lines(ReadAll(out))) {
      const Json entry = Json::parse(line);
      const int job = entry.at("job").get<int>();
      EXPECT_TRUE(seen.insert(job).second) << "job " << job << " written twice";
      entries.at(static_cast<std::size_t>(job)) = entry;
    }
    return entries;
  }

  TempDir dir;
  std::string graph;
  std::vector<std::string> commands;
  std::string jobs;
  std::string out;
};

// Every line is what the command prints with --json, under the job's number and command; a
// job the command refuses is an error entry with the command's message and status.
TEST_F(BatchTest, EachJobIsItsCommandsJson) {
  const CliRun batch = RunArgs({"batch", jobs, "-o", out, "--threads", "3"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.out, "jobs: 6\nrun: 6\nskipped: 0\nfailed: 1\n");
  const std::vector<Json> entries = Entries();
  for (std::size_t job = 1; job <= commands.size(); ++job) {
    const Json& entry = entries[job];
    ASSERT_FALSE(entry.is_null()) << "job " << job << " missing";
    EXPECT_EQ(entry.at("command"), commands[job - 1]);
    std::vector<std::string> args;
    std::string err;
    ASSERT_TRUE(SplitCommandLine(commands[job - 1], &args, &err));
    args.emplace_back("--json");
    const CliRun alone = RunArgs(args);
    if (alone.status == 0) {
      EXPECT_EQ(WithoutSecondsField(entry.at("result")),
                WithoutSecondsField(Json::parse(alone.out)))
          << commands[job - 1];
    } else {
      EXPECT_EQ(entry.at("error").at("status"), alone.status);
      EXPECT_EQ("termplace-cli: " + entry.at("error").at("message").get<std::string>() + "\n",
                alone.err);
    }
  }
}

// A rerun onto an output cut short in the middle of a line keeps the whole lines, drops the
// broken one and runs only the jobs missing.
TEST_F(BatchTest, RerunCompletesACutShortOutput) {
  ASSERT_EQ(RunArgs({"batch", jobs, "-o", out}).status, 0);
  const std::vector<std::string> full = Lines(ReadAll(out));
  ASSERT_EQ(full.size(), commands.size());
  const std::string kept = full[0] + "\n" + full[1] + "\n";
  dir.Write("out.jsonl", kept + full[2].substr(0, full[2].size() / 2));

  // The lines are written as jobs end, so which two were kept depends on the cores; the one
  // job that fails is counted again only if it was not among them.
  const bool failedKept =
      Json::parse(full[0]).contains("error") || Json::parse(full[1]).contains("error");
  const CliRun rerun = RunArgs({"batch", jobs, "-o", out});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(rerun.out,
            std::string("jobs: 6\nrun: 4\nskipped: 2\nfailed: ") + (failedKept ? "0" : "1") + "\n");
  const std::string after = ReadAll(out);
  EXPECT_EQ(after.substr(0, kept.size()), kept);  // the finished jobs are not written again
  const std::vector<Json> entries = Entries();
  for (std::size_t job = 1; job <= commands.size(); ++job) {
    EXPECT_FALSE(entries[job].is_null()) << "job " << job << " missing";
  }
}

// An output that is not one the batch wrote is refused as it is, never cut or appended to:
// a file of another kind, a damaged line in the middle (named by its number), the jobs file
// itself, something that is not a regular file.
TEST_F(BatchTest, RefusesAnOutputItDidNotWrite) {
  ASSERT_EQ(RunArgs({"batch", jobs, "-o", out}).status, 0);
  const std::vector<std::string> full = Lines(ReadAll(out));
  ASSERT_EQ(full.size(), commands.size());
  struct Case {
    std::string name;
    std::string bytes;  ///< the output file's text
    std::string says;   ///< what the refusal says after the file's name
  };
  const std::string notOurs = " is not a batch output: its line ";
  const std::vector<Case> cases = {
      {"csv.txt", "job,value\n1,0.5\n", notOurs + "1 "},
      {"csv-cut.txt", "job,value\n1,0.5", notOurs + "1 "},
      {"damaged.txt", full[0] + "\n" + full[1] + "\n{\"job\":3,\"comm\n" + full[2] + "\n",
       notOurs + "3 "},
      {"short-line.txt", full[0] + "\n{\n" + full[1] + "\n", notOurs + "2 "},
      {"no-result.txt", "{\"job\":1,\"command\":\"eval\"}\n", notOurs + "1 "},
      {"foreign-tail.txt", full[0] + "\n" + full[1] + "\nresults follow", notOurs + "3 "},
      {"blank.txt", "\n", notOurs + "1 "},
      {"big.bin", std::string(1 << 20, 'x'), notOurs + "1 "},
  };
  for (const Case& c : cases) {
    const std::string file = dir.Write(c.name, c.bytes);
    const CliRun r = RunArgs({"batch", jobs, "-o", file});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "termplace-cli: the output file '" + file + "'" + c.says +
                         "is not a result line (a JSON object with \"job\" and \"command\"); "
                         "nothing was run or changed\n")
        << c.name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadAll(file), c.bytes) << c.name << " was changed";
  }
  const std::string jobsText = ReadAll(jobs);
  const std::string sameJobs = std::filesystem::path(jobs).parent_path() / "." / "jobs.txt";
  for (const std::string& same : {jobs, sameJobs}) {
    const CliRun r = RunArgs({"batch", jobs, "-o", same});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "termplace-cli: -o '" + same +
                         "' is the jobs file; the results need a file of their own\n");
    EXPECT_EQ(ReadAll(jobs), jobsText);
  }
  const std::string folder = std::filesystem::path(jobs).parent_path();
  for (const std::string& special : {folder, std::string("/dev/null")}) {
    const CliRun r = RunArgs({"batch", jobs, "-o", special});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "termplace-cli: the output file '" + special + "' is not a regular file\n");
  }
}

// A job whose graph file went away after the jobs were checked writes no line: the batch says
// so with status 2, and the next run, the file back, runs that job alone.
TEST_F(BatchTest, AJobWhoseGraphFileWentAwayRunsAgain) {
  const std::string second = dir.Write("g2.txt", GraphFileText(4, {{1, 2}, {2, 3}, {3, 4}}));
  const std::string secondText = ReadAll(second);
  const std::vector<std::string> two = {
      "ga " + graph + " --prob 0.9 --terms 3 --numb 3 --pop 6 --iter 3 --mut 0.2 --seed 8",
      "eval " + second + " --prob 0.9 --numb 1 --terminals 1,4"};
  const std::string twoJobs = dir.Write("two.txt", two[0] + "\n" + two[1] + "\n");
  // One slot runs the ga job (the longer) first; its first evaluation removes the eval job's
  // graph.
  evaluationHookForTesting = [second] { std::filesystem::remove(second); };
  const CliRun first = RunArgs({"batch", twoJobs, "-o", out, "--threads", "1"});
  evaluationHookForTesting = nullptr;
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.out, "jobs: 2\nrun: 1\nskipped: 0\nfailed: 0\nnot-run: 1\n");
  ASSERT_EQ(Lines(first.err).size(), 1u) << first.err;
  EXPECT_EQ(first.err.rfind("termplace-cli: 1 job could not read its graph file; the next run "
                            "runs it again (job 2: ",
                            0),
            0u)
      << first.err;
  ASSERT_EQ(Lines(ReadAll(out)).size(), 1u);
  EXPECT_EQ(Json::parse(Lines(ReadAll(out))[0]).at("job"), 1);

  dir.Write("g2.txt", secondText);
  const CliRun rerun = RunArgs({"batch", twoJobs, "-o", out, "--threads", "1"});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(rerun.out, "jobs: 2\nrun: 1\nskipped: 1\nfailed: 0\n");
  const std::vector<std::string> lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[1]).at("job"), 2);
  EXPECT_TRUE(Json::parse(lines[1]).contains("result"));
}

// A bad line refuses the whole batch with its line number before any job runs.
TEST_F(BatchTest, BadLineRefusesTheBatch) {
  struct Case {
    std::string line;
    std::string says;  ///< a part of the reason
  };
  const std::vector<Case> cases = {
      {"eval " + graph + " --prob 0.9 --numb 3 --terminals 1,6 --bogus 1", "--bogus"},
      {"draw " + graph + " -o x.svg", "'draw' is not a batch command"},
      {"eval missing.txt --prob 0.9 --numb 3 --terminals 1", "missing.txt"},
      {"eval 'open", "unclosed ' quote"},
      // A line longer than any command is refused, and only its start is shown.
      {"eval " + graph + " --terminals 1 --prob 0.9 --numb 3" + std::string(5000, ' ') + "x",
       "bytes, more than the 4096 a command may hold ('eval "},
  };
  for (const Case& c : cases) {
    const std::string bad = dir.Write("bad.txt", ReadAll(jobs) + c.line + "\n");
    const CliRun r = RunArgs({"batch", bad, "-o", out});
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err.rfind("termplace-cli: JOBS line 9: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::ifstream(out).good()) << "a job ran before the check ended";
  }
}

// A jobs file that is no regular file or pipe is refused before anything is read.
TEST_F(BatchTest, AJobsFileThatIsADeviceIsRefused) {
  const CliRun r = RunArgs({"batch", "/dev/zero", "-o", out});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the jobs file \"/dev/zero\": it is a character device"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

// A task that throws on any of the pool's threads, the caller's or another, ends the pool and
// the exception reaches the caller (on a thread of its own it would end the program); the tasks
// before it are delivered.
TEST(LoneTeamTasks, AnExceptionInATaskReachesTheCaller) {
  const std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6, 7};
  for (const int slots : {1, 2, 4}) {
    for (const std::size_t failing : {std::size_t{0}, std::size_t{5}}) {
      std::vector<std::string> delivered(order.size());
      const std::unique_ptr<ProcessTeam> team = MakeLoneTeam();
      auto run = [&](std::size_t i) {
        if (i == failing) throw std::runtime_error("task " + std::to_string(i));
        return "done " + std::to_string(i);
      };
      auto deliver = [&](std::size_t i, const std::string& text) { delivered[i] = text; };
      try {
        team->RunTasks(order, slots, run, deliver);
        ADD_FAILURE() << "no exception, slots " << slots;
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "task " + std::to_string(failing));
      }
      EXPECT_EQ(delivered[failing], "");
      if (slots == 1) {  // one slot runs the tasks in order and stops at the fault
        for (std::size_t i = 0; i < order.size(); ++i) {
          EXPECT_EQ(delivered[i], i < failing ? "done " + std::to_string(i) : "") << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace termplace::test
