// The default thread count: the cores the process may run on, not the machine's.
#include "search/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace termplace {
namespace {

TEST(UsableCoresTest, AffinityNarrowedBySlurm) {
  const struct {
    int affinity;
    int machine;
    const char* slurm;
    int expected;
  } cases[] = {
      {2, 15, nullptr, 2},   // taskset -c 0,1 on a 15-core machine
      {0, 15, nullptr, 15},  // no mask known: the machine's count
      {0, 0, nullptr, 1},    // nothing known: one thread
      {15, 15, "4", 4},      // Slurm's share of an unbound node
      {2, 15, "8", 2},       // never more than the mask allows
      {8, 15, "0", 8},       // not a count: ignored
      {8, 15, "", 8},        //
      {8, 15, "4x", 8},      //
      {8, 15, "-3", 8},      //
      {8, 15, "99999", 8},   //
      {2000, 2000, nullptr, kMaxThreads},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsableCoresOf(c.affinity, c.machine, c.slurm), c.expected)
        << c.affinity << " " << c.machine << " " << (c.slurm ? c.slurm : "(unset)");
  }
}

// The process's own count follows its affinity mask as a launcher narrows it.
TEST(UsableCoresTest, FollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int narrowed = UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(narrowed, 1);
}

}  // namespace
}  // namespace termplace
