#include "reliability/frontier/frontier_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

#include <sys/mman.h>

namespace termplace {

// The memory budget of one engine's sweeps: the bytes they hold, charged as buffers grow and
// given back when a sweep ends. Sweeps run under a shared turn; one that found the budget taken
// by others runs again under an exclusive turn, alone.
class SweepMemory {
 public:
  explicit SweepMemory(std::size_t limit) : limit_(limit) {}
  std::size_t limit() const { return limit_; }

  // Adds `bytes` to the bytes held; false, with nothing added, when that would pass the limit.
  bool Charge(std::size_t bytes) {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
      if (bytes > limit_ || held > limit_ - bytes) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    std::size_t peak = peak_.load(std::memory_order_relaxed);
    while (held + bytes > peak &&
           !peak_.compare_exchange_weak(peak, held + bytes, std::memory_order_relaxed)) {
    }
    return true;
  }
  std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
  void Release(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::shared_mutex& turns() { return turns_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_{0};  // most bytes held at once
  std::shared_mutex turns_;
};

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Slot codes of a sweep state. Block labels start at kFirstBlock; in a stored key they are
// numbered by first appearance, so equal states have equal keys.
constexpr std::uint8_t kUntracked = 0;  // not inside, no further condition
constexpr std::uint8_t kPending = 1;    // not inside, and no inside neighbour so far
constexpr std::uint8_t kFirstBlock = 2;

// How a state's codes are packed into its key: Bits per slot, Words 64-bit words, no slot
// spanning two words. The narrowest layout that holds a sweep's width is used: one word of
// 4-bit codes up to width 14 (labels then stay below 16), two or three words of 5-bit codes
// beyond.
constexpr int kWidestOf[] = {14, 24, 36};  // widest sweep of each layout

int NarrowestLayout(int width) {
  int layout = 0;
  while (layout < 2 && width > kWidestOf[layout]) ++layout;
  return layout;
}

// Uninitialised storage for trivially copyable values: grown without zeroing, and without
// copying what the caller no longer needs. Large buffers ask for huge pages: the sweep reaches
// into them at random, and with small pages most of those reaches would also miss the TLB.
template <class T>
class Buffer {
 public:
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  // Room for n values, of which the first `keep` survive.
  void Reserve(std::size_t n, std::size_t keep) {
    if (n <= size_) return;
    const std::size_t grown = std::max(n, size_ + size_ / 2);
    std::unique_ptr<T, Free> bigger(Allocate(grown));
    if (!bigger) throw std::bad_alloc();
    if (keep) std::memcpy(bigger.get(), data_.get(), keep * sizeof(T));
    data_ = std::move(bigger);
    size_ = grown;
  }
  void Swap(Buffer& other) {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
  }
  void Release() {
    data_.reset();
    size_ = 0;
  }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  static T* Allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < 2 * kHugePage) return static_cast<T*>(std::malloc(bytes));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }

  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
};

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

  // Every key bit reaches the low bits that pick the slot.
  static std::uint64_t Hash(const Key& key) {
    std::uint64_t h = key[0];
    for (int w = 1; w < Words; ++w) h = (h ^ (h >> 31)) * 0x9e3779b97f4a7c15ull + key[w];
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 29);
  }

  void Grow() {
    Buffer<Slot> bigger;
    bigger.Reserve(2 * size, 0);
    std::fill(bigger.data(), bigger.data() + 2 * size, Slot{Key{}, kNone});
    mask = 2 * size - 1;
    for (std::size_t i = 0; i < size; ++i) {
      const Slot& slot = slots.data()[i];
      if (slot.at == kNone) continue;
      std::size_t h = Hash(slot.key) & mask;
      while (bigger.data()[h].at != kNone) h = (h + 1) & mask;
      bigger.data()[h] = slot;
    }
    slots.Swap(bigger);
    size *= 2;
  }

  std::size_t Bytes() const { return slots.size() * sizeof(Slot); }
  void Release() {
    slots.Release();
    size = mask = 0;
  }
};

// One layer of sweep states, in insertion order: their keys and vectors. Each state's vector
// holds the probabilities of `low` .. `high` inside non-terminals, only the counts some path
// reaches: most states of a long sweep can only have counts near Numb. Vectors lie one after
// another in one buffer. Reused from layer to layer and from call to call.
template <int Words>
struct Layer {
  using Key = std::array<std::uint64_t, Words>;
  using Slot = typename KeyTable<Words>::Slot;
  std::vector<Key> keys;
  Buffer<std::uint16_t> lows;     // count of each vector's first entry
  Buffer<std::uint16_t> highs;    // and of its last
  Buffer<std::uint64_t> offsets;  // vector of state s: vectors[offsets[s] .. offsets[s + 1])
  Buffer<double> vectors;
  // With SweepInput::failures: per state, the weight of its outcomes already known to fail
  // (counts that can no longer reach Numb), carried along with the state; shorter than count
  // where the rest are 0.
  std::vector<double> doomed;
  std::size_t count = 0;

  double Doomed(std::size_t s) const { return s < doomed.size() ? doomed[s] : 0.0; }

  // Empties the layer and `table`, with room for `expected` states before the table grows.
  void Reset(KeyTable<Words>& table, std::size_t expected) {
    count = 0;
    doomed.clear();
    if (keys.size() < expected) keys.resize(expected);
    lows.Reserve(keys.size(), 0);
    highs.Reserve(keys.size(), 0);
    table.Reset(expected);
  }

  // The position of state `key` (whose hash is `hash`), added with counts low .. high when
  // new, its range widened to cover them otherwise.
  std::uint32_t Resolve(KeyTable<Words>& table, const Key& key, std::uint64_t hash,
                        std::uint16_t low, std::uint16_t high) {
    if (2 * (count + 1) > table.size) table.Grow();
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
      keys.resize(count + count / 2 + 16);
      lows.Reserve(keys.size(), count);
      highs.Reserve(keys.size(), count);
    }
    const auto at = static_cast<std::uint32_t>(count++);
    slots[h] = Slot{key, at};
    keys[at] = key;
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
      off[s + 1] = off[s] + (std::uint64_t{highs.data()[s]} - lows.data()[s] + 1u);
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
    return keys.capacity() * sizeof(Key) + offsets.size() * sizeof(std::uint64_t) +
           (lows.size() + highs.size()) * sizeof(std::uint16_t) +
           (vectors.size() + doomed.capacity()) * sizeof(double);
  }

  void Release() {
    std::vector<Key>().swap(keys);  // assigning {} would keep the capacity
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

// States whose every completion fails (a terminal left out, or too few inside non-terminals
// to reach Numb), each with its weight: their count no longer matters, so one number each.
// Kept in insertion order and found through an open-addressing index.
template <int Words>
struct DoomedLayer {
  using Key = std::array<std::uint64_t, Words>;
  std::vector<Key> keys;
  std::vector<double> weights;
  std::vector<std::uint32_t> index;  // positions in keys, kNone when empty; a power of two
  std::size_t mask = 0;

  std::size_t size() const { return keys.size(); }

  // Empties the layer, keeping its buffers, with an index for `expected` states before it
  // grows: a step writes only that much of it, however large an earlier sweep made it.
  void Reset(std::size_t expected) {
    keys.clear();
    weights.clear();
    const std::size_t size = KeyTable<Words>::CapacityFor(expected);
    index.assign(size, kNone);  // within the capacity: no allocation
    mask = size - 1;
  }

  // Adds `weight` to state `key` (whose hash is `hash`), made when new.
  void Add(const Key& key, std::uint64_t hash, double weight) {
    if (2 * (keys.size() + 1) > index.size()) Grow();
    std::size_t h = hash & mask;
    while (index[h] != kNone) {
      const std::uint32_t at = index[h];
      bool same = true;  // word by word: array == would call memcmp
      for (int w = 0; w < Words; ++w) same &= keys[at][w] == key[w];
      if (same) {
        weights[at] += weight;
        return;
      }
      h = (h + 1) & mask;
    }
    index[h] = static_cast<std::uint32_t>(keys.size());
    keys.push_back(key);
    weights.push_back(weight);
  }

  std::size_t Bytes() const {
    return keys.capacity() * sizeof(Key) + weights.capacity() * sizeof(double) +
           index.capacity() * sizeof(std::uint32_t);
  }
  void Release() {
    std::vector<Key>().swap(keys);
    std::vector<double>().swap(weights);
    std::vector<std::uint32_t>().swap(index);
    mask = 0;
  }

 private:
  void Grow() {
    const std::size_t size = std::max<std::size_t>(64, 2 * index.size());
    index.assign(size, kNone);
    mask = size - 1;
    for (std::size_t at = 0; at < keys.size(); ++at) {
      std::size_t h = KeyTable<Words>::Hash(keys[at]) & mask;
      while (index[h] != kNone) h = (h + 1) & mask;
      index[h] = static_cast<std::uint32_t>(at);
    }
  }
};

// Two layers, the current one and the next, the table of the next one's keys and the
// transfers between them; beside them the doomed states of both.
template <int Words>
struct LayerPair {
  Layer<Words> current, next;
  KeyTable<Words> table;
  Buffer<Transfer> transfers;
  DoomedLayer<Words> doomed, doomedNext;
  std::size_t Bytes() const {
    return current.Bytes() + next.Bytes() + table.Bytes() + transfers.size() * sizeof(Transfer) +
           doomed.Bytes() + doomedNext.Bytes();
  }
  void Release() {
    current.Release();
    next.Release();
    table.Release();
    transfers.Release();
    doomed.Release();
    doomedNext.Release();
  }
};

// Everything one thread's evaluations sweep in.
struct Workspace {
  LayerPair<1> layers1;
  LayerPair<2> layers2;
  LayerPair<3> layers3;
  SweepPlan plan;
  std::vector<std::uint32_t> piece, position, mark;
  std::vector<std::uint8_t> terminal;
  std::vector<double> state;
  std::vector<std::uint32_t> nonTerminalsAfter;

  std::size_t SweepBytes() const { return layers1.Bytes() + layers2.Bytes() + layers3.Bytes(); }
  void ReleaseSweepBuffers() {
    layers1.Release();
    layers2.Release();
    layers3.Release();
  }
};

Workspace& ThreadWorkspace() {
  thread_local Workspace ws;
  return ws;
}

// Sweep buffers kept from one call to the next at most.
constexpr std::size_t kKeepBytes = std::size_t{64} << 20;

// Input of one sweep: the plan and, per vertex of the plain graph, its state and terminal flag.
struct SweepInput {
  const SweepPlan* plan;
  const double* state;
  const std::uint8_t* terminal;
  const std::uint32_t* nonTerminalsAfter;  // possible non-terminals not yet swept after step i
  std::size_t lastTerminalStep;
  std::uint16_t numb;
  std::size_t budgetBytes;  // most bytes the sweep buffers may hold
  SweepMemory* memory = nullptr;  // budget shared with other sweeps, charged as buffers grow
  std::size_t budgetTotal = std::numeric_limits<std::size_t>::max();  // most over all layers
  bool failures = false;  // also sum the failing outcomes' probability (the complement)
  const std::atomic<bool>* stop = nullptr;  // the run's stop flag, read between chunks
  std::size_t firstTerminalStep = 0;  // the first terminal swept: the one whose piece is followed
};

// The sweep itself. Each step makes the next layer in two passes. The first takes the current
// states in batches: the two children of every state of a batch (their keys, and a prefetch of
// their table slots), then, while the next batch is expanded, their table lookups, which settle
// each child state's range of counts and write down the transfer. Once every range is known the
// vectors are laid out, and the second pass adds the transfers up in the order they were made.
template <int Words, int Bits>
struct Sweeper {
  using Key = std::array<std::uint64_t, Words>;
  static constexpr int kPerWord = 64 / Bits;
  static constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << Bits) - 1;
  static constexpr std::size_t kBatch = 16;
  static constexpr std::size_t kAhead = 8;  // transfers whose target is prefetched ahead
  // The stop flag is read at every step and every so many batches within one (some 4096
  // states, well under a millisecond).
  static constexpr std::size_t kBatchesBetweenStopChecks = 256;

  const SweepInput& in;
  LayerPair<Words>& layers;
  Layer<Words>& current = layers.current;
  Layer<Words>& next = layers.next;
  double result = 0;
  double failing = 0;  // with in.failures: probability of the closed pieces that fail
  std::size_t peak = 1;
  std::size_t total = 0;
  std::size_t transferCount = 0;
  std::uint32_t nextLow = 0;  // lowest count that can still reach Numb after this step
  std::size_t charged = 0;    // bytes charged to the shared budget
  bool crowded = false;       // refused because other sweeps held the shared budget
  bool stopped = false;       // given up because the stop flag was raised

  // A child state waiting for its lookup.
  struct Child {
    Key key;
    std::uint64_t hash;
    double weight;
    double doomed;  // weight of the child's outcomes known to fail (with in.failures)
    std::uint32_t sourceAndAdd;
    std::uint16_t low, high;  // counts the child can hold
  };
  struct Batch {
    std::array<Child, 2 * kBatch> children{};
    std::size_t size = 0;
  };
  std::array<Batch, 2> batches{};
  Batch* filling = nullptr;  // the batch Expand writes to

  // The bytes the sweep's states need during this step, with `nextStates` states and
  // `nextEntries` vector entries in the next layer so far: both layers' keys, ranges, offsets
  // and vectors, the next layer's table (at most half full) and the transfers. It depends only
  // on the layout swept, not on the capacity of buffers kept from earlier calls, so neither do
  // refusals. Counted half as much again: the buffers grow in steps and keep their size.
  std::size_t NeedBytes(std::size_t nextStates, std::uint64_t nextEntries) const {
    constexpr std::size_t kPerState =
        sizeof(Key) + 2 * sizeof(std::uint16_t) + sizeof(std::uint64_t) + sizeof(double);
    const std::uint64_t currentEntries = current.offsets.data()[current.count];
    constexpr std::size_t kPerDoomed = sizeof(Key) + sizeof(double) + 4 * sizeof(std::uint32_t);
    const std::size_t need =
        (layers.doomed.size() + layers.doomedNext.size()) * kPerDoomed +
        (current.count + nextStates) * kPerState +
        static_cast<std::size_t>(currentEntries + nextEntries) * sizeof(double) +
        KeyTable<Words>::CapacityFor(nextStates) * sizeof(typename KeyTable<Words>::Slot) +
        2 * current.count * sizeof(Transfer);
    return need + need / 2;  // the buffers' room to grow
  }

  // Whether the sweep's states may need `bytes` in all: within the sweep's own budget and,
  // when sweeps share one, charged to it.
  bool Afford(std::size_t bytes) {
    if (bytes > in.budgetBytes) return false;
    if (in.memory == nullptr || bytes <= charged) return true;
    if (!in.memory->Charge(bytes - charged)) {
      crowded = true;
      return false;
    }
    charged = bytes;
    return true;
  }

  static int Decode(const Key& key, int size, std::uint8_t* codes) {
    int top = kPending;
    for (int s = 0; s < size; ++s) {
      const auto c = static_cast<int>((key[s / kPerWord] >> (Bits * (s % kPerWord))) & kCodeMask);
      codes[s] = static_cast<std::uint8_t>(c);
      top = std::max(top, c);
    }
    return top;
  }

  // The key of a child whose frontier codes (before the step's leaving slots go) are `codes`,
  // blocks renumbered by first appearance; *vanished counts the blocks that leave the frontier
  // entirely (stopping at 2). Returns the next free label: above kFirstBlock when some block
  // stays.
  std::uint32_t ChildKey(const SweepPlan::Step& step, const std::uint8_t* codes, Key* out,
                         int* vanished) const {
    const SweepPlan& plan = *in.plan;
    const std::uint16_t* keep = plan.keepSlots.data() + step.keepBegin;
    // relabel maps a code to its new code, kUnseen for a block no kept slot has shown yet;
    // written without branches, as which slots hold blocks is as good as random.
    constexpr std::uint8_t kUnseen = 0xff;
    std::uint8_t relabel[64];
    std::memset(relabel, kUnseen, sizeof relabel);
    relabel[kUntracked] = kUntracked;
    relabel[kPending] = kPending;
    Key key{};
    std::uint32_t label = kFirstBlock;
    for (std::uint16_t k = 0; k < step.after; ++k) {
      const std::uint8_t c = codes[keep[k]];
      const std::uint32_t seen = relabel[c];
      const std::uint32_t isNew = seen >> 7;  // kUnseen is the only code with its top bit set
      const std::uint32_t pick = 0u - isNew;
      const std::uint32_t r = (seen & ~pick) | (label & pick);
      relabel[c] = static_cast<std::uint8_t>(r);
      label += isNew;
      key[k / kPerWord] |= std::uint64_t{r} << (Bits * (k % kPerWord));
    }
    // Blocks that leave the frontier entirely: leaving labels that no kept slot carries.
    *vanished = 0;
    std::uint8_t vanishedLabel = 0;
    for (std::uint32_t l = step.leaveBegin; l < step.leaveEnd; ++l) {
      const std::uint8_t c = codes[plan.leaveSlots[l]];
      if (relabel[c] != kUnseen || c == vanishedLabel) continue;
      if (++*vanished > 1) break;
      vanishedLabel = c;
    }
    *out = key;
    return label;
  }

  // Sum of a source state's entries for counts from..to (clipped to its range).
  double SumCounts(std::uint32_t source, std::uint32_t from, std::uint32_t to) const {
    const std::uint32_t low = current.lows.data()[source];
    const std::uint64_t offset = current.offsets.data()[source];
    const auto high =
        static_cast<std::uint32_t>(low + (current.offsets.data()[source + 1] - offset) - 1);
    const double* vector = current.vectors.data() + offset;
    double sum = 0;
    for (std::uint32_t c = std::max(low, from); c <= std::min(high, to); ++c) sum += vector[c - low];
    return sum;
  }

  // A doomed child of step i with weight `weight`: kept in the next doomed layer, or, when its
  // piece closes here around the followed terminal, added to the failing probability.
  void EmitDoomed(std::size_t i, const SweepPlan::Step& step, const std::uint8_t* codes,
                  double weight) {
    Key key;
    int vanished = 0;
    const std::uint32_t nextLabel = ChildKey(step, codes, &key, &vanished);
    if (vanished > 1) return;  // two pieces apart: no piece of the followed terminal is so
    if (vanished == 1) {
      // Closed before the followed terminal was swept, or beside other blocks: not its piece.
      if (nextLabel > kFirstBlock || i < in.firstTerminalStep) return;
      failing += weight;
      return;
    }
    layers.doomedNext.Add(key, KeyTable<Words>::Hash(key), weight);
  }

  // Finishes one branch of step i from state `source`: drops the leaving slots, decides
  // closing pieces, and queues the child (weight times the source vector, shifted by `add`
  // inside non-terminals) for the next layer. With in.failures, what the measure leaves out
  // as failing (a piece that closes short, counts that can no longer reach Numb) goes to the
  // failing probability or the doomed states.
  void Emit(std::size_t i, const SweepPlan::Step& step, const std::uint8_t* codes, double weight,
            std::uint32_t add, std::uint32_t source) {
    Key key;
    int vanished = 0;
    const std::uint32_t nextLabel = ChildKey(step, codes, &key, &vanished);
    if (vanished > 1) return;  // two pieces closed apart: the terminals are not joined
    const std::uint32_t numb = in.numb;
    const std::uint32_t low = current.lows.data()[source];
    const std::uint64_t offset = current.offsets.data()[source];
    const auto high =
        static_cast<std::uint32_t>(low + (current.offsets.data()[source + 1] - offset) - 1);
    const double carried = in.failures ? current.Doomed(source) : 0.0;
    if (vanished == 1) {
      // The piece closed: everything not yet swept stays out of it, which holds with weight 1.
      // The event holds when no terminal is left unswept, no other block is left and the count
      // reaches Numb.
      if (nextLabel > kFirstBlock) return;
      if (i < in.lastTerminalStep) {
        if (in.failures && i >= in.firstTerminalStep) {
          failing += weight * (SumCounts(source, 0, high) + carried);  // a terminal left out
        }
        return;
      }
      const double* vector = current.vectors.data() + offset;
      double sum = 0;
      for (std::uint32_t c = std::max(low, numb >= add ? numb - add : 0); c <= high; ++c) {
        sum += vector[c - low];
      }
      result += weight * sum;
      if (in.failures) {
        const double tooFew = numb >= add + 1 ? SumCounts(source, 0, numb - add - 1) : 0.0;
        failing += weight * (tooFew + carried);
      }
      return;
    }
    // Counts that can no longer reach Numb are dropped; a state left with none is not stored.
    // With in.failures their weight joins the child's doomed weight, or a doomed state.
    if (high + add < nextLow) {
      if (in.failures) {
        EmitDoomed(i, step, codes, weight * (SumCounts(source, 0, high) + carried));
      }
      return;
    }
    double dropped = carried;
    if (in.failures && low + add < nextLow) dropped += SumCounts(source, 0, nextLow - add - 1);
    Child& child = filling->children[filling->size++];
    child.key = key;
    child.hash = KeyTable<Words>::Hash(key);
    child.weight = weight;
    child.doomed = weight * dropped;
    child.sourceAndAdd = source | (add ? kAddBit : 0);
    child.low = static_cast<std::uint16_t>(std::max(std::min(low + add, numb), nextLow));
    child.high = static_cast<std::uint16_t>(std::min(high + add, numb));
    __builtin_prefetch(layers.table.slots.data() + (child.hash & layers.table.mask));
  }

  // The step's vertex inside, from the frontier `codes` (labels up to maxLabel) into `work`: it
  // joins the blocks of its inside neighbours under a fresh label, and pending neighbours must
  // be absent. Returns `weight` times their absence; *touched: some neighbour is inside.
  // O(neighbours + frontier).
  double JoinInside(const SweepPlan::Step& step, const std::uint8_t* codes, int maxLabel,
                    double weight, const std::uint16_t* nbSlots, const std::uint32_t* nbVertices,
                    std::uint32_t nbCount, std::uint8_t* work, bool* touched) const {
    std::memcpy(work, codes, step.before);
    const auto fresh = static_cast<std::uint8_t>(maxLabel + 1);
    work[step.before] = fresh;
    std::uint64_t joined = 0;  // labels of the blocks the vertex joins
    for (std::uint32_t j = 0; j < nbCount; ++j) {
      const std::uint8_t c = work[nbSlots[j]];
      if (c == kPending) {
        weight *= 1.0 - in.state[nbVertices[j]];
        work[nbSlots[j]] = kUntracked;
      } else if (c >= kFirstBlock) {
        joined |= std::uint64_t{1} << c;
        *touched = true;
      }
    }
    if (joined != 0) {
      for (std::uint16_t t = 0; t < step.before; ++t) {
        work[t] = ((joined >> work[t]) & 1u) ? fresh : work[t];
      }
    }
    return weight;
  }

  // Both children of every doomed state of step i. The followed terminal is always inside;
  // any other terminal may stay out (pending, weight 1) while no inside vertex touches it.
  void ExpandDoomed(std::size_t i, const SweepPlan::Step& step) {
    const SweepPlan& plan = *in.plan;
    const double q = in.state[step.vertex];
    const bool isTerminal = in.terminal[step.vertex] != 0;
    const bool followed = i == in.firstTerminalStep;
    const std::uint16_t* nbSlots = plan.neighbourSlots.data() + step.neighbourBegin;
    const std::uint32_t* nbVertices = plan.neighbourVertices.data() + step.neighbourBegin;
    const std::uint32_t nbCount = step.neighbourEnd - step.neighbourBegin;
    std::uint8_t codes[64];
    std::uint8_t work[64];
    const DoomedLayer<Words>& doomed = layers.doomed;
    for (std::size_t s = 0; s < doomed.size(); ++s) {
      const int maxLabel = Decode(doomed.keys[s], step.before, codes);
      const double mass = doomed.weights[s];
      bool touched = false;
      const double weight = JoinInside(step, codes, maxLabel, isTerminal ? 1.0 : q, nbSlots,
                                       nbVertices, nbCount, work, &touched);
      if (weight != 0.0) EmitDoomed(i, step, work, weight * mass);
      if (followed) continue;
      const double outside = touched ? 1.0 - (isTerminal ? 1.0 : q) : 1.0;
      codes[step.before] = touched ? kUntracked : kPending;
      if (outside != 0.0) EmitDoomed(i, step, codes, outside * mass);
    }
  }

  // Both children of every state of the current layer's batch [begin, end).
  void Expand(std::size_t i, const SweepPlan::Step& step, std::size_t begin, std::size_t end) {
    const SweepPlan& plan = *in.plan;
    const double q = in.state[step.vertex];
    const bool isTerminal = in.terminal[step.vertex] != 0;
    const std::uint16_t* nbSlots = plan.neighbourSlots.data() + step.neighbourBegin;
    const std::uint32_t* nbVertices = plan.neighbourVertices.data() + step.neighbourBegin;
    const std::uint32_t nbCount = step.neighbourEnd - step.neighbourBegin;
    std::uint8_t codes[64];
    std::uint8_t work[64];
    for (std::size_t s = begin; s < end; ++s) {
      const int maxLabel = Decode(current.keys[s], step.before, codes);
      const auto source = static_cast<std::uint32_t>(s);

      // The vertex inside.
      bool touched = false;  // some neighbour is inside
      const double weight = JoinInside(step, codes, maxLabel, isTerminal ? 1.0 : q, nbSlots,
                                       nbVertices, nbCount, work, &touched);
      if (weight != 0.0) Emit(i, step, work, weight, isTerminal ? 0 : 1, source);

      // The vertex not inside: absent when an inside neighbour is there already, otherwise
      // pending with weight 1.
      if (!isTerminal) {
        const double outside = touched ? 1.0 - q : 1.0;
        codes[step.before] = touched ? kUntracked : kPending;
        if (outside != 0.0) Emit(i, step, codes, outside, 0, source);
      } else if (in.failures && !touched && i != in.firstTerminalStep) {
        // A terminal other than the followed one left out of the piece: every completion
        // fails. It must stay untouched, as a present vertex beside the piece would be in it.
        codes[step.before] = kPending;
        EmitDoomed(i, step, codes, SumCounts(source, 0, in.numb) + current.Doomed(source));
      }
    }
  }

  // Looks up the batch's children in the next layer and writes their transfers down; false
  // when a buffer would have to grow past the memory budget.
  bool Place(Batch& batch) {
    Transfer* transfers = layers.transfers.data();
    for (std::size_t c = 0; c < batch.size; ++c) {
      const Child& child = batch.children[c];
      if (next.GrowthBytes(layers.table) != 0 && !Afford(NeedBytes(next.count + 1, 0))) {
        return false;
      }
      const std::uint32_t at =
          next.Resolve(layers.table, child.key, child.hash, child.low, child.high);
      transfers[transferCount++] = Transfer{child.weight, at, child.sourceAndAdd};
      if (child.doomed != 0.0) {
        if (next.doomed.size() <= at) next.doomed.resize(at + 1, 0.0);
        next.doomed[at] += child.doomed;
      }
    }
    batch.size = 0;
    return true;
  }

  // Adds every transfer into the next layer's vectors, in the order they were made.
  void Accumulate() {
    const std::uint32_t numb = in.numb;
    const Transfer* transfers = layers.transfers.data();
    const std::uint64_t* sourceOffsets = current.offsets.data();
    const std::uint16_t* sourceLows = current.lows.data();
    const std::uint64_t* targetOffsets = next.offsets.data();
    const std::uint16_t* targetLows = next.lows.data();
    const double* sources = current.vectors.data();
    double* targets = next.vectors.data();
    for (std::size_t r = 0; r < transferCount; ++r) {
      if (r + kAhead < transferCount) {
        __builtin_prefetch(targets + targetOffsets[transfers[r + kAhead].target], 1);
      }
      const Transfer& t = transfers[r];
      const std::uint32_t s = t.sourceAndAdd & ~kAddBit;
      const std::uint32_t add = (t.sourceAndAdd & kAddBit) ? 1 : 0;
      const std::uint32_t low = sourceLows[s];
      const std::uint64_t offset = sourceOffsets[s];
      const auto high = static_cast<std::uint32_t>(low + (sourceOffsets[s + 1] - offset) - 1);
      const double* source = sources + offset - low;                 // indexed by count
      double* target = targets + targetOffsets[t.target] - targetLows[t.target];  // by count
      const std::uint32_t from = std::max(low, nextLow >= add ? nextLow - add : 0);
      const std::uint32_t capFrom = numb >= add ? numb - add : 0;  // counts reaching Numb
      const double w = t.weight;
      const std::uint32_t plainEnd = std::min(capFrom, high + 1);
      for (std::uint32_t c = from; c < plainEnd; ++c) target[c + add] += w * source[c];
      if (high >= capFrom) {
        double capped = 0;
        for (std::uint32_t c = std::max(from, capFrom); c <= high; ++c) capped += source[c];
        target[numb] += w * capped;
      }
    }
  }

  // Whether the stop flag is raised; remembered in `stopped`.
  bool Stopped() {
    if (in.stop != nullptr && in.stop->load(std::memory_order_relaxed)) stopped = true;
    return stopped;
  }

  bool Run() {
    const SweepPlan& plan = *in.plan;
    const std::size_t numb = in.numb;
    current.Start(layers.table);
    layers.doomed.Reset(0);
    std::size_t swept = 0;  // possible non-terminals swept so far
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
      const SweepPlan::Step& step = plan.steps[i];
      if (!in.terminal[step.vertex]) ++swept;
      // Counts below this can no longer reach Numb, even with every possible non-terminal to
      // come; counts past Numb are held at Numb, and no count passes those swept.
      const std::size_t reachable = in.nonTerminalsAfter[i];
      const std::size_t high = std::min(numb, swept);
      nextLow = static_cast<std::uint32_t>(
          std::min(high, numb > reachable ? numb - reachable : std::size_t{0}));
      // The budget is checked before the buffers grow: here for the transfers, while the next
      // layer fills for its states, and for the vectors once their lengths are known.
      const std::size_t expected = current.count + 16;
      const std::size_t transfersNeeded = 2 * current.count;
      if (!Afford(NeedBytes(0, 0))) return false;
      layers.transfers.Reserve(transfersNeeded, 0);
      next.Reset(layers.table, expected);
      transferCount = 0;
      if (in.failures) {
        layers.doomedNext.Reset(layers.doomed.size() + 16);
        ExpandDoomed(i, step);
      }
      // Batch k is expanded while batch k - 1 is looked up.
      const std::size_t batchCount = (current.count + kBatch - 1) / kBatch;
      for (std::size_t k = 0; k <= batchCount; ++k) {
        if (k % kBatchesBetweenStopChecks == 0 && Stopped()) {
          for (Batch& b : batches) b.size = 0;
          return false;
        }
        if (k < batchCount) {
          filling = &batches[k % 2];
          Expand(i, step, k * kBatch, std::min(current.count, (k + 1) * kBatch));
        }
        if (k >= 1 && !Place(batches[(k - 1) % 2])) {
          for (Batch& b : batches) b.size = 0;
          return false;
        }
      }
      next.PlaceVectors();
      if (!Afford(NeedBytes(next.count, next.offsets.data()[next.count]))) return false;
      next.LayOut();
      Accumulate();
      peak = std::max(peak, next.count);
      total += next.count;
      if (total > in.budgetTotal) return false;
      std::swap(current, next);
      std::swap(layers.doomed, layers.doomedNext);
    }
    return true;
  }
};

struct SweepOutcome {
  bool ok = false;
  double value = 0;
  double failing = 0;  // with SweepInput::failures: the complement of value
  std::size_t peak = 0;
  std::size_t total = 0;
  bool crowded = false;  // refused only because other sweeps held the shared budget
  bool stopped = false;  // given up because the stop flag was raised
};

// Runs the sweep with key layout `layout` (0, 1 or 2, wide enough for the plan).
SweepOutcome RunSweep(int layout, const SweepInput& in, Workspace& ws) {
  SweepOutcome out;
  auto run = [&](auto& sweeper) {
    // The charge goes back however the sweep ends, a failed allocation included.
    struct GiveBack {
      SweepMemory* memory;
      const std::size_t& charged;
      ~GiveBack() {
        if (memory != nullptr && charged != 0) memory->Release(charged);
      }
    } giveBack{in.memory, sweeper.charged};
    out.ok = sweeper.Run();
    out.value = sweeper.result;
    out.failing = sweeper.failing;
    out.peak = sweeper.peak;
    out.total = sweeper.total;
    out.crowded = !out.ok && sweeper.crowded && !sweeper.stopped;
    out.stopped = !out.ok && sweeper.stopped;
  };
  if (layout == 0) {
    Sweeper<1, 4> s{in, ws.layers1};
    run(s);
  } else if (layout == 1) {
    Sweeper<2, 5> s{in, ws.layers2};
    run(s);
  } else {
    Sweeper<3, 5> s{in, ws.layers3};
    run(s);
  }
  // Buffers past kKeepBytes are given back, so that one huge evaluation does not hold its
  // memory for the rest of a run.
  if (ws.SweepBytes() > kKeepBytes) ws.ReleaseSweepBuffers();
  return out;
}


// Measures orders by sweeping: the states of all layers, with every vertex at 1/2, Numb 0 and
// the last vertex the only terminal (no piece can close early). All measurements of one order
// search share one budget of states (a few hundredths of a second; on the 12 x 12 grid and a
// 100-vertex unit-disk graph a budget five times larger chose the same orders); an order whose
// sweep passes the cap, the budget left or kMaxWidth costs infinity.
struct SweepMeasure {
  double budget = 2e5;

  double operator()(const PlainGraph& g, std::span<const std::uint32_t> order, double cap) {
    const double inf = std::numeric_limits<double>::infinity();
    if (budget <= 0) return inf;
    Workspace& ws = ThreadWorkspace();
    const std::vector<std::uint32_t> sequence(order.begin(), order.end());
    SweepPlan plan;
    plan.Build(g, sequence, ws.position);
    if (plan.width > FrontierEngine::kMaxWidth) return inf;
    const std::vector<double> state(g.size(), 0.5);
    std::vector<std::uint8_t> terminal(g.size(), 0);
    terminal[sequence.back()] = 1;
    const std::vector<std::uint32_t> after(sequence.size(), 0);
    SweepInput in{&plan, state.data(), terminal.data(), after.data(), sequence.size() - 1, 0,
                  std::numeric_limits<std::size_t>::max()};
    in.budgetTotal = static_cast<std::size_t>(std::min(cap, budget));
    const SweepOutcome out = RunSweep(NarrowestLayout(plan.width), in, ws);
    budget -= static_cast<double>(out.total);
    return out.ok ? static_cast<double>(out.total) : inf;
  }
};

}  // namespace

std::string FrontierTooWideMessage(int width) {
  return "too wide for the frontier engine: frontier width " + std::to_string(width);
}

void SweepPlan::Build(const PlainGraph& g, const std::vector<std::uint32_t>& sequence,
                      std::vector<std::uint32_t>& position) {
  steps.clear();
  neighbourSlots.clear();
  neighbourVertices.clear();
  leaveSlots.clear();
  keepSlots.clear();
  width = 0;
  position.assign(g.size(), kNone);
  for (std::uint32_t i = 0; i < sequence.size(); ++i) position[sequence[i]] = i;
  // The step after which each vertex leaves: that of its last neighbour in the sequence.
  std::vector<std::uint32_t> last(sequence.size());
  for (std::uint32_t i = 0; i < sequence.size(); ++i) {
    std::uint32_t l = i;
    for (std::uint32_t u : g.neighbours(sequence[i])) {
      if (position[u] != kNone) l = std::max(l, position[u]);
    }
    last[i] = l;
  }
  std::vector<std::uint32_t> frontier;  // positions in the sequence, in slot order
  std::vector<std::uint16_t> slotOf(sequence.size(), 0);
  for (std::uint32_t i = 0; i < sequence.size(); ++i) {
    Step step;
    step.vertex = sequence[i];
    step.before = static_cast<std::uint16_t>(frontier.size());
    for (std::uint16_t s = 0; s < frontier.size(); ++s) slotOf[frontier[s]] = s;
    step.neighbourBegin = static_cast<std::uint32_t>(neighbourSlots.size());
    for (std::uint32_t u : g.neighbours(sequence[i])) {
      if (position[u] != kNone && position[u] < i) {
        neighbourSlots.push_back(slotOf[position[u]]);
        neighbourVertices.push_back(u);
      }
    }
    step.neighbourEnd = static_cast<std::uint32_t>(neighbourSlots.size());
    frontier.push_back(i);
    step.leaveBegin = static_cast<std::uint32_t>(leaveSlots.size());
    step.keepBegin = static_cast<std::uint32_t>(keepSlots.size());
    std::vector<std::uint32_t> kept;
    kept.reserve(frontier.size());
    for (std::uint16_t s = 0; s < frontier.size(); ++s) {
      if (last[frontier[s]] <= i) {
        leaveSlots.push_back(s);
      } else {
        keepSlots.push_back(s);
        kept.push_back(frontier[s]);
      }
    }
    step.leaveEnd = static_cast<std::uint32_t>(leaveSlots.size());
    frontier.swap(kept);
    step.after = static_cast<std::uint16_t>(frontier.size());
    width = std::max(width, static_cast<int>(frontier.size()));
    steps.push_back(step);
  }
}

FrontierEngine::FrontierEngine() : memory_(std::make_shared<SweepMemory>(kDefaultBudgetBytes)) {}

void FrontierEngine::SetMemoryBudget(std::size_t bytes) {
  memory_ = std::make_shared<SweepMemory>(bytes);
}

std::size_t FrontierEngine::memoryBudget() const { return memory_->limit(); }

std::size_t FrontierEngine::memoryPeak() const { return memory_->peak(); }

bool FrontierEngine::Prepare(const massiv& KAO, const massiv& FO, std::string* err) {
  if (!PlainGraphFromLists(KAO, FO, &graph_, err)) return false;
  SweepMeasure measure;
  order_ = SmallFrontierOrder(graph_, &width_, std::ref(measure));
  // The whole graph's plan serves every evaluation whose piece is the whole graph.
  std::vector<std::uint32_t> position;
  wholePlan_.Build(graph_, order_, position);
  return true;
}

bool FrontierEngine::PrepareInOrder(const massiv& KAO, const massiv& FO,
                                    std::span<const std::uint32_t> order, std::string* err) {
  if (!PlainGraphFromLists(KAO, FO, &graph_, err)) return false;
  std::vector<char> seen(graph_.size(), 0);
  bool permutation = order.size() == graph_.size();
  for (std::size_t i = 0; permutation && i < order.size(); ++i) {
    permutation = order[i] < graph_.size() && !seen[order[i]];
    if (permutation) seen[order[i]] = 1;
  }
  if (!permutation) {
    if (err) *err = "the sweep order is not a permutation of the vertices";
    return false;
  }
  order_.assign(order.begin(), order.end());
  width_ = FrontierWidthOf(graph_, order_);
  std::vector<std::uint32_t> position;
  wholePlan_.Build(graph_, order_, position);
  return true;
}

bool FrontierEngine::Evaluate(const massiv& targets, const massiv2& S, std::uint16_t numb,
                              FrontierResult* out, std::string* err, StopFlag stop,
                              int maxWidth) const {
  *out = FrontierResult{};
  const std::size_t n = graph_.size();
  if (n == 0) {
    if (err) *err = "the frontier engine has no graph: Prepare it first";
    return false;
  }
  if (!CheckLayoutLength(n, targets.size(), err) || !CheckStateVector(n, S, err)) return false;
  Workspace& ws = ThreadWorkspace();
  ws.state.resize(n);
  ws.terminal.resize(n);
  double termFactor = 1.0;
  double termFailing = 0.0;  // 1 - termFactor as positive terms: a terminal fails, or ...
  std::uint32_t first = kNone;
  std::uint32_t terminals = 0;
  for (std::uint32_t v = 0; v < n; ++v) {
    const bool isTerminal = targets[v + 1] == 1;
    ws.terminal[v] = isTerminal ? 1 : 0;
    ws.state[v] = isTerminal ? 1.0 : S[v + 1];
    if (isTerminal) {
      if (S[v + 1] < 1.0) {
        termFailing += termFactor * (1.0 - S[v + 1]);
        termFactor *= S[v + 1];
      }
      if (first == kNone) first = v;
      ++terminals;
    }
  }
  if (first == kNone) return true;

  // The first terminal's piece of possible vertices, marked in ws.mark.
  ws.mark.assign(n, 0);
  ws.piece.assign(1, first);
  ws.mark[first] = 1;
  std::uint32_t reachedTerminals = 1;
  std::uint32_t nonTerminals = 0;
  for (std::size_t head = 0; head < ws.piece.size(); ++head) {
    for (std::uint32_t w : graph_.neighbours(ws.piece[head])) {
      if (ws.mark[w] || !(ws.state[w] > 0.0)) continue;
      ws.mark[w] = 1;
      ws.piece.push_back(w);
      if (ws.terminal[w]) {
        ++reachedTerminals;
      } else {
        ++nonTerminals;
      }
    }
  }
  if (reachedTerminals != terminals || nonTerminals < numb) return true;

  const SweepPlan* plan = &wholePlan_;
  if (ws.piece.size() != n) {
    ws.piece.clear();
    for (std::uint32_t v : order_) {
      if (ws.mark[v]) ws.piece.push_back(v);
    }
    ws.plan.Build(graph_, ws.piece, ws.position);
    plan = &ws.plan;
  }
  out->width = plan->width;
  if (plan->width > std::min(maxWidth, kMaxWidth)) {
    if (err) *err = FrontierTooWideMessage(plan->width);
    return false;
  }

  // Possible non-terminals still to come after each step, and the last terminal's step.
  const std::size_t stepCount = plan->steps.size();
  ws.nonTerminalsAfter.assign(stepCount, 0);
  std::size_t lastTerminalStep = 0;
  std::size_t firstTerminalStep = kNone;
  std::uint32_t toCome = nonTerminals;
  for (std::size_t i = 0; i < stepCount; ++i) {
    const std::uint32_t v = plan->steps[i].vertex;
    if (ws.terminal[v]) {
      lastTerminalStep = i;
      firstTerminalStep = std::min<std::size_t>(firstTerminalStep, i);
    } else {
      --toCome;
    }
    ws.nonTerminalsAfter[i] = toCome;
  }

  const int layout = std::max(keyLayout_, NarrowestLayout(plan->width));
  SweepInput in{plan,  ws.state.data(), ws.terminal.data(), ws.nonTerminalsAfter.data(),
                lastTerminalStep, numb, memory_->limit()};
  in.memory = memory_.get();
  in.firstTerminalStep = firstTerminalStep;
  in.failures = true;
  in.stop = stop;
  // A sweep refused because other sweeps held part of the budget sweeps again alone, so that
  // only its own size decides.
  SweepOutcome sweep;
  {
    std::shared_lock turn(memory_->turns());
    sweep = RunSweep(layout, in, ws);
  }
  if (sweep.crowded && !StopRaised(stop)) {
    std::unique_lock alone(memory_->turns());
    sweep = RunSweep(layout, in, ws);
  }
  const bool ok = sweep.ok;
  const double value = sweep.value;
  out->peakStates = sweep.peak;
  if (!ok) {
    out->stopped = sweep.stopped || StopRaised(stop);
    if (err) *err = out->stopped ? kStoppedReason : FrontierTooWideMessage(plan->width);
    return false;
  }
  // The paths' sum can round past 1 when the event is (nearly) sure; it is a probability.
  out->value = std::min(value, 1.0) * termFactor;
  out->unreliability = std::min(termFailing + termFactor * sweep.failing, 1.0);
  return true;
}

bool FrontierEngine::Evaluate(const PreparedGraph& graph, std::uint16_t numb, FrontierResult* out,
                              std::string* err, StopFlag stop) const {
  if (graph.VertexCount() != graph_.size()) {
    *out = FrontierResult{};
    if (err) *err = "the prepared graph is not the graph of the frontier engine";
    return false;
  }
  thread_local massiv targets;
  thread_local massiv2 states;
  const auto flags = graph.TerminalFlags();
  targets.assign(flags.begin(), flags.end());
  states.assign(graph.States().begin(), graph.States().end());
  return Evaluate(targets, states, numb, out, err, stop);
}

bool FrontierReliability(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                         FrontierResult* out, std::string* err, std::size_t budgetBytes) {
  FrontierEngine engine;
  if (!engine.Prepare(graph.KAO, graph.FO, err)) return false;
  engine.SetMemoryBudget(budgetBytes);
  return engine.Evaluate(graph.Targets, S, numb, out, err);
}

}  // namespace termplace
