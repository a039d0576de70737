// Run on fewer cores than the machine has (as taskset, mpirun or Slurm start it), the program
// takes the cores it may use by default and the thread pool does not warn, also when more
// threads are asked for than the cores.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "child_program.h"
#include "cli_fixtures.h"

namespace termplace::test {
namespace {

/// Narrows the calling thread, and so the programs it starts, to `count` of its cores while it
/// lives.
class NarrowedAffinity {
 public:
  explicit NarrowedAffinity(int count) {
    ok_ = sched_getaffinity(0, sizeof all_, &all_) == 0;
    cpu_set_t some;
    CPU_ZERO(&some);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    ok_ = ok_ && taken == count && sched_setaffinity(0, sizeof some, &some) == 0;
  }
  ~NarrowedAffinity() { sched_setaffinity(0, sizeof all_, &all_); }
  NarrowedAffinity(const NarrowedAffinity&) = delete;
  NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;
  bool ok() const { return ok_; }

 private:
  cpu_set_t all_;
  bool ok_ = false;
};

TEST(ThreadDefault, NoWarningOnFewerCores) {
  TempDir dir;
  const std::string grid = dir.Write("grid.txt", GraphFileText(20, GridEdges(4, 5)));
  const std::vector<std::string> ga = {"ga",     grid,  "--prob", "0.9", "--terms", "3",
                                       "--numb", "4",   "--pop",  "6",   "--iter",  "3",
                                       "--mut",  "0.1", "--seed", "1"};
  std::vector<std::string> gaEightThreads = ga;
  gaEightThreads.insert(gaEightThreads.end(), {"--threads", "8"});
  std::vector<std::string> gaSampled = ga;
  gaSampled.insert(gaSampled.end(), {"--engine", "mc", "--samples", "4096"});
  const std::vector<std::vector<std::string>> runs = {
      ga,
      gaEightThreads,
      gaSampled,
      {"one", grid, "--prob", "0.9", "--terms", "3", "--numb", "4", "--engine", "mc", "--seed", "2",
       "--samples", "4096"},
      {"eval", grid, "--prob", "0.9", "--numb", "4", "--terminals", "1,7,20", "--engine", "mc",
       "--samples", "4096"},
      {"exhaustive", grid, "--prob", "0.9", "--terms", "2", "--numb", "4"},
      {"exhaustive", grid, "--prob", "0.9", "--terms", "2", "--numb", "4", "--threads", "4"},
  };
  for (const int cores : {1, 2}) {
    const NarrowedAffinity narrowed(cores);
    if (!narrowed.ok()) GTEST_SKIP() << "fewer than " << cores << " cores to narrow to";
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(std::to_string(cores) + " cores: " + args[0] + " " + args.back());
      Child child(dir, args);
      ASSERT_TRUE(child.spawned());
      EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0);
      EXPECT_EQ(child.Err(), "");
      EXPECT_FALSE(child.Out().empty());
    }
  }
}

}  // namespace
}  // namespace termplace::test
