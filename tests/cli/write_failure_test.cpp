// Results that cannot be written are a failure: a full device, a closed standard output, a file
// that refuses its bytes. Each ends with status 2 and one line on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "cli_fixtures.h"

namespace termplace::test {
namespace {

TEST(WriteFailure, IsStatus2WithOneLine) {
  // Writes to /dev/full fail with "No space left on device", while opening it succeeds. Without it
  // the test fails and is not skipped.
  ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the test needs /dev/full";
  TempDir dir;
  const std::string cycle =
      dir.Write("cycle4.txt", GraphFileText(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
  // Files whose writes fail as the device's do.
  std::vector<std::string> full;
  for (const char* name : {"full.svg", "full.png", "full.csv"}) {
    // Write supplies a path in the temporary folder with the wanted extension. The file it made
    // has to go first, because create_symlink throws when the name is taken.
    full.push_back(dir.Write(name, ""));
    std::filesystem::remove(full.back());
    std::filesystem::create_symlink("/dev/full", full.back());
  }
  const std::vector<std::string> eval = {"eval",   cycle, "--prob",      "0.9",
                                         "--numb", "1",   "--terminals", "1,3"};
  const std::vector<std::string> exhaustive = {"exhaustive", cycle,    "--prob", "0.9",   "--terms",
                                               "2",          "--numb", "1",      "--json"};
  // Each row gives the command, where its standard output goes and how its error line begins after
  // the program's name.
  const struct {
    std::vector<std::string> args;
    // With nullptr standard output is not redirected to a failing target; the file that refuses
    // its bytes is then named in args.
    const char* stdoutTo;  // "" closes standard output
    std::string err;
  } cases[] = {
      {{"load", cycle}, "/dev/full", "cannot write the results to standard output: No space"},
      {{"load", cycle}, "", "cannot write the results to standard output: Bad file descriptor"},
      {eval, "/dev/full", "cannot write the results to standard output: No space"},
      {exhaustive, "/dev/full", "cannot write the results to standard output: No space"},
      {{"--help"}, "/dev/full", "cannot write the results to standard output: No space"},
      {{"draw", cycle, "-o", full[0]}, nullptr, full[0] + ": cannot write: No space"},
      {{"draw", cycle, "-o", full[1]}, nullptr, full[1] + ": cannot write: No space"},
      {{"ga", cycle, "--prob", "0.9", "--terms", "2", "--numb", "1", "--pop", "3", "--iter", "2",
        "--mut", "0.1", "--trace", full[2]},
       nullptr,
       "--trace " + full[2] + ": cannot write: No space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.stdoutTo != nullptr ? std::string(" > ") + c.stdoutTo : ""));
    Child child(dir, c.args, c.stdoutTo);
    ASSERT_TRUE(child.spawned());
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 2);
    const std::vector<std::string> err = Lines(child.Err());
    // Has to stop the test on a mismatch, since err[0] is read next.
    ASSERT_EQ(err.size(), 1u) << child.Err();
    // rfind with position 0 can match at the start only, so this is a prefix test. The rows can
    // therefore stop at "No space" and leave out the rest of the system's text.
    EXPECT_EQ(err[0].rfind("termplace-cli: " + c.err, 0), 0u) << err[0];
  }
}

}  // namespace
}  // namespace termplace::test
