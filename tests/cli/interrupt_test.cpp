// Ending a command early: real SIGINTs sent to the program running as a child process, and
// a fault thrown on a thread that evaluates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_commands.h"
#include "cli_fixtures.h"

extern char** environ;

namespace termplace::test {
namespace {

using Clock = std::chrono::steady_clock;

/// The program running with `args`, its output going to files of `dir`.
class Child {
 public:
  Child(const TempDir& dir, const std::vector<std::string>& args)
      : out_(dir.Write("out.txt", "")), err_(dir.Write("err.txt", "")) {
    std::vector<std::string> all{TERMPLACE_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_.c_str(), O_WRONLY | O_TRUNC, 0);
    spawned_ = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() {
    if (spawned_ && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool spawned() const { return spawned_; }
  void Interrupt() const { kill(pid_, SIGINT); }

  /// Waits up to `limit` for the program to end; its exit status, or -1 when it did not end
  /// by exiting within the limit.
  int Wait(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string out_;
  std::string err_;
  pid_t pid_ = 0;
  bool spawned_ = false;
  bool ended_ = false;
};

// Runs far longer than the test waits: the interrupt ends it.
TEST(Interrupt, EndsALongRunWithItsBestSoFarAndStatus130) {
  TempDir dir;
  const std::string cycle =
      dir.Write("cycle4.txt", GraphFileText(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  const struct {
    std::vector<std::string> args;
    bool best;  // a best layout is printed
  } cases[] = {
      {{"ga", cycle, "--prob", "0.5", "--terms", "3", "--numb", "1", "--pop", "100", "--iter",
        "65535", "--mut", "0.1", "--seed", "1", "--json"},
       true},
      {{"exhaustive", grid, "--prob", "0.9", "--terms", "4", "--numb", "1", "--json", "--no-prune"},
       true},
      // At p 0.5 with a large Numb the bounds rule out little: the pruned run is long too.
      {{"exhaustive", grid, "--prob", "0.5", "--terms", "4", "--numb", "30", "--json"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Child child(dir, c.args);
    ASSERT_TRUE(child.spawned());
    // Long enough for the first layouts to be evaluated, also under the sanitizers: a stop
    // ends the evaluation in progress, so an interrupt before any has ended leaves no best.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_EQ(child.Wait(std::chrono::milliseconds(0)), -1) << "ended before the interrupt";
    const auto sent = Clock::now();
    child.Interrupt();
    ASSERT_EQ(child.Wait(std::chrono::seconds(10)), 130) << child.Err();
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
    const nlohmann::json result = nlohmann::json::parse(child.Out());
    EXPECT_EQ(result.at("stopped-by"), "interrupt");
    if (result.contains("certified")) {
      EXPECT_EQ(result.at("certified"), false);
    }
    if (c.best) {
      EXPECT_TRUE(result.contains("best"));
      EXPECT_FALSE(result.at("terminals").empty());
    }
  }
}

// A second Ctrl-C does not wait for the run to wind down.
TEST(Interrupt, ASecondInterruptEndsAtOnce) {
  TempDir dir;
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  Child child(dir, {"exhaustive", grid, "--prob", "0.9", "--terms", "4", "--numb", "1"});
  ASSERT_TRUE(child.spawned());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  child.Interrupt();
  child.Interrupt();
  EXPECT_EQ(child.Wait(std::chrono::seconds(5)), 130);
}

// Whatever is thrown on a thread that evaluates ends the command with a one-line message and
// status 2, nothing on standard output.
TEST(WorkerFault, AnExceptionBecomesAMessageWithStatus2) {
  TempDir dir;
  const std::string grid = dir.Write("grid.txt", GraphFileText(16, GridEdges(4, 4)));
  const std::vector<std::string> runs[] = {
      {"ga", grid, "--prob", "0.9", "--terms", "2", "--numb", "3", "--pop", "8", "--iter", "3",
       "--mut", "0.1", "--threads", "2"},
      {"one", grid, "--prob", "0.9", "--terms", "2", "--numb", "3"},
  };
  const struct {
    std::function<void()> fault;
    std::string err;
  } faults[] = {
      {[] { throw std::runtime_error("injected fault"); },
       "termplace-cli: failed: injected fault\n"},
      {[] { throw std::bad_alloc(); }, "termplace-cli: failed: std::bad_alloc\n"},
      {[] { throw 7; }, "termplace-cli: failed: an unknown error\n"},
  };
  for (const auto& fault : faults) {
    evaluationHookForTesting = fault.fault;
    for (const auto& args : runs) {
      const CliRun run = RunArgs(args);
      EXPECT_EQ(run.status, 2) << args[0];
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, fault.err) << args[0];
    }
  }
  evaluationHookForTesting = nullptr;
  EXPECT_EQ(RunArgs(runs[1]).status, 0);
}

}  // namespace
}  // namespace termplace::test
