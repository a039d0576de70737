// The production engine against the step-by-step transcription (same bits) and against
// enumeration of all assignments (same value), on many generated graphs.
#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cstdint>
#include <random>

#include "brute_force_oracle.h"
#include "random_instances.h"
#include "reference_reliability.h"
#include "reliability/wsn_reliability.h"

namespace termplace {
namespace {

using testing::Instance;
using testing::StateMix;

std::string Describe(const Instance& inst, std::size_t index) {
  std::string s = inst.family + " #" + std::to_string(index) +
                  " n=" + std::to_string(inst.graph.KAO.size() - 1) +
                  " Numb=" + std::to_string(inst.numb) + " terminals:";
  for (std::size_t v = 1; v < inst.graph.Targets.size(); ++v) {
    if (inst.graph.Targets[v] == 1) s += " " + std::to_string(v);
  }
  return s;
}

double Fast(const Instance& inst, std::uint16_t numb) {
  massiv2 S = inst.states;
  return WSNReliability(inst.graph, S, numb);
}

// The engine and the transcription agree to the last bit.
void ExpectSameBits(const Instance& inst, std::size_t index) {
  massiv2 S = inst.states;
  const double expected = reference::WSNReliability(inst.graph, S, inst.numb);
  const double got = Fast(inst, inst.numb);
  ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
      << Describe(inst, index) << " got " << got << " expected " << expected;
}

struct MixCase {
  const char* name;
  StateMix mix;
  std::uint64_t seed;
};

// Test names in ctest show the case name, not the bytes of the case.
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class AgainstTranscription : public ::testing::TestWithParam<MixCase> {};

TEST_P(AgainstTranscription, SameBits) {
  const auto instances = testing::RandomInstances(500, 16, GetParam().mix, GetParam().seed);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Instance& inst = instances[i];
    ExpectSameBits(inst, i);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, AgainstTranscription,
                         ::testing::Values(MixCase{"Uniform", StateMix::Uniform, 11},
                                           MixCase{"PerVertex", StateMix::PerVertex, 12}),
                         [](const auto& param) { return std::string(param.param.name); });

// Graphs past 64 vertices take the engine's other search paths (piece lists, separators).
TEST(AgainstTranscriptionLarge, SameBitsOnLongSparseGraphs) {
  const auto instances = testing::SparseInstances(60, 65, 120, 13);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Instance& inst = instances[i];
    ExpectSameBits(inst, i);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Pieces of 130 to 1100 vertices: vertex sets of several words, and past 1024 vertices the
// list-based sets, in plain, one-way and repeated-entry lists.
TEST(AgainstTranscriptionLarge, SameBitsOnLargePieces) {
  std::mt19937_64 rng(41);
  auto instances = testing::LargePieceInstances(24, 130, 1000, 42);
  const auto past1024 = testing::LargePieceInstances(6, 1030, 1100, 43);
  instances.insert(instances.end(), past1024.begin(), past1024.end());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    Instance inst = instances[i];
    if (i % 5 == 3) testing::DropListEntries(inst.graph, 0.05, rng);
    if (i % 5 == 4) testing::AddRepeatedEntries(inst.graph, 0.2, rng);
    ExpectSameBits(inst, i);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Neighbour lists that name an edge one way only: the searches follow the lists as they stand,
// and so must every shortcut of the engine.
TEST(AgainstTranscriptionOneWayLists, SameBits) {
  std::mt19937_64 rng(14);
  auto instances = testing::RandomInstances(300, 16, StateMix::PerVertex, 15);
  auto sparse = testing::SparseInstances(60, 65, 120, 16);
  instances.insert(instances.end(), sparse.begin(), sparse.end());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    Instance inst = instances[i];
    testing::DropListEntries(inst.graph, 0.15, rng);
    ExpectSameBits(inst, i);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Edges listed twice and loops: the lists are still two-way, so the engine's shortcuts for
// two-way lists are in use and must not miscount repeated entries.
TEST(AgainstTranscriptionRepeatedEntries, SameBits) {
  std::mt19937_64 rng(17);
  auto instances = testing::RandomInstances(300, 16, StateMix::PerVertex, 18);
  auto sparse = testing::SparseInstances(60, 65, 120, 19);
  instances.insert(instances.end(), sparse.begin(), sparse.end());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    Instance inst = instances[i];
    testing::AddRepeatedEntries(inst.graph, 0.2, rng);
    ExpectSameBits(inst, i);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

class AgainstEnumeration : public ::testing::TestWithParam<MixCase> {};

TEST_P(AgainstEnumeration, SameValue) {
  const auto instances = testing::RandomInstances(300, 14, GetParam().mix, GetParam().seed);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Instance& inst = instances[i];
    const double expected = oracle::Reliability(inst.graph, inst.states, inst.numb);
    ASSERT_NEAR(Fast(inst, inst.numb), expected, 1e-12) << Describe(inst, i);
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, AgainstEnumeration,
                         ::testing::Values(MixCase{"Uniform", StateMix::Uniform, 21},
                                           MixCase{"PerVertex", StateMix::PerVertex, 22},
                                           MixCase{"WithCertain", StateMix::WithCertain, 23},
                                           MixCase{"AllCertain", StateMix::AllCertain, 24}),
                         [](const auto& param) { return std::string(param.param.name); });

// Numb = 0 asks only that the terminals be present and joined.
TEST(AgainstEnumerationNumbZero, JoinedTerminalsOnly) {
  for (StateMix mix : {StateMix::Uniform, StateMix::WithCertain}) {
    const auto instances = testing::RandomInstances(150, 14, mix, 31);
    for (std::size_t i = 0; i < instances.size(); ++i) {
      const Instance& inst = instances[i];
      const double expected = oracle::Reliability(inst.graph, inst.states, 0);
      ASSERT_NEAR(Fast(inst, 0), expected, 1e-12) << Describe(inst, i);
    }
  }
}

}  // namespace
}  // namespace termplace
