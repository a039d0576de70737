#include "reliability/frontier/sweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace termplace {
namespace sweep {
namespace {

// Sweep buffers kept from one call to the next at most.
constexpr std::size_t kKeepBytes = std::size_t{64} << 20;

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
  // refusals. The buffers grow in steps and keep their size, but what they hold past this is
  // room never written: large buffers are mapped pages the system provides only once touched,
  // so the bytes counted here are the bytes held (the width-19 sweep of a 100-vertex unit-disk
  // graph counted 938 MB at its widest step and peaked at 947 MB resident).
  std::size_t NeedBytes(std::size_t nextStates, std::uint64_t nextEntries) const {
    // Key, range, offset and the doomed weight of every state.
    constexpr std::size_t kPerState =
        sizeof(Key) + 2 * sizeof(std::uint16_t) + sizeof(std::uint64_t) + sizeof(double);
    const std::uint64_t currentEntries = current.offsets.data()[current.count];
    return (current.count + nextStates) * kPerState +
           static_cast<std::size_t>(currentEntries + nextEntries) * sizeof(double) +
           // the table is laid out for at least the current layer's count (Layer::Reset)
           KeyTable<Words>::CapacityFor(std::max(nextStates, current.count + 16)) *
               sizeof(typename KeyTable<Words>::Slot) +
           2 * current.count * sizeof(Transfer);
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
    // The kept codes packed as they are, and which codes occur among them.
    Key raw{};
    std::uint64_t present = 0;
    for (std::uint16_t k = 0; k < step.after; ++k) {
      const std::uint64_t c = codes[keep[k]];
      raw[k / kPerWord] |= c << (Bits * (k % kPerWord));
      present |= std::uint64_t{1} << c;
    }
    if ((present >> (std::uint64_t{1} << Bits)) != 0) {
      return ChildKeyByTable(step, codes, out, vanished);  // a code too wide for its field
    }
    // Blocks that leave the frontier entirely: leaving labels that no kept slot carries.
    *vanished = 0;
    std::uint32_t vanishedLabel = 0;
    for (std::uint32_t l = step.leaveBegin; l < step.leaveEnd; ++l) {
      const std::uint32_t c = codes[plan.leaveSlots[l]];
      if (c < kFirstBlock || ((present >> c) & 1u) || c == vanishedLabel) continue;
      if (++*vanished > 1) break;
      vanishedLabel = c;
    }
    // Blocks renumbered by first appearance, all fields of one label at once: for each label,
    // the fields equal to it (a zero test on every field of the word after an exclusive or),
    // its first field, then the labels in the order of their first fields.
    std::uint64_t blocks = present & ~((std::uint64_t{1} << kFirstBlock) - 1);
    Key key{};
    for (int w = 0; w < Words; ++w) key[w] = FieldsEqual(raw[w], kPending);
    std::uint64_t firsts = 0;
    std::uint8_t labelAt[64];
    Key fieldsOf[64];
    while (blocks != 0) {
      const auto c = static_cast<std::uint32_t>(__builtin_ctzll(blocks));
      blocks &= blocks - 1;
      int first = -1;
      for (int w = Words - 1; w >= 0; --w) {
        const std::uint64_t eq = FieldsEqual(raw[w], c);
        fieldsOf[c][w] = eq;
        if (eq != 0) first = w * kPerWord + __builtin_ctzll(eq) / Bits;
      }
      firsts |= std::uint64_t{1} << first;
      labelAt[first] = static_cast<std::uint8_t>(c);
    }
    std::uint32_t label = kFirstBlock;
    while (firsts != 0) {
      const int first = __builtin_ctzll(firsts);
      firsts &= firsts - 1;
      const Key& fields = fieldsOf[labelAt[first]];
      for (int w = 0; w < Words; ++w) key[w] |= fields[w] * label;
      ++label;
    }
    *out = key;
    return label;
  }

  // The lowest bit of every field of `word` that holds `code`, the other bits 0.
  static std::uint64_t FieldsEqual(std::uint64_t word, std::uint64_t code) {
    constexpr std::uint64_t kOnes = FieldOnes();
    constexpr std::uint64_t kLow = kOnes * ((std::uint64_t{1} << (Bits - 1)) - 1);
    constexpr std::uint64_t kHigh = kOnes << (Bits - 1);
    const std::uint64_t x = word ^ (code * kOnes);
    const std::uint64_t nonZero = (((x & kLow) + kLow) | x) & kHigh;
    return (kHigh & ~nonZero) >> (Bits - 1);
  }
  static constexpr std::uint64_t FieldOnes() {
    std::uint64_t ones = 0;
    for (int k = 0; k < kPerWord; ++k) ones |= std::uint64_t{1} << (Bits * k);
    return ones;
  }

  std::uint32_t ChildKeyByTable(const SweepPlan::Step& step, const std::uint8_t* codes, Key* out,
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
    for (std::uint32_t c = std::max(low, from); c <= std::min(high, to); ++c)
      sum += vector[c - low];
    return sum;
  }

  // A child of step i whose every outcome fails, with weight `weight`: a state of the next
  // layer with no counts, only doomed weight, or, when its piece closes here around the
  // followed terminal, added to the failing probability.
  void EmitDoomed(std::size_t i, const SweepPlan::Step& step, const std::uint8_t* codes,
                  double weight) {
    if (weight == 0.0) return;
    Key key;
    int vanished = 0;
    const std::uint32_t nextLabel = ChildKey(step, codes, &key, &vanished);
    EmitDoomedKey(i, key, vanished, nextLabel, weight);
  }
  // The same for the child's key, its vanished blocks and next free label, found already.
  void EmitDoomedKey(std::size_t i, const Key& key, int vanished, std::uint32_t nextLabel,
                     double weight) {
    if (weight == 0.0) return;
    if (vanished > 1) return;  // two pieces apart: no piece of the followed terminal is so
    if (vanished == 1) {
      // Closed before the followed terminal was swept, or beside other blocks: not its piece.
      if (nextLabel > kFirstBlock || i < in.firstTerminalStep) return;
      failing += weight;
      return;
    }
    Queue(key, 0.0, weight, 0, kNoCounts, 0);
  }

  // Queues a child for the lookup of its state: weight times the source vector (none when
  // low is kNoCounts) over counts low .. high, and its doomed weight.
  void Queue(const Key& key, double weight, double doomed, std::uint32_t sourceAndAdd,
             std::uint16_t low, std::uint16_t high) {
    Child& child = filling->children[filling->size++];
    child.key = key;
    child.hash = KeyTable<Words>::Hash(key);
    child.weight = weight;
    child.doomed = doomed;
    child.sourceAndAdd = sourceAndAdd;
    child.low = low;
    child.high = high;
    __builtin_prefetch(layers.table.slots.data() + (child.hash & layers.table.mask));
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
    EmitKey(i, key, vanished, nextLabel, weight, add, source);
  }
  // The same for the child's key, its vanished blocks and next free label, found already.
  void EmitKey(std::size_t i, const Key& key, int vanished, std::uint32_t nextLabel, double weight,
               std::uint32_t add, std::uint32_t source) {
    if (vanished > 1) return;  // two pieces closed apart: the terminals are not joined
    const std::uint32_t numb = in.numb;
    const std::uint32_t low = current.lows.data()[source];
    const std::uint64_t offset = current.offsets.data()[source];
    const auto high =
        static_cast<std::uint32_t>(low + (current.offsets.data()[source + 1] - offset) - 1);
    const double carried = in.failures ? current.Doomed(source) : 0.0;
    const bool counted = current.offsets.data()[source + 1] != offset;  // some count is held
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
    if (!counted || high + add < nextLow) {
      if (in.failures) {
        const double doomed = weight * (SumCounts(source, 0, high) + carried);
        if (doomed != 0.0) Queue(key, 0.0, doomed, 0, kNoCounts, 0);
      }
      return;
    }
    double dropped = carried;
    if (in.failures && low + add < nextLow) dropped += SumCounts(source, 0, nextLow - add - 1);
    Queue(key, weight, weight * dropped, source | (add ? kAddBit : 0),
          static_cast<std::uint16_t>(std::max(std::min(low + add, numb), nextLow)),
          static_cast<std::uint16_t>(std::min(high + add, numb)));
  }

  // Keys are expanded without unpacking them: the slots a step keeps are moved into place a
  // run of adjacent slots at a time, and each block's fields are found by one FieldsEqual a
  // word. The runs of every step, each within one word of the step's codes and one of the next
  // frontier's.
  // The codes of a step's slots, the vertex swept last: one word more than a key, but for
  // one-word keys, whose 4-bit fields hold the 15 slots of a step 14 wide.
  static constexpr int kRawWords = Words == 1 ? 1 : Words + 1;
  using Raw = std::array<std::uint64_t, kRawWords>;

  struct KeptRun {
    std::uint64_t mask;  // the run's bits, at bit 0
    std::uint8_t from;   // first bit of the run in its word of the step's codes
    std::uint8_t to;     // and in its word of the next frontier's
    std::uint8_t fromWord, toWord;
  };
  std::vector<KeptRun> keptRuns{};
  std::vector<std::uint32_t> keptRunBegin{};  // runs of step i: [keptRunBegin[i], [i + 1])
  std::vector<Raw> leaving{};          // per step, the lowest bit of each leaving slot's field
  std::vector<Raw> neighbourFields{};  // and of each slot of an earlier neighbour
  // Per step, from absentBegin[i] on, 1 - the state of each slot's vertex where it neighbours
  // the vertex swept (the factor of its absence), by slot.
  std::vector<double> absentAt{};
  std::vector<std::size_t> absentBegin{};

  void PlanKeptRuns() {
    const SweepPlan& plan = *in.plan;
    keptRuns.clear();
    keptRunBegin.assign(1, 0);
    leaving.assign(plan.steps.size(), Raw{});
    neighbourFields.assign(plan.steps.size(), Raw{});
    absentAt.clear();
    absentBegin.clear();
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
      const SweepPlan::Step& step = plan.steps[i];
      absentBegin.push_back(absentAt.size());
      absentAt.resize(absentAt.size() + step.before, 0.0);
      for (std::uint32_t j = step.neighbourBegin; j < step.neighbourEnd; ++j) {
        const std::uint16_t slot = plan.neighbourSlots[j];
        neighbourFields[i][slot / kPerWord] |= std::uint64_t{1} << (Bits * (slot % kPerWord));
        absentAt[absentBegin[i] + slot] = 1.0 - in.state[plan.neighbourVertices[j]];
      }
      for (std::uint32_t l = step.leaveBegin; l < step.leaveEnd; ++l) {
        const std::uint16_t slot = plan.leaveSlots[l];
        leaving[i][slot / kPerWord] |= std::uint64_t{1} << (Bits * (slot % kPerWord));
      }
      const std::uint16_t* keep = plan.keepSlots.data() + step.keepBegin;
      for (int k = 0; k < step.after;) {
        // Adjacent slots that stay within one word on both sides.
        int end = k + 1;
        while (end < step.after && keep[end] == keep[end - 1] + 1 && keep[end] % kPerWord != 0 &&
               end % kPerWord != 0) {
          ++end;
        }
        const int length = Bits * (end - k);
        keptRuns.push_back(
            KeptRun{length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1,
                    static_cast<std::uint8_t>(Bits * (keep[k] % kPerWord)),
                    static_cast<std::uint8_t>(Bits * (k % kPerWord)),
                    static_cast<std::uint8_t>(keep[k] / kPerWord),
                    static_cast<std::uint8_t>(k / kPerWord)});
        k = end;
      }
      keptRunBegin.push_back(static_cast<std::uint32_t>(keptRuns.size()));
    }
  }

  // The kept slots of `raw` after step i, in their places in the next frontier.
  Key Kept(std::size_t i, const Raw& raw) const {
    Key kept{};
    for (std::uint32_t r = keptRunBegin[i]; r < keptRunBegin[i + 1]; ++r) {
      const KeptRun& run = keptRuns[r];
      kept[run.toWord] |= ((raw[run.fromWord] >> run.from) & run.mask) << run.to;
    }
    return kept;
  }

  // Whether the kept slots of a child whose blocks are numbered by first appearance, with
  // `firsts` the lowest bit of each block's first field, are so numbered too: when no block's
  // first field leaves, every block stays and their first fields keep their order.
  bool KeepsNumbering(std::size_t i, const Raw& firsts) const {
    std::uint64_t met = 0;
    for (int w = 0; w < kRawWords; ++w) met |= firsts[w] & leaving[i][w];
    return met == 0;
  }

  // The key of the child whose codes before the step's leaving slots go are `raw`, holding the
  // blocks of the bit set `labels`: as ChildKey.
  std::uint32_t PackedChildKey(std::size_t i, const Raw& raw, std::uint64_t labels, Key* out,
                               int* vanished) const {
    const Key kept = Kept(i, raw);
    Key key;
    for (int w = 0; w < Words; ++w) key[w] = FieldsEqual(kept[w], kPending);
    std::uint8_t labelAt[64];
    Key fieldsOf[64];
    std::uint64_t firsts = 0;
    int gone = 0;
    while (labels != 0) {
      const auto c = static_cast<std::uint32_t>(__builtin_ctzll(labels));
      labels &= labels - 1;
      int first = -1;
      for (int w = Words - 1; w >= 0; --w) {
        const std::uint64_t eq = FieldsEqual(kept[w], c);
        fieldsOf[c][w] = eq;
        if (eq != 0) first = w * kPerWord + __builtin_ctzll(eq) / Bits;
      }
      if (first < 0) {
        ++gone;
        continue;
      }
      firsts |= std::uint64_t{1} << first;
      labelAt[first] = static_cast<std::uint8_t>(c);
    }
    std::uint64_t label = kFirstBlock;
    while (firsts != 0) {
      const int first = __builtin_ctzll(firsts);
      firsts &= firsts - 1;
      const Key& fields = fieldsOf[labelAt[first]];
      for (int w = 0; w < Words; ++w) key[w] |= fields[w] * label;
      ++label;
    }
    *out = key;
    *vanished = gone;
    return static_cast<std::uint32_t>(label);
  }

  // Both children of state s on its packed key; false (nothing emitted) when the vertex would
  // need a label past what a field holds, left to the general path.
  bool ExpandPacked(std::size_t i, const SweepPlan::Step& step, std::size_t s, double q,
                    bool isTerminal) {
    const Key& stored = current.keys.data()[s];
    Raw word{};
    for (int w = 0; w < Words; ++w) word[w] = stored[w];
    // Labels are numbered from kFirstBlock without gaps.
    Raw fieldsOf[64];
    std::uint32_t top = kPending;  // highest label
    Raw firsts{};                  // the lowest bit of each block's first field
    while (top + 1 <= kCodeMask) {
      std::uint64_t any = 0;
      Raw& fields = fieldsOf[top + 1];
      for (int w = 0; w < Words; ++w) {
        fields[w] = FieldsEqual(word[w], top + 1);
        if (any == 0) firsts[w] |= fields[w] & (0 - fields[w]);
        any |= fields[w];
      }
      if (any == 0) break;
      ++top;
    }
    const std::uint64_t labels =
        ((std::uint64_t{1} << (top + 1)) - 1) & ~((std::uint64_t{1} << kFirstBlock) - 1);
    const int newWord = Words == 1 ? 0 : step.before / kPerWord;
    const int newShift = Bits * (step.before % kPerWord);

    // The vertex inside: pending neighbours must be absent (their fields become untracked), and
    // the blocks it touches join under the lowest of their labels.
    // Both found on the fields of the step's earlier neighbours, slot by slot in order.
    const Raw& nbFields = neighbourFields[i];
    Raw inside = word;
    double weight = isTerminal ? 1.0 : q;
    const double* absent = absentAt.data() + absentBegin[i];
    for (int w = 0; w < Words; ++w) {
      std::uint64_t pending = FieldsEqual(word[w], kPending) & nbFields[w];
      inside[w] &= ~(pending * kCodeMask);
      while (pending != 0) {
        weight *= absent[w * kPerWord + __builtin_ctzll(pending) / Bits];
        pending &= pending - 1;
      }
    }
    std::uint64_t joined = 0;
    for (std::uint32_t c = kFirstBlock; c <= top; ++c) {
      std::uint64_t meets = 0;
      for (int w = 0; w < Words; ++w) meets |= fieldsOf[c][w] & nbFields[w];
      joined |= static_cast<std::uint64_t>(meets != 0) << c;
    }
    std::uint64_t insideLabels = labels;
    std::uint64_t own;  // the vertex's label
    if (joined != 0) {
      own = static_cast<std::uint64_t>(__builtin_ctzll(joined));
      std::uint64_t others = joined & (joined - 1);
      insideLabels &= ~others;
      while (others != 0) {
        const auto c = static_cast<std::uint64_t>(__builtin_ctzll(others));
        others &= others - 1;
        for (int w = 0; w < Words; ++w) inside[w] -= fieldsOf[c][w] * (c - own);
      }
    } else {
      own = top + 1;
      if (own > kCodeMask) return false;
      insideLabels |= std::uint64_t{1} << own;
    }
    const auto source = static_cast<std::uint32_t>(s);
    const bool touched = joined != 0;
    Key key;
    int vanished = 0;
    // Children whose numbering the step keeps (no block joined to another, no block's first
    // field leaving) take their kept slots as they are.
    const bool keeps = KeepsNumbering(i, firsts);
    if (weight != 0.0) {
      inside[newWord] |= own << newShift;
      Raw insideFirsts = firsts;
      if (joined == 0) insideFirsts[newWord] |= std::uint64_t{1} << newShift;
      if ((joined & (joined - 1)) == 0 && (joined != 0 ? keeps : KeepsNumbering(i, insideFirsts))) {
        EmitKey(i, Kept(i, inside), 0, joined != 0 ? top + 1 : top + 2, weight, isTerminal ? 0 : 1,
                source);
      } else {
        const std::uint32_t nextFree = PackedChildKey(i, inside, insideLabels, &key, &vanished);
        EmitKey(i, key, vanished, nextFree, weight, isTerminal ? 0 : 1, source);
      }
    }
    if (!isTerminal) {
      const double outside = touched ? 1.0 - q : 1.0;
      const std::uint64_t code = touched ? kUntracked : kPending;
      if (outside != 0.0) {
        Raw child = word;
        child[newWord] |= code << newShift;
        if (keeps) {
          EmitKey(i, Kept(i, child), 0, top + 1, outside, 0, source);
        } else {
          const std::uint32_t nextFree = PackedChildKey(i, child, labels, &key, &vanished);
          EmitKey(i, key, vanished, nextFree, outside, 0, source);
        }
      }
    } else if (in.failures && !touched && i != in.firstTerminalStep) {
      Raw child = word;
      child[newWord] |= std::uint64_t{kPending} << newShift;
      const std::uint32_t nextFree = PackedChildKey(i, child, labels, &key, &vanished);
      EmitDoomedKey(i, key, vanished, nextFree,
                    SumCounts(source, 0, in.numb) + current.Doomed(source));
    }
    return true;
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
      if (ExpandPacked(i, step, s, q, isTerminal)) continue;
      const int maxLabel = Decode(current.keys.data()[s], step.before, codes);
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
      if (child.low != kNoCounts) {
        transfers[transferCount++] = Transfer{child.weight, at, child.sourceAndAdd};
      }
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
      const double* source = sources + offset - low;  // indexed by count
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

  // The states foreseen for the steps after step i, whose layer holds `states`: each a fifth
  // of `states` times 2 to the power of its frontier's growth past step i's, while a quarter
  // or more of the sweep's 2^frontier summed over its steps is still to come; none after that,
  // when the count itself decides. On the layers of 100-vertex unit-disk graphs of width 19 to
  // 21, sensors100 and grids of 10 to 13 (20 sweeps), for caps from 1 to 50 million states and
  // for each sweep's own count as its cap, no sweep that kept within its cap was foreseen past
  // it, and those that did not were given up after a median of 0.31 of the cap (0.54 with a
  // fifth replaced by 0.15; with 2.5 in place of 2, 8 of 68 that kept within their caps were
  // foreseen past them, and foreseen to the end, every sweep capped at its own count).
  static constexpr double kForeseenShare = 0.2;
  static constexpr double kForeseenWhileLeft = 0.25;
  std::vector<double> laterFrontiers{};  // laterFrontiers[i]: sum over steps j > i of 2^f_j
  double foreseenUntil = 0;              // foreseen while laterFrontiers[i] is at least this

  void PlanForesight() {
    const SweepPlan& plan = *in.plan;
    laterFrontiers.assign(plan.steps.size(), 0.0);
    double sum = 0;
    for (std::size_t i = plan.steps.size(); i-- > 0;) {
      laterFrontiers[i] = sum;
      sum += std::ldexp(1.0, plan.steps[i].after);
    }
    foreseenUntil = kForeseenWhileLeft * sum;
  }
  double Foreseen(std::size_t i, std::size_t states) const {
    if (laterFrontiers[i] < foreseenUntil) return 0.0;
    return kForeseenShare * static_cast<double>(states) *
           std::ldexp(laterFrontiers[i], -static_cast<int>(in.plan->steps[i].after));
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
    PlanKeptRuns();
    if (in.foresee) PlanForesight();
    if (in.layerSizes != nullptr) in.layerSizes->clear();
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
      if (in.layerSizes != nullptr) in.layerSizes->push_back(next.count);
      if (total > in.budgetTotal) return false;
      if (in.foresee && static_cast<double>(total) + Foreseen(i, next.count) >
                            static_cast<double>(in.budgetTotal)) {
        return false;
      }
      std::swap(current, next);
    }
    return true;
  }
};

}  // namespace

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

}  // namespace sweep
}  // namespace termplace
