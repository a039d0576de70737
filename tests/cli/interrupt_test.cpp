// Ending a command early: real stop signals (SIGINT, SIGTERM, SIGHUP) sent to the program
// running as a child process, and a fault thrown on a thread that evaluates.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_program.h"
#include "cli/cli_commands.h"
#include "cli_fixtures.h"

namespace termplace::test {
namespace {

using Clock = std::chrono::steady_clock;

// Runs far longer than the test waits: the stop signal ends it with what it has, marked with
// how it was stopped, and the status is 128 + the signal's number.
TEST(Interrupt, EndsALongRunWithItsBestSoFarAndTheSignalsStatus) {
  TempDir dir;
  const std::string cycle =
      dir.Write("cycle4.txt", GraphFileText(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  const std::vector<std::string> longGa = {"ga",     cycle, "--prob", "0.5", "--terms", "3",
                                           "--numb", "1",   "--pop",  "100", "--iter",  "65535",
                                           "--mut",  "0.1", "--seed", "1",   "--json"};
  const struct {
    std::vector<std::string> args;
    int signal;
    int status;
    const char* stoppedBy;
    bool best;  // a best layout is printed
  } cases[] = {
      {longGa, SIGINT, 130, "interrupt", true},
      {longGa, SIGTERM, 143, "terminate", true},
      {{"exhaustive", grid, "--prob", "0.9", "--terms", "4", "--numb", "1", "--json", "--no-prune"},
       SIGTERM,
       143,
       "terminate",
       true},
      // At p 0.5 with a large Numb the bounds rule out little: the pruned run is long too.
      {{"exhaustive", grid, "--prob", "0.5", "--terms", "4", "--numb", "30", "--json"},
       SIGHUP,
       129,
       "terminate",
       true},
      // The factoring does not finish a 10 x 10 grid: the drawn layout, without its value.
      {{"one", grid, "--prob", "0.9", "--terms", "4", "--numb", "1", "--engine", "factoring",
        "--json"},
       SIGTERM,
       143,
       "terminate",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + strsignal(c.signal));
    Child child(dir, c.args);
    ASSERT_TRUE(child.spawned());
    // Long enough for the first layouts to be evaluated, also under the sanitizers: a stop
    // ends the evaluation in progress, so an interrupt before any has ended leaves no best.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_EQ(child.Wait(std::chrono::milliseconds(0)), -1) << "ended before the interrupt";
    const auto sent = Clock::now();
    child.Send(c.signal);
    ASSERT_EQ(child.Wait(std::chrono::seconds(10)), c.status) << child.Err();
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
    const nlohmann::json result = nlohmann::json::parse(child.Out());
    EXPECT_EQ(result.at("stopped-by"), c.stoppedBy);
    EXPECT_FALSE(result.at("terminals").empty());
    EXPECT_EQ(result.contains("best"), c.best);
    EXPECT_FALSE(result.contains("reliability"));
    if (result.contains("certified")) {
      EXPECT_EQ(result.at("certified"), false);
    }
  }
}

// eval has no value to print when stopped; batch writes no line for the jobs it stopped and
// starts no more, so that a rerun runs them.
TEST(Interrupt, EvalAndBatchEndWhenStopped) {
  TempDir dir;
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  const std::string cycle =
      dir.Write("cycle4.txt", GraphFileText(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
  const std::string jobs = dir.Write(
      "jobs.txt", "exhaustive " + grid + " --prob 0.9 --terms 4 --numb 1 --no-prune\neval " +
                      cycle + " --prob 0.9 --numb 1 --terminals 1,3\n");
  const std::string output = dir.Write("out.jsonl", "");
  const struct {
    std::vector<std::string> args;
    int signal;
    int status;
    std::string out;
    std::string lastErr;  // the last line on standard error
  } cases[] = {
      {{"eval", grid, "--prob", "0.9", "--numb", "1", "--terminals", "1,5,50,100", "--engine",
        "factoring"},
       SIGTERM,
       143,
       "",
       "termplace-cli: eval: terminated before the evaluation ended"},
      {{"eval", grid, "--prob", "0.9", "--numb", "1", "--terminals", "1,5,50,100", "--engine",
        "factoring"},
       SIGINT,
       130,
       "",
       "termplace-cli: eval: interrupted before the evaluation ended"},
      {{"batch", jobs, "-o", output, "--threads", "1"},
       SIGTERM,
       143,
       "jobs: 2\nrun: 0\nskipped: 0\nfailed: 0\nnot-run: 2\nstopped-by: terminate\n",
       "termplace-cli: terminated (SIGTERM); ending the run with what it has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + strsignal(c.signal));
    Child child(dir, c.args);
    ASSERT_TRUE(child.spawned());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(child.Wait(std::chrono::milliseconds(0)), -1) << "ended before the signal";
    child.Send(c.signal);
    ASSERT_EQ(child.Wait(std::chrono::seconds(5)), c.status) << child.Err();
    EXPECT_EQ(child.Out(), c.out);
    const std::vector<std::string> err = Lines(child.Err());
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), c.lastErr);
  }
  std::ifstream written(output);
  EXPECT_EQ(written.peek(), std::ifstream::traits_type::eof()) << "a stopped job was written";
}

// A second Ctrl-C does not wait for the run to wind down.
TEST(Interrupt, ASecondInterruptEndsAtOnce) {
  TempDir dir;
  const std::string grid = dir.Write("grid.txt", GraphFileText(100, GridEdges(10, 10)));
  Child child(dir,
              {"exhaustive", grid, "--prob", "0.9", "--terms", "4", "--numb", "1", "--no-prune"});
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
