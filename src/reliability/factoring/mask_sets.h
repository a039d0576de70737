// The factoring's vertex sets as bit masks of K machine words, for graphs of at most 64 K vertices.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "reliability/factoring/factoring_context.h"
#include "reliability/factoring/factoring_loop.h"
#include "reliability/factoring/list_sets.h"

namespace termplace::factoring {

/// A set of vertices: bit v - 1 stands for vertex v.
template <std::size_t K>
struct VertexMask {
  std::uint64_t w[K];  ///< the words, lowest vertices first

  /// The empty set.
  static VertexMask None() {
    VertexMask m;
    for (std::size_t i = 0; i < K; ++i) m.w[i] = 0;
    return m;
  }
  /// The set of v alone.
  static VertexMask Of(std::uint32_t v) {
    VertexMask m = None();
    m.Add(v);
    return m;
  }
  /// Adds v.
  void Add(std::uint32_t v) { w[(v - 1) >> 6] |= std::uint64_t{1} << ((v - 1) & 63); }
  /// Removes v.
  void Remove(std::uint32_t v) { w[(v - 1) >> 6] &= ~(std::uint64_t{1} << ((v - 1) & 63)); }
  /// True when no vertex is in the set.
  bool Empty() const {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < K; ++i) any |= w[i];
    return any == 0;
  }
  /// True when the sets share a vertex.
  bool Meets(const VertexMask& o) const {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < K; ++i) any |= w[i] & o.w[i];
    return any != 0;
  }
  /// True when o is a subset of this set.
  bool Holds(const VertexMask& o) const {
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < K; ++i) missing |= o.w[i] & ~w[i];
    return missing == 0;
  }
  /// True when the set has at most one vertex.
  bool AtMostOne() const {
    std::size_t i = 0;
    while (i < K && w[i] == 0) ++i;
    if (i == K) return true;
    if ((w[i] & (w[i] - 1)) != 0) return false;
    for (++i; i < K; ++i) {
      if (w[i] != 0) return false;
    }
    return true;
  }
  /// Number of vertices in the set.
  std::uint32_t Count() const {
    std::uint32_t c = 0;
    for (std::size_t i = 0; i < K; ++i) c += static_cast<std::uint32_t>(std::popcount(w[i]));
    return c;
  }
  /// Adds every vertex of o.
  void Unite(const VertexMask& o) {
    for (std::size_t i = 0; i < K; ++i) w[i] |= o.w[i];
  }
  /// Adds every vertex of the K words at o.
  void Unite(const std::uint64_t* o) {
    for (std::size_t i = 0; i < K; ++i) w[i] |= o[i];
  }
  /// True when the set shares a vertex with the K words at o.
  bool Meets(const std::uint64_t* o) const {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < K; ++i) any |= w[i] & o[i];
    return any != 0;
  }
  /// Becomes the K words at from.
  void Load(const std::uint64_t* from) {
    for (std::size_t i = 0; i < K; ++i) w[i] = from[i];
  }
  /// Writes the set to the K words at to.
  void Store(std::uint64_t* to) const {
    for (std::size_t i = 0; i < K; ++i) to[i] = w[i];
  }
  /// this := (this | extra) & keep & ~drop, extra being K words.
  void Refresh(const std::uint64_t* extra, const VertexMask& keep, const VertexMask& drop) {
    for (std::size_t i = 0; i < K; ++i) w[i] = (w[i] | extra[i]) & keep.w[i] & ~drop.w[i];
  }
  /// this := this & allowed & ~seen; true when something is left.
  bool Restrict(const VertexMask& allowed, const VertexMask& seen) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < K; ++i) {
      w[i] &= allowed.w[i] & ~seen.w[i];
      any |= w[i];
    }
    return any != 0;
  }
};

/// The sets of the factoring as masks: present, possible (state > 0), terminals, the first
/// terminal's present piece and the pivot candidates, each saved per level so that undoing a
/// decision is a copy. "Still joinable once the pivot fails" is, where the lists name every edge
/// both ways, answered by the terminal separators during long runs of questions about one
/// possible graph and otherwise by a search on masks from two terminals by turns; with
/// one-way lists, by a search on masks from the first terminal. See factoring_loop.h.
template <std::size_t K>
class MaskSets {
 public:
  using Mask = VertexMask<K>;

  /// Works on W, whose entries 1..n are the states (the counters are not read).
  MaskSets(FactoringContext& ctx, massiv2& W)
      : ctx_(ctx),
        w_(W.data()),
        offsets_(ctx.Graph().Offsets().data()),
        neighbours_(ctx.Graph().Neighbours().data()),
        terminal_(ctx.Graph().TerminalFlags().data()) {}

  /// Builds the masks of the graph and the sets of the states.
  void Init() {
    const std::uint32_t n = ctx_.VertexCount();
    ctx_.NeighbourMasks.assign((n + 1) * K, 0);
    ctx_.ListedByMasks.assign((n + 1) * K, 0);
    ctx_.SavedMasks.resize((n + 2) * 2 * K);
    nbrs_ = ctx_.NeighbourMasks.data();
    saved_ = ctx_.SavedMasks.data();
    present_ = possible_ = terminals_ = cand_ = Mask::None();
    for (std::uint32_t v = 1; v <= n; ++v) {
      for (std::uint32_t i = offsets_[v - 1]; i < offsets_[v]; ++i) {
        const std::uint32_t u = neighbours_[i];
        AddTo(ctx_.NeighbourMasks.data() + std::size_t{v} * K, u);
        AddTo(ctx_.ListedByMasks.data() + std::size_t{u} * K, v);
      }
      if (w_[v] == 1.0) present_.Add(v);
      if (w_[v] > 0.0) possible_.Add(v);
      if (terminal_[v] != 0) terminals_.Add(v);
    }
    for (std::uint32_t v = 1; v <= n; ++v) {
      if (Undecided(w_[v]) && present_.Meets(Row(nbrs_, v))) cand_.Add(v);
    }
    listedBy_ = ctx_.ListedByMasks.data();
    piece_ = Mask::None();
    if (ctx_.FirstTerminal() != 0) {
      piece_ = Mask::Of(ctx_.FirstTerminal());
      Grow(piece_, piece_, present_);
    }
    terminalCount_ = ctx_.TerminalCount();
    lastTerminal_ = ShortcutTerminal(ctx_, w_);
    separators_.Reset();
  }

  /// State of vertex v.
  double State(std::uint16_t v) const { return w_[v]; }

  /// The lowest-numbered undecided vertex with a neighbour of state 1, 0 when there is none.
  std::uint16_t LowestCandidate() const {
    for (std::size_t i = 0; i < K; ++i) {
      if (cand_.w[i] != 0)
        return static_cast<std::uint16_t>(i * 64 + std::countr_zero(cand_.w[i]) + 1);
    }
    return 0;
  }

  /// The undecided pivot of f becomes present: every undecided vertex listing it becomes a
  /// candidate, and it joins the first terminal's piece when a vertex of the piece lists it.
  void SetPresent(FactoringFrame& f, std::size_t top) {
    const std::uint16_t v = f.Pivot;
    cand_.Store(saved_ + top * 2 * K);
    piece_.Store(saved_ + top * 2 * K + K);
    w_[v] = 1.0;
    present_.Add(v);
    const std::uint64_t* listing = Row(listedBy_, v);
    cand_.Refresh(listing, possible_, present_);
    if (piece_.Meets(listing)) {
      piece_.Add(v);
      Grow(piece_, Mask::Of(v), present_);
    }
  }

  /// The present pivot of f turns failed: the candidates and the piece of before SetPresent,
  /// without the pivot.
  void SetFailed(const FactoringFrame& f, std::size_t top) {
    const std::uint16_t v = f.Pivot;
    w_[v] = 0.0;
    present_.Remove(v);
    possible_.Remove(v);
    cand_.Load(saved_ + top * 2 * K);
    cand_.Remove(v);
    piece_.Load(saved_ + top * 2 * K + K);
  }

  /// The failed pivot of f gets back its undecided state, and with it its place as candidate.
  void Restore(const FactoringFrame& f, std::size_t top) {
    w_[f.Pivot] = f.P;
    possible_.Add(f.Pivot);
    cand_.Load(saved_ + top * 2 * K);
  }

  /// Whether every terminal lies in the first terminal's present piece.
  bool Connected() const { return piece_.Holds(terminals_); }

  /// Fails the pivot of f; whether every terminal is still reachable through states > 0.
  bool ConnectableWithout(const FactoringFrame& f, std::size_t top) {
    bool joinable = false;
    const bool known = lastTerminal_ != 0 && separators_.Answer(ctx_, w_, f, joinable);
    SetFailed(f, top);
    if (known) return joinable;
    if (lastTerminal_ != 0) {
      Mask ways;
      ways.Load(Row(nbrs_, f.Pivot));
      ways.Restrict(possible_, Mask::None());
      if (ways.AtMostOne()) return true;  // at most one neighbour: no way through it
      return TwoSided();
    }
    return Reach(possible_, true).Holds(terminals_);
  }

  /// r1 plus (1 - p) times every possible vertex working, when all of them form one piece;
  /// *failing receives the fails branch's probability of failing (1 when they do not).
  double ClosedForm(double r1, double p, double* failing) const {
    *failing = 1.0;
    if (ctx_.Graph().OutsidePossible() != 0) return r1;  // such a vertex could never join the piece
    std::uint32_t possible = 0;
    double notAll = 1.0;
    const double q = AllPossibleWorkFactor(w_, ctx_.VertexCount(), p, possible, &notAll);
    if (Reach(possible_, false).Count() != possible) return r1;
    *failing = notAll;
    return r1 + q;
  }

 private:
  static const std::uint64_t* Row(const std::uint64_t* table, std::uint32_t v) {
    return table + std::size_t{v} * K;
  }
  static void AddTo(std::uint64_t* row, std::uint32_t v) {
    row[(v - 1) >> 6] |= std::uint64_t{1} << ((v - 1) & 63);
  }

  // Union of the neighbour masks of the vertices in `set`.
  Mask NeighboursOf(const Mask& set) const {
    Mask next = Mask::None();
    for (std::size_t i = 0; i < K; ++i) {
      for (std::uint64_t bits = set.w[i]; bits != 0; bits &= bits - 1) {
        const std::size_t v = i * 64 + static_cast<std::size_t>(std::countr_zero(bits)) + 1;
        next.Unite(Row(nbrs_, static_cast<std::uint32_t>(v)));
      }
    }
    return next;
  }

  // Extends `reached` by everything reachable from `frontier` through vertices of `allowed`.
  void Grow(Mask& reached, Mask frontier, const Mask& allowed) const {
    while (true) {
      frontier = NeighboursOf(frontier);
      if (!frontier.Restrict(allowed, reached)) return;
      reached.Unite(frontier);
    }
  }

  // The vertices reached from the first terminal through `allowed`, the first terminal included;
  // with `enough` set the search may stop once every terminal is reached.
  Mask Reach(const Mask& allowed, bool enough) const {
    if (ctx_.FirstTerminal() == 0) return Mask::None();
    Mask reached = Mask::Of(ctx_.FirstTerminal());
    Mask frontier = reached;
    while (!(enough && reached.Holds(terminals_))) {
      frontier = NeighboursOf(frontier);
      if (!frontier.Restrict(allowed, reached)) break;
      reached.Unite(frontier);
    }
    return reached;
  }

  // Whether the terminals are joinable, one level from the first and one from the last terminal
  // by turns: when one side runs out first, its piece is complete and decides; when the sides
  // meet, two terminals are joined and, with more terminals, the search goes on from both
  // frontiers at once until every terminal is reached.
  bool TwoSided() const {
    if (lastTerminal_ == ctx_.FirstTerminal()) return true;
    Mask a = Mask::Of(ctx_.FirstTerminal());
    Mask b = Mask::Of(lastTerminal_);
    Mask fa = a;
    Mask fb = b;
    while (true) {
      fa = NeighboursOf(fa);
      fa.Restrict(possible_, a);
      if (fa.Meets(b)) break;
      a.Unite(fa);
      if (fa.Empty()) return a.Holds(terminals_);  // the first terminal's piece is complete
      fb = NeighboursOf(fb);
      fb.Restrict(possible_, b);
      if (fb.Meets(a)) break;
      b.Unite(fb);
      if (fb.Empty()) return false;  // the last terminal's piece is complete, without the first
    }
    if (terminalCount_ == 2) return true;
    Mask reached = a;
    reached.Unite(b);
    reached.Unite(fa);
    reached.Unite(fb);
    Mask frontier = fa;
    frontier.Unite(fb);
    while (!reached.Holds(terminals_)) {
      frontier = NeighboursOf(frontier);
      if (!frontier.Restrict(possible_, reached)) return false;
      reached.Unite(frontier);
    }
    return true;
  }

  FactoringContext& ctx_;
  double* w_;
  const std::uint32_t* offsets_;
  const std::uint16_t* neighbours_;
  const std::uint8_t* terminal_;
  const std::uint64_t* nbrs_ = nullptr;      // K words per vertex: its own neighbour list
  const std::uint64_t* listedBy_ = nullptr;  // K words per vertex: the vertices listing it
  std::uint64_t* saved_ = nullptr;           // 2 K words per level: candidates and piece
  Mask present_;                             // state 1
  Mask possible_;                            // state > 0
  Mask terminals_;
  Mask piece_;  // the first terminal's piece of present vertices
  Mask cand_;   // undecided vertices with a present neighbour in their own list
  std::uint32_t terminalCount_ = 0;
  std::uint16_t lastTerminal_ = 0;  // the last terminal when the shortcuts apply, else 0
  SeparatorRuns separators_;
};

}  // namespace termplace::factoring
