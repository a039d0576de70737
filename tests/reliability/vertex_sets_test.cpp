// Every vertex-set kind of the factoring (bit masks of 1 to 16 words, and the list-based sets)
// on the same instances: each must give the transcription's bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "random_instances.h"
#include "reference_reliability.h"
#include "reliability/factoring/factoring.h"
#include "reliability/factoring/factoring_loop.h"
#include "reliability/factoring/list_sets.h"
#include "reliability/factoring/mask_sets.h"
#include "reliability/network/prepared_graph.h"

namespace termplace {
namespace {

using factoring::ListSets;
using factoring::MaskSets;
using testing::Instance;

struct Expected {
  Instance instance;
  double value;
};

// Small instances that every kind holds (at most 64 vertices), among them one-way and repeated
// lists; then pieces of 65 to 1024 vertices, for the kinds wide enough to hold them.
std::vector<Expected> MakeCases(bool wide) {
  std::vector<Instance> instances;
  if (!wide) {
    std::mt19937_64 rng(51);
    instances = testing::RandomInstances(200, 16, testing::StateMix::PerVertex, 52);
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (i % 4 == 1) testing::DropListEntries(instances[i].graph, 0.15, rng);
      if (i % 4 == 2) testing::AddRepeatedEntries(instances[i].graph, 0.2, rng);
    }
    const auto sparse = testing::SparseInstances(30, 30, 64, 53);
    instances.insert(instances.end(), sparse.begin(), sparse.end());
  } else {
    // A few in each band of word counts, so that every width meets its highest words.
    const std::uint16_t bands[][2] = {{65, 128}, {129, 320}, {321, 640}, {641, 1024}};
    for (const auto& band : bands) {
      const auto some = testing::LargePieceInstances(4, band[0], band[1], 54 + band[0]);
      instances.insert(instances.end(), some.begin(), some.end());
    }
  }
  std::vector<Expected> cases;
  for (const Instance& inst : instances) {
    massiv2 S = inst.states;
    cases.push_back({inst, reference::WSNReliability(inst.graph, S, inst.numb)});
  }
  return cases;
}

const std::vector<Expected>& SmallCases() {
  static const std::vector<Expected> cases = MakeCases(false);
  return cases;
}
const std::vector<Expected>& WideCases() {
  static const std::vector<Expected> cases = MakeCases(true);
  return cases;
}

template <class Sets>
constexpr std::size_t kMostVertices = 65534;
template <std::size_t K>
constexpr std::size_t kMostVertices<MaskSets<K>> = 64 * K;

// Runs the cases that Sets holds through the whole evaluation, the vertex-set kind forced;
// returns how many it held.
template <class Sets>
std::size_t ExpectTranscriptionBits(const std::vector<Expected>& cases) {
  static_assert(factoring::VertexSets<Sets>);
  FactoringEngine engine;
  engine.ForceRunner(&factoring::RunWith<Sets>);
  PreparedGraph prepared;
  std::size_t ran = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Instance& inst = cases[i].instance;
    if (inst.graph.KAO.size() - 1 > kMostVertices<Sets>) continue;
    EXPECT_TRUE(PreparedGraph::Build(inst.graph, inst.states, &prepared, nullptr));
    const double got = engine.Evaluate(prepared, inst.numb);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(cases[i].value))
        << inst.family << " #" << i << " n=" << inst.graph.KAO.size() - 1 << " Numb=" << inst.numb
        << " got " << got << " expected " << cases[i].value;
    ++ran;
    if (::testing::Test::HasFailure()) break;
  }
  return ran;
}

template <class Sets>
class VertexSetKinds : public ::testing::Test {};

using Kinds = ::testing::Types<MaskSets<1>, MaskSets<2>, MaskSets<3>, MaskSets<4>, MaskSets<5>,
                               MaskSets<6>, MaskSets<7>, MaskSets<8>, MaskSets<9>, MaskSets<10>,
                               MaskSets<11>, MaskSets<12>, MaskSets<13>, MaskSets<14>, MaskSets<15>,
                               MaskSets<16>, ListSets>;
TYPED_TEST_SUITE(VertexSetKinds, Kinds);

TYPED_TEST(VertexSetKinds, SmallInstancesGiveTheTranscriptionsBits) {
  EXPECT_EQ(ExpectTranscriptionBits<TypeParam>(SmallCases()), SmallCases().size());
}

TYPED_TEST(VertexSetKinds, WideInstancesGiveTheTranscriptionsBits) {
  const std::size_t held = ExpectTranscriptionBits<TypeParam>(WideCases());
  if (kMostVertices<TypeParam> >= 1024) {
    EXPECT_EQ(held, WideCases().size());
  }
}

}  // namespace
}  // namespace termplace
