// The sweep's states: slot codes and key layouts, the key table, the layers of states and
// vectors, and the doomed states.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "reliability/frontier/page_buffer.h"

namespace termplace {
namespace sweep {

inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Slot codes of a sweep state. Block labels start at kFirstBlock; in a stored key they are
// numbered by first appearance, so equal states have equal keys.
inline constexpr std::uint8_t kUntracked = 0;  // not inside, no further condition
inline constexpr std::uint8_t kPending = 1;    // not inside, and no inside neighbour so far
inline constexpr std::uint8_t kFirstBlock = 2;

// The low count of a state that holds no counts, only the weight of outcomes known to fail
// (a terminal left out, or too few inside non-terminals to reach Numb): its range is empty.
inline constexpr std::uint16_t kNoCounts = 0xffff;

// How a state's codes are packed into its key: Bits per slot, Words 64-bit words, no slot
// spanning two words. The narrowest layout that holds a sweep's width is used: one word of
// 4-bit codes up to width 14 (labels then stay below 16), two or three words of 5-bit codes
// beyond.
inline constexpr int kWidestOf[] = {14, 24, 36};  // widest sweep of each layout

inline int NarrowestLayout(int width) {
  int layout = 0;
  while (layout < 2 && width > kWidestOf[layout]) ++layout;
  return layout;
}

// Keys of the layer being filled, found through an open-addressing table that holds each key
// beside its position. Only the next layer is ever looked up, so the two layers share one.
template <int Words>
struct KeyTable {
  using Key = std::array<std::uint64_t, Words>;
  struct Slot {
    Key key;
    std::uint32_t at;  // position in the layer's keys, kNone when empty
  };
  Buffer<Slot> slots;  // size slots, a power of two
  std::size_t size = 0;
  std::size_t mask = 0;

  // Slots for `expected` keys: at most half full.
  static std::size_t CapacityFor(std::size_t expected) {
    std::size_t capacity = 64;
    while (capacity < 2 * expected) capacity *= 2;
    return capacity;
  }

  // Empties the table, with room for `expected` keys before it grows.
  void Reset(std::size_t expected) {
    const std::size_t capacity = CapacityFor(expected);
    slots.Reserve(capacity, 0);
    size = capacity;
    mask = capacity - 1;
    std::fill(slots.data(), slots.data() + capacity, Slot{Key{}, kNone});
  }

  // Every key bit reaches the low bits that pick the slot. Deliberately not MixBits
  // (model/mix_bits.h): this folds all the key's words in one pass with a lighter finaliser, in
  // the sweep's hottest loop, and only picks slots, so it need not match the sampler's draws.
  static std::uint64_t Hash(const Key& key) {
    std::uint64_t h = key[0];
    for (int w = 1; w < Words; ++w) h = (h ^ (h >> 31)) * 0x9e3779b97f4a7c15ull + key[w];
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 29);
  }

  // Doubles the table and enters again the `count` keys of its layer, `keys[at]` at position
  // at: the table is rebuilt from the layer's keys, so that it grows within the room its buffer
  // already has (most steps of a long sweep) instead of in a fresh one that the system must
  // clear first. O(slots + count).
  void Grow(const Key* keys, std::size_t count) {
    slots.Reserve(2 * size, 0);
    size *= 2;
    mask = size - 1;
    Slot* table = slots.data();
    std::fill(table, table + size, Slot{Key{}, kNone});
    for (std::size_t at = 0; at < count; ++at) {
      std::size_t h = Hash(keys[at]) & mask;
      while (table[h].at != kNone) h = (h + 1) & mask;
      table[h] = Slot{keys[at], static_cast<std::uint32_t>(at)};
    }
  }

  std::size_t Bytes() const { return slots.size() * sizeof(Slot); }
  void Release() {
    slots.Release();
    size = mask = 0;
  }
};

// One layer of sweep states, in insertion order: their keys and vectors. Each state's vector
// holds the probabilities of `low` .. `high` inside non-terminals, only the counts some path
// reaches: most states of a long sweep can only have counts near Numb. A state may hold no
// counts (low kNoCounts, high 0) and only doomed weight. Vectors lie one after
// another in one buffer. Reused from layer to layer and from call to call.
template <int Words>
struct Layer {
  using Key = std::array<std::uint64_t, Words>;
  using Slot = typename KeyTable<Words>::Slot;
  Buffer<Key> keys;               // size() is the room for states
  Buffer<std::uint16_t> lows;     // count of each vector's first entry
  Buffer<std::uint16_t> highs;    // and of its last
  Buffer<std::uint64_t> offsets;  // vector of state s: vectors[offsets[s] .. offsets[s + 1])
  Buffer<double> vectors;
  // With SweepInput::failures: per state, the weight of its outcomes already known to fail
  // (counts that can no longer reach Numb, a terminal left out), carried along with the state
  // and swept with it; shorter than count where the rest are 0.
  std::vector<double> doomed;
  std::size_t count = 0;

  double Doomed(std::size_t s) const { return s < doomed.size() ? doomed[s] : 0.0; }

  // Empties the layer and `table`, with room for `expected` states before the table grows.
  void Reset(KeyTable<Words>& table, std::size_t expected) {
    count = 0;
    doomed.clear();
    keys.Reserve(expected, 0);
    lows.Reserve(keys.size(), 0);
    highs.Reserve(keys.size(), 0);
    table.Reset(expected);
  }

  // The position of state `key` (whose hash is `hash`), added with counts low .. high when
  // new, its range widened to cover them otherwise.
  std::uint32_t Resolve(KeyTable<Words>& table, const Key& key, std::uint64_t hash,
                        std::uint16_t low, std::uint16_t high) {
    if (2 * (count + 1) > table.size) table.Grow(keys.data(), count);
    Slot* slots = table.slots.data();
    std::size_t h = hash & table.mask;
    while (slots[h].at != kNone) {
      bool same = true;
      for (int w = 0; w < Words; ++w) same &= slots[h].key[w] == key[w];
      if (same) {
        const std::uint32_t at = slots[h].at;
        lows.data()[at] = std::min(lows.data()[at], low);
        highs.data()[at] = std::max(highs.data()[at], high);
        return at;
      }
      h = (h + 1) & table.mask;
    }
    if (keys.size() <= count) {
      keys.Reserve(count + count / 2 + 16, count);
      lows.Reserve(keys.size(), count);
      highs.Reserve(keys.size(), count);
    }
    const auto at = static_cast<std::uint32_t>(count++);
    slots[h] = Slot{key, at};
    keys.data()[at] = key;
    lows.data()[at] = low;
    highs.data()[at] = high;
    return at;
  }

  // Bytes the next new state may have to allocate: a doubled table, longer key buffers.
  std::size_t GrowthBytes(const KeyTable<Words>& table) const {
    std::size_t bytes = 0;
    if (2 * (count + 1) > table.size) bytes += 2 * table.Bytes();
    if (keys.size() <= count) {
      bytes += (count + count / 2 + 16) * (sizeof(Key) + 2 * sizeof(std::uint16_t));
    }
    return bytes;
  }

  // Places each state's vector once every range is known; returns the bytes a larger vector
  // buffer would take, 0 when the present one holds them. O(states).
  std::size_t PlaceVectors() {
    offsets.Reserve(count + 1, 0);
    std::uint64_t* off = offsets.data();
    off[0] = 0;
    for (std::size_t s = 0; s < count; ++s) {
      const std::uint16_t low = lows.data()[s], high = highs.data()[s];
      off[s + 1] = off[s] + (high >= low ? std::uint64_t{high} - low + 1u : 0u);
    }
    const std::uint64_t entries = off[count];
    if (entries <= vectors.size()) return 0;
    return std::max<std::uint64_t>(entries, vectors.size() + vectors.size() / 2) * sizeof(double);
  }

  // Lays the placed vectors out, all zero. O(entries).
  void LayOut() {
    const std::uint64_t entries = offsets.data()[count];
    vectors.Reserve(entries, 0);
    std::fill(vectors.data(), vectors.data() + entries, 0.0);
  }

  // The single empty state with probability 1 at count 0.
  void Start(KeyTable<Words>& table) {
    Reset(table, 16);
    const Key root{};
    Resolve(table, root, KeyTable<Words>::Hash(root), 0, 0);
    PlaceVectors();
    LayOut();
    vectors.data()[0] = 1.0;
  }

  std::size_t Bytes() const {
    return keys.size() * sizeof(Key) + offsets.size() * sizeof(std::uint64_t) +
           (lows.size() + highs.size()) * sizeof(std::uint16_t) +
           (vectors.size() + doomed.capacity()) * sizeof(double);
  }

  void Release() {
    keys.Release();
    std::vector<double>().swap(doomed);
    offsets.Release();
    lows.Release();
    highs.Release();
    vectors.Release();
    count = 0;
  }
};

// How one child state takes its source's vector: weight times the vector, shifted by the
// inside non-terminals added (the top bit of sourceAndAdd).
struct Transfer {
  double weight;
  std::uint32_t target;
  std::uint32_t sourceAndAdd;
};
constexpr std::uint32_t kAddBit = std::uint32_t{1} << 31;

// Two layers, the current one and the next, the table of the next one's keys and the
// transfers between them.
template <int Words>
struct LayerPair {
  Layer<Words> current, next;
  KeyTable<Words> table;
  Buffer<Transfer> transfers;
  std::size_t Bytes() const {
    return current.Bytes() + next.Bytes() + table.Bytes() + transfers.size() * sizeof(Transfer);
  }
  void Release() {
    current.Release();
    next.Release();
    table.Release();
    transfers.Release();
  }
};
}  // namespace sweep
}  // namespace termplace
