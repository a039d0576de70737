#include "reliability/frontier_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

namespace termplace {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Slot codes of a sweep state. Block labels start at kFirstBlock; in a stored key they are
// numbered by first appearance, so equal states have equal keys.
constexpr std::uint8_t kUntracked = 0;  // not inside, no further condition
constexpr std::uint8_t kPending = 1;    // not inside, and no inside neighbour so far
constexpr std::uint8_t kFirstBlock = 2;

// Keys pack 5 bits per slot, 12 slots per 64-bit word, so that no slot spans two words.
constexpr int kSlotBits = 5;
constexpr int kSlotsPerWord = 12;

// One layer of sweep states: keys and probability vectors in insertion order, found through an
// open-addressing table that holds each key beside its position (one cache line per lookup).
// Reused from layer to layer and from call to call.
template <int Words>
struct Layer {
  using Key = std::array<std::uint64_t, Words>;
  struct Slot {
    Key key;
    std::uint32_t at;  // position in keys and vectors, kNone when empty
  };
  std::vector<Key> keys;
  std::vector<double> vectors;  // count * length
  std::vector<Slot> table;
  std::size_t count = 0;
  std::size_t length = 1;

  void Reset(std::size_t vectorLength, std::size_t expected) {
    length = vectorLength;
    count = 0;
    // keys and vectors keep their size from layer to layer; entries past count are stale and
    // are overwritten as states are added.
    if (keys.size() < expected + 16) {
      keys.resize(expected + 16);
      vectors.resize(keys.size() * length);
    } else if (vectors.size() < keys.size() * length) {
      vectors.resize(keys.size() * length);
    }
    std::size_t capacity = 64;
    while (capacity < 2 * expected) capacity *= 2;
    table.assign(capacity, Slot{Key{}, kNone});
  }

  // Every key bit reaches the low bits that pick the slot (a splitmix64 finalizer per word).
  static std::uint64_t Hash(const Key& key) {
    std::uint64_t h = 0;
    for (int i = 0; i < Words; ++i) {
      std::uint64_t x = key[i] + h + 0x9e3779b97f4a7c15ull;
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
      h = x ^ (x >> 31);
    }
    return h;
  }

  void Grow() {
    std::vector<Slot> bigger(table.size() * 2, Slot{Key{}, kNone});
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& slot : table) {
      if (slot.at == kNone) continue;
      std::size_t h = Hash(slot.key) & mask;
      while (bigger[h].at != kNone) h = (h + 1) & mask;
      bigger[h] = slot;
    }
    table.swap(bigger);
  }

  // The vector of `key`, a new zero vector when the key is new.
  double* Find(const Key& key) {
    if (2 * (count + 1) > table.size()) Grow();
    const std::size_t mask = table.size() - 1;
    std::size_t h = Hash(key) & mask;
    while (table[h].at != kNone) {
      bool same = true;
      for (int w = 0; w < Words; ++w) same = same && table[h].key[w] == key[w];
      if (same) return vectors.data() + table[h].at * length;
      h = (h + 1) & mask;
    }
    table[h] = Slot{key, static_cast<std::uint32_t>(count)};
    if (keys.size() <= count) {
      // Grow both by half again; the vectors' new room is zeroed as it is handed out.
      keys.resize(count + count / 2 + 16);
      vectors.resize(keys.size() * length);
    }
    keys[count] = key;
    double* vector = vectors.data() + count * length;
    std::fill(vector, vector + length, 0.0);
    ++count;
    return vector;
  }

  std::size_t Bytes() const {
    return keys.capacity() * sizeof(Key) + vectors.capacity() * sizeof(double) +
           table.capacity() * sizeof(Slot);
  }

  void Release() {
    keys = {};
    vectors = {};
    table = {};
    count = 0;
  }
};

// Two layers, the current one and the next.
template <int Words>
struct LayerPair {
  Layer<Words> current, next;
  std::size_t Bytes() const { return current.Bytes() + next.Bytes(); }
  void Release() {
    current.Release();
    next.Release();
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
  std::size_t budgetBytes;  // most bytes the two layers may hold
  std::size_t budgetTotal = std::numeric_limits<std::size_t>::max();  // most over all layers
};

template <int Words>
struct Sweeper {
  const SweepInput& in;
  Layer<Words>& current;
  Layer<Words>& next;
  double result = 0;
  std::size_t peak = 1;
  std::size_t total = 0;
  std::size_t layerBudget = 0;  // most states the next layer may take

  // Most bytes one state of a layer may take: its key and vector with the buffers' growth room,
  // and up to six table slots (a table half full doubles, and while it does both copies live).
  static std::size_t WorstBytesPerState(std::size_t length) {
    return 3 * (sizeof(Key) + sizeof(double) * length) / 2 +
           6 * sizeof(typename Layer<Words>::Slot);
  }

  using Key = std::array<std::uint64_t, Words>;

  static void Decode(const std::uint64_t* key, int size, std::uint8_t* codes, int* maxLabel) {
    int top = kPending;
    for (int s = 0; s < size; ++s) {
      const int c = static_cast<int>((key[s / kSlotsPerWord] >> (kSlotBits * (s % kSlotsPerWord))) & 31u);
      codes[s] = static_cast<std::uint8_t>(c);
      top = std::max(top, c);
    }
    *maxLabel = top;
  }

  // Finishes one branch of step i: drops the leaving slots, decides closing pieces, and adds
  // `weight` times the source vector (shifted by `add` inside non-terminals) to the next state.
  // False when the state budget is exhausted.
  bool Finish(std::size_t i, const SweepPlan::Step& step, const std::uint8_t* codes,
              double weight, std::size_t add, const double* source) {
    const SweepPlan& plan = *in.plan;
    const std::uint16_t* keep = plan.keepSlots.data() + step.keepBegin;
    // The next state's key, blocks renumbered by first appearance.
    Key key{};
    std::uint8_t relabel[64];
    std::memset(relabel, 0, sizeof relabel);
    std::uint8_t nextLabel = kFirstBlock;
    for (std::uint16_t k = 0; k < step.after; ++k) {
      std::uint8_t c = codes[keep[k]];
      if (c >= kFirstBlock) {
        if (relabel[c] == 0) relabel[c] = nextLabel++;
        c = relabel[c];
      }
      key[k / kSlotsPerWord] |= std::uint64_t{c} << (kSlotBits * (k % kSlotsPerWord));
    }
    const bool insideLeft = nextLabel > kFirstBlock;
    // Blocks that leave the frontier entirely: leaving labels that no kept slot carries.
    int vanished = 0;
    std::uint8_t vanishedLabel = 0;
    for (std::uint32_t l = step.leaveBegin; l < step.leaveEnd; ++l) {
      const std::uint8_t c = codes[plan.leaveSlots[l]];
      if (c < kFirstBlock || relabel[c] != 0 || c == vanishedLabel) continue;
      if (++vanished > 1) return true;  // two pieces closed apart: the terminals are not joined
      vanishedLabel = c;
    }
    const std::size_t numb = in.numb;
    if (vanished == 1) {
      // The piece closed: everything not yet swept stays out of it, which holds with weight 1.
      // The event holds when no terminal is left unswept and the count reaches Numb.
      if (insideLeft || i < in.lastTerminalStep) return true;
      double sum = 0;
      for (std::size_t k = numb >= add ? numb - add : 0; k <= numb; ++k) sum += source[k];
      result += weight * sum;
      return true;
    }

    // Counts that can no longer reach Numb even with every possible non-terminal still to come
    // are dropped; a state left with nothing is not stored.
    const std::size_t reachable = in.nonTerminalsAfter[i];
    const std::size_t lowest = numb > reachable + add ? numb - reachable - add : 0;
    bool any = false;
    for (std::size_t k = lowest; k <= numb && !any; ++k) any = source[k] != 0.0;
    if (!any) return true;
    if (next.count >= layerBudget) return false;
    double* target = next.Find(key);
    const std::size_t shifted = numb >= add ? numb - add : 0;  // first k that lands on Numb
    for (std::size_t k = lowest; k < shifted; ++k) target[k + add] += weight * source[k];
    double capped = 0;
    for (std::size_t k = std::max(lowest, shifted); k <= numb; ++k) capped += source[k];
    target[numb] += weight * capped;
    return true;
  }

  bool Run() {
    const SweepPlan& plan = *in.plan;
    const std::size_t length = std::size_t{in.numb} + 1;
    current.Reset(length, 1);
    current.Find(Key{})[0] = 1.0;
    std::uint8_t codes[64];
    std::uint8_t work[64];
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
      const SweepPlan::Step& step = plan.steps[i];
      next.Reset(length, current.count);
      const std::size_t held = current.Bytes();
      layerBudget = in.budgetBytes == std::numeric_limits<std::size_t>::max()
                        ? in.budgetBytes
                        : (in.budgetBytes > held ? in.budgetBytes - held : 0) /
                              WorstBytesPerState(length);
      const double q = in.state[step.vertex];
      const bool isTerminal = in.terminal[step.vertex] != 0;
      const std::uint16_t* nbSlots = plan.neighbourSlots.data() + step.neighbourBegin;
      const std::uint32_t* nbVertices = plan.neighbourVertices.data() + step.neighbourBegin;
      const std::uint32_t nbCount = step.neighbourEnd - step.neighbourBegin;
      for (std::size_t s = 0; s < current.count; ++s) {
        const double* source = current.vectors.data() + s * length;
        int maxLabel = 0;
        Decode(current.keys[s].data(), step.before, codes, &maxLabel);

        // The vertex inside: it joins the blocks of its inside neighbours, and pending
        // neighbours must be absent.
        {
          std::memcpy(work, codes, step.before);
          const std::uint8_t fresh = static_cast<std::uint8_t>(maxLabel + 1);
          work[step.before] = fresh;
          double weight = isTerminal ? 1.0 : q;
          std::uint64_t joined = 0;  // labels of the blocks the vertex joins
          for (std::uint32_t j = 0; j < nbCount; ++j) {
            const std::uint8_t c = work[nbSlots[j]];
            if (c == kPending) {
              weight *= 1.0 - in.state[nbVertices[j]];
              work[nbSlots[j]] = kUntracked;
            } else if (c >= kFirstBlock) {
              joined |= std::uint64_t{1} << c;
            }
          }
          if (joined != 0) {
            for (std::uint16_t t = 0; t < step.before; ++t) {
              if ((joined >> work[t]) & 1u) work[t] = fresh;
            }
          }
          if (weight != 0.0 &&
              !Finish(i, step, work, weight, isTerminal ? 0 : 1, source)) {
            return false;
          }
        }
        // The vertex not inside: absent when an inside neighbour is there already, otherwise
        // pending with weight 1.
        if (!isTerminal) {
          bool touched = false;
          for (std::uint32_t j = 0; j < nbCount && !touched; ++j) {
            touched = codes[nbSlots[j]] >= kFirstBlock;
          }
          const double weight = touched ? 1.0 - q : 1.0;
          codes[step.before] = touched ? kUntracked : kPending;
          if (weight != 0.0 && !Finish(i, step, codes, weight, 0, source)) return false;
        }
      }
      peak = std::max(peak, next.count);
      total += next.count;
      if (total > in.budgetTotal) return false;
      std::swap(current, next);
    }
    return true;
  }
};

struct SweepOutcome {
  bool ok = false;
  double value = 0;
  std::size_t peak = 0;
  std::size_t total = 0;
};

SweepOutcome RunSweep(int words, const SweepInput& in, Workspace& ws) {
  SweepOutcome out;
  auto run = [&](auto& sweeper) {
    out.ok = sweeper.Run();
    out.value = sweeper.result;
    out.peak = sweeper.peak;
    out.total = sweeper.total;
  };
  if (words == 1) {
    Sweeper<1> s{in, ws.layers1.current, ws.layers1.next};
    run(s);
  } else if (words == 2) {
    Sweeper<2> s{in, ws.layers2.current, ws.layers2.next};
    run(s);
  } else {
    Sweeper<3> s{in, ws.layers3.current, ws.layers3.next};
    run(s);
  }
  // Buffers past kKeepBytes are given back, so that one huge evaluation does not hold its
  // memory for the rest of a run.
  if (ws.layers1.Bytes() + ws.layers2.Bytes() + ws.layers3.Bytes() > kKeepBytes) {
    ws.layers1.Release();
    ws.layers2.Release();
    ws.layers3.Release();
  }
  return out;
}

int KeyWords(int width) { return std::max(1, (width + kSlotsPerWord - 1) / kSlotsPerWord); }

// Measures orders by sweeping: the states of all layers, with every vertex at 1/2, Numb 0 and
// the last vertex the only terminal (no piece can close early). All measurements of one order
// search share one budget of states (a few tenths of a second); an order whose sweep passes the
// cap, the budget left or kMaxWidth costs infinity.
struct SweepMeasure {
  double budget = 5e5;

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
    const SweepOutcome out = RunSweep(KeyWords(plan.width), in, ws);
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

bool FrontierEngine::Prepare(const massiv& KAO, const massiv& FO, std::string* err) {
  if (!PlainGraphFromLists(KAO, FO, &graph_, err)) return false;
  SweepMeasure measure;
  order_ = SmallFrontierOrder(graph_, &width_, std::ref(measure));
  // The whole graph's plan serves every evaluation whose piece is the whole graph.
  std::vector<std::uint32_t> position;
  wholePlan_.Build(graph_, order_, position);
  return true;
}

bool FrontierEngine::Evaluate(const massiv& targets, const massiv2& S, std::uint16_t numb,
                              FrontierResult* out, std::string* err,
                              std::size_t budgetBytes) const {
  *out = FrontierResult{};
  const std::size_t n = graph_.size();
  if (n == 0 || targets.size() != n + 1 || S.size() != n + 2 || S[0] != 0.0 || S[n + 1] != 0.0) {
    return true;
  }
  for (std::size_t v = 1; v <= n; ++v) {
    if (!(S[v] >= 0.0 && S[v] <= 1.0)) return true;  // also refuses NaN
  }
  Workspace& ws = ThreadWorkspace();
  ws.state.resize(n);
  ws.terminal.resize(n);
  double termFactor = 1.0;
  std::uint32_t first = kNone;
  std::uint32_t terminals = 0;
  for (std::uint32_t v = 0; v < n; ++v) {
    const bool isTerminal = targets[v + 1] == 1;
    ws.terminal[v] = isTerminal ? 1 : 0;
    ws.state[v] = isTerminal ? 1.0 : S[v + 1];
    if (isTerminal) {
      if (S[v + 1] < 1.0) termFactor *= S[v + 1];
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
  if (plan->width > kMaxWidth) {
    if (err) *err = FrontierTooWideMessage(plan->width);
    return false;
  }

  // Possible non-terminals still to come after each step, and the last terminal's step.
  const std::size_t stepCount = plan->steps.size();
  ws.nonTerminalsAfter.assign(stepCount, 0);
  std::size_t lastTerminalStep = 0;
  std::uint32_t toCome = nonTerminals;
  for (std::size_t i = 0; i < stepCount; ++i) {
    const std::uint32_t v = plan->steps[i].vertex;
    if (ws.terminal[v]) {
      lastTerminalStep = i;
    } else {
      --toCome;
    }
    ws.nonTerminalsAfter[i] = toCome;
  }

  const int words = KeyWords(plan->width);
  SweepInput in{plan,  ws.state.data(), ws.terminal.data(), ws.nonTerminalsAfter.data(),
                lastTerminalStep, numb, budgetBytes};
  const SweepOutcome sweep = RunSweep(words, in, ws);
  const bool ok = sweep.ok;
  const double value = sweep.value;
  out->peakStates = sweep.peak;
  if (!ok) {
    if (err) *err = FrontierTooWideMessage(plan->width);
    return false;
  }
  out->value = value * termFactor;
  return true;
}

bool FrontierEngine::Evaluate(const PreparedGraph& graph, std::uint16_t numb, FrontierResult* out,
                              std::string* err, std::size_t budgetBytes) const {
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
  return Evaluate(targets, states, numb, out, err, budgetBytes);
}

bool FrontierReliability(const kGraph& graph, const massiv2& S, std::uint16_t numb,
                         FrontierResult* out, std::string* err, std::size_t budgetBytes) {
  FrontierEngine engine;
  if (!engine.Prepare(graph.KAO, graph.FO, err)) return false;
  return engine.Evaluate(graph.Targets, S, numb, out, err, budgetBytes);
}

}  // namespace termplace
