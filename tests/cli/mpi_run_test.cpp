// termplace-cli under mpirun: every distributed command prints what one process prints, a rank
// that dies ends the run, bad input is reported once, and batch resumes onto a partial output.
// Skipped when mpirun is not installed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_fixtures.h"

extern char** environ;

namespace termplace::test {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

/// Where mpirun is, or "" when it is not on PATH.
std::string FindMpirun() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/mpirun";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A started process whose output goes to files.
struct Started {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};

Started Start(const std::vector<std::string>& args, const std::string& dir,
              const std::string& tag) {
  Started s;
  s.outPath = dir + "/" + tag + ".out";
  s.errPath = dir + "/" + tag + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, s.outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, s.errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

/// Waits up to `limit` for the process: its exit status (128 + signal when killed), or -1
/// after killing it when it outlived the limit.
int Wait(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// The processes whose parent is `parent`.
std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text;
    std::getline(stat, text);
    // pid (comm) state ppid ...: the comm may hold blanks, so read after its ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

/// The children of `launcher` once `count` of them have started, or those there are after 10 s.
std::vector<pid_t> WaitForRanks(pid_t launcher, std::size_t count) {
  std::vector<pid_t> ranks;
  for (int i = 0; i < 200 && ranks.size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ranks = Children(launcher);
  }
  return ranks;
}

/// True while `pid` runs (a process that ended but was not yet reaped does not).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
         text[close + 2] != 'X';
}

/// What one run left.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

class MpiRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mpirun = FindMpirun();
    if (mpirun.empty()) GTEST_SKIP() << "mpirun is not installed";
    folder = dir.Write("probe", "");
    folder = folder.substr(0, folder.rfind('/'));
  }

  /// termplace-cli with `args`, alone (np 0) or under mpirun with np processes.
  Ran Run(int np, const std::vector<std::string>& args,
          std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::vector<std::string> line;
    if (np > 0) {
      line = {mpirun, "--allow-run-as-root", "--oversubscribe", "--bind-to", "none",
              "-np",  std::to_string(np)};
    }
    line.emplace_back(TERMPLACE_CLI);
    line.insert(line.end(), args.begin(), args.end());
    const Started s = Start(line, folder, "run" + std::to_string(runs++));
    Ran r;
    r.status = s.pid > 0 ? Wait(s.pid, limit) : -1;
    r.out = ReadAll(s.outPath);
    r.err = ReadAll(s.errPath);
    return r;
  }

  TempDir dir;
  std::string mpirun;
  std::string folder;
  int runs = 0;
};

/// The lines of `out` without the seconds line (text) or fields (JSON: the run's and its
/// phases').
std::string WithoutSecondsAnywhere(const std::string& out, bool counts = true) {
  // A pruned exhaustive run's counts depend on when its incumbent improved; its best does not.
  std::vector<std::string> dropped = {"seconds", "certify-seconds", "ga-seconds",
                                      "local-search-seconds", "race-seconds"};
  if (!counts) dropped.insert(dropped.end(), {"evaluations", "exact-evaluations", "pruned"});
  std::string kept;
  for (const std::string& line : Lines(out)) {
    if (std::any_of(dropped.begin(), dropped.end(),
                    [&](const std::string& name) { return line.rfind(name + ":", 0) == 0; })) {
      continue;
    }
    Json object = Json::parse(line, nullptr, false);
    if (object.is_object()) {
      for (const std::string& name : dropped) object.erase(name);
      kept += object.dump() + "\n";
    } else {
      kept += line + "\n";
    }
  }
  return kept;
}

// The MPI team is a module beside the program, loaded only under a launcher: a copy of the
// program without it still runs alone, and refuses a launch with one line and status 2.
TEST(MpiModuleTest, ProgramWithoutItsModuleRunsAloneAndRefusesALaunch) {
  TempDir dir;
  const std::string graph = dir.Write("path.txt", GraphFileText(3, {{1, 2}, {2, 3}}));
  const std::string folder = graph.substr(0, graph.rfind('/'));
  const std::string copy = folder + "/termplace-cli";
  std::filesystem::copy_file(TERMPLACE_CLI, copy);

  Started s = Start({copy, "load", graph}, folder, "alone");
  EXPECT_EQ(Wait(s.pid, std::chrono::seconds(60)), 0) << ReadAll(s.errPath);

  // A launcher's variable is all the program looks at to tell a launch.
  s = Start({"/usr/bin/env", "OMPI_COMM_WORLD_SIZE=1", copy, "load", graph}, folder, "launched");
  EXPECT_EQ(Wait(s.pid, std::chrono::seconds(60)), 2);
  EXPECT_EQ(ReadAll(s.outPath), "");
  const std::string err = ReadAll(s.errPath);
  EXPECT_EQ(err, "termplace-cli: the MPI module " + folder +
                     "/termplace-cli-mpi.so cannot be loaded (cannot open shared object file: "
                     "No such file or directory); it is built with termplace-cli and must stay "
                     "beside it\n");
}

TEST_F(MpiRunTest, DistributedCommandsPrintWhatOneProcessPrints) {
  // An irregular graph: a grid with a few chords, so layouts differ in cost and value.
  std::vector<std::pair<int, int>> edges = GridEdges(4, 6);
  edges.insert(edges.end(), {{1, 8}, {5, 16}, {13, 24}, {3, 21}});
  const std::string graph = dir.Write("g.txt", GraphFileText(24, edges));
  const std::vector<std::vector<std::string>> commands = {
      {"exhaustive", graph, "--prob", "0.9", "--terms", "3", "--numb", "8"},
      {"exhaustive", graph, "--prob", "0.95", "--terms", "2", "--numb", "5", "--json"},
      {"exhaustive", graph, "--prob", "0.9", "--terms", "3", "--numb", "8", "--no-prune"},
      {"exhaustive", graph, "--prob", "0.8", "--terms", "4", "--numb", "6", "--json"},
      {"eval", graph, "--prob", "0.9", "--numb", "6", "--terminals", "1,12,20", "--engine", "mc",
       "--seed", "4", "--samples", "70000", "--json"},
      {"eval", graph, "--prob", "0.9", "--numb", "6", "--terminals", "2,9", "--engine", "mc",
       "--seed", "5"},
      {"one", graph, "--prob", "0.9", "--terms", "3", "--numb", "6", "--engine", "mc", "--seed",
       "9", "--json"},
      {"one", graph, "--prob", "0.9", "--terms", "3", "--numb", "6", "--seed", "9"},
      {"eval", graph, "--prob", "0.9", "--numb", "6", "--terminals", "1,12,20"},
      {"ga", graph, "--prob", "0.9", "--terms", "3", "--numb", "6", "--pop", "8", "--iter", "5",
       "--mut", "0.2", "--seed", "11", "--json"},
      {"ga", graph, "--prob", "0.95", "--terms", "4", "--numb", "6", "--pop", "6", "--iter", "4",
       "--mut", "0.3", "--seed", "3", "--no-local-search"},
      // A poor answer certified: the search, then the pruned run from it, spread alike.
      {"ga", graph, "--prob", "0.9", "--terms", "3", "--numb", "8", "--pop", "2", "--iter", "1",
       "--mut", "0.2", "--seed", "5", "--no-local-search", "--certify", "--json"},
      // Estimated: a screened local search and a race of the finalists (one round here).
      {"ga", graph, "--prob", "0.8", "--terms", "4", "--numb", "10", "--pop", "6", "--iter", "3",
       "--mut", "0.3", "--seed", "5", "--engine", "mc", "--json"},
  };
  struct Launch {
    int np;
    int threads;
  };
  for (const std::vector<std::string>& command : commands) {
    const Ran alone = Run(0, command);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const bool pruned = (command[0] == "exhaustive" && command.back() != "--no-prune") ||
                        std::find(command.begin(), command.end(), "--certify") != command.end();
    const std::string expected = WithoutSecondsAnywhere(alone.out, !pruned);
    for (const Launch& launch : {Launch{2, 1}, Launch{2, 2}, Launch{3, 1}}) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--threads", std::to_string(launch.threads)});
      const Ran spread = Run(launch.np, args);
      EXPECT_EQ(spread.status, 0) << spread.err;
      EXPECT_EQ(WithoutSecondsAnywhere(spread.out, !pruned), expected)
          << command[0] << " with -np " << launch.np << " --threads " << launch.threads;
    }
  }
}

// Bad input is reported by one process only, with status 2.
TEST_F(MpiRunTest, BadInputIsReportedOnce) {
  const std::string graph = dir.Write("g.txt", GraphFileText(12, GridEdges(3, 4)));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"exhaustive", graph, "--prob", "2", "--terms", "2", "--numb", "3"},
        std::vector<std::string>{"eval", graph + ".missing", "--prob", "0.9", "--numb", "3",
                                 "--terminals", "1", "--engine", "mc"}}) {
    const Ran r = Run(3, args);
    EXPECT_EQ(r.status, 2) << r.err;
    std::size_t reports = 0;
    for (const std::string& line : Lines(r.err)) reports += line.rfind("termplace-cli:", 0) == 0;
    EXPECT_EQ(reports, 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Killing one rank of a long exhaustive run ends the whole run soon, with a non-zero status.
TEST_F(MpiRunTest, KilledRankEndsTheRun) {
  const std::string graph = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  const std::vector<std::string> line = {mpirun,
                                         "--allow-run-as-root",
                                         "--oversubscribe",
                                         "--bind-to",
                                         "none",
                                         "-np",
                                         "2",
                                         TERMPLACE_CLI,
                                         "exhaustive",
                                         graph,
                                         "--prob",
                                         "0.9",
                                         "--terms",
                                         "4",
                                         "--numb",
                                         "20",
                                         "--threads",
                                         "1"};
  const Started run = Start(line, folder, "killed");
  ASSERT_GT(run.pid, 0);
  const std::vector<pid_t> ranks = WaitForRanks(run.pid, 2);
  ASSERT_EQ(ranks.size(), 2u) << "the ranks did not start";
  std::this_thread::sleep_for(std::chrono::seconds(1));  // well inside the run
  ::kill(ranks.back(), SIGKILL);
  const auto killedAt = Clock::now();
  const int status = Wait(run.pid, std::chrono::seconds(20));
  EXPECT_NE(status, -1) << "the run outlived its killed rank by 20 s";
  EXPECT_NE(status, 0);
  EXPECT_LT(Clock::now() - killedAt, std::chrono::seconds(20));
  EXPECT_NE(ReadAll(run.errPath), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Running(ranks.front())) << "the surviving rank still runs";
}

// Ctrl-C on mpirun during a batch ends every rank, and what the batch wrote is whole JSON lines
// that a rerun completes.
TEST_F(MpiRunTest, InterruptedBatchLeavesWholeLines) {
  const std::string small = dir.Write("g.txt", GraphFileText(12, GridEdges(3, 4)));
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  std::string text = "exhaustive " + grid + " --prob 0.9 --terms 4 --numb 20\n";
  for (int seed = 1; seed <= 6; ++seed) {
    text += "one " + small + " --prob 0.9 --terms 2 --numb 3 --seed " + std::to_string(seed) + "\n";
  }
  const std::string jobs = dir.Write("jobs.txt", text);
  const std::string out = folder + "/interrupted.jsonl";
  const Started run = Start({mpirun, "--allow-run-as-root", "--oversubscribe", "-np", "2",
                             TERMPLACE_CLI, "batch", jobs, "-o", out, "--threads", "1"},
                            folder, "interrupted");
  ASSERT_GT(run.pid, 0);
  const std::vector<pid_t> ranks = WaitForRanks(run.pid, 2);
  ASSERT_EQ(ranks.size(), 2u) << "the ranks did not start";
  // The long job runs on one rank while the other does the short ones.
  for (int i = 0; i < 400 && Lines(ReadAll(out)).size() < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(run.pid, SIGINT);
  EXPECT_NE(Wait(run.pid, std::chrono::seconds(20)), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (pid_t rank : ranks) EXPECT_FALSE(Running(rank)) << "a rank outlived Ctrl-C";
  const std::string written = ReadAll(out);
  EXPECT_TRUE(written.empty() || written.back() == '\n');
  std::size_t lines = 0;
  for (const std::string& line : Lines(written)) {
    EXPECT_TRUE(Json::parse(line, nullptr, false).is_object()) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 6u) << "the short jobs' lines, not the long one's";
}

// Under mpirun, batch refuses a bad line before any job, and completes a partial output so that
// every line equals the command run alone.
TEST_F(MpiRunTest, BatchResumesAndRefusesBadLines) {
  const std::string graph = dir.Write("g.txt", GraphFileText(12, GridEdges(3, 4)));
  const std::vector<std::string> commands = {
      "eval " + graph + " --prob 0.9 --numb 3 --terminals 1,6,12",
      "one " + graph + " --prob 0.9 --terms 2 --numb 3 --seed 5",
      "exhaustive " + graph + " --prob 0.9 --terms 3 --numb 3",
      "ga " + graph + " --prob 0.9 --terms 3 --numb 3 --pop 6 --iter 3 --mut 0.2 --seed 8",
      "eval " + graph + " --prob 0.9 --numb 3 --terminals 1,6 --engine mc --seed 2",
      "one " + graph + " --prob 0.9 --terms 3 --numb 4 --seed 6 --engine mc",
  };
  std::string text;
  for (const std::string& c : commands) text += c + "\n";
  const std::string jobs = dir.Write("jobs.txt", text);
  const std::string reference = folder + "/reference.jsonl";
  const Ran alone = Run(0, {"batch", jobs, "-o", reference});
  ASSERT_EQ(alone.status, 0) << alone.err;
  std::vector<std::string> expected(commands.size() + 1);
  for (const std::string& line : Lines(ReadAll(reference))) {
    const Json entry = Json::parse(line);
    expected.at(entry.at("job").get<std::size_t>()) =
        WithoutSecondsAnywhere(Json{{"job", entry["job"]}, {"command", entry["command"]}}.dump() +
                               "\n") +
        WithoutSecondsAnywhere(entry.at("result").dump() + "\n");
  }

  const std::vector<std::string> first = Lines(ReadAll(reference));
  const std::string partial = first[0] + "\n" + first[1] + "\n" + first[2].substr(0, 20);
  const std::string out = dir.Write("out.jsonl", partial);
  const Ran resumed = Run(2, {"batch", jobs, "-o", out, "--threads", "2"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, "jobs: 6\nrun: 4\nskipped: 2\nfailed: 0\n");
  std::vector<int> seen(commands.size() + 1, 0);
  for (const std::string& line : Lines(ReadAll(out))) {
    const Json entry = Json::parse(line);
    const auto job = entry.at("job").get<std::size_t>();
    ++seen.at(job);
    EXPECT_EQ(WithoutSecondsAnywhere(
                  Json{{"job", entry["job"]}, {"command", entry["command"]}}.dump() + "\n") +
                  WithoutSecondsAnywhere(entry.at("result").dump() + "\n"),
              expected[job]);
  }
  for (std::size_t job = 1; job <= commands.size(); ++job) EXPECT_EQ(seen[job], 1) << job;

  const std::string bad = dir.Write("bad.txt", text + "one " + graph + " --prob 0.9 --unknown\n");
  const std::string untouched = dir.Write("untouched.jsonl", "");
  const Ran refused = Run(2, {"batch", bad, "-o", untouched});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("termplace-cli: JOBS line 7: "), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(untouched), "");
}

}  // namespace
}  // namespace termplace::test
