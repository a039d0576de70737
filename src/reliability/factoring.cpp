// Factoring on vertex states: the threshold phase and the joining phase.
//
// The recursion runs on an explicit stack of frames and decides vertices in place in the one state
// vector, putting each state back on the way out: memory grows with n plus the depth, and deep
// graphs (long paths) cannot overflow the call stack. Around the state vector the machine keeps
// what makes each step cheap:
//  - the pivot candidates as a bit set, updated as vertices are decided;
//  - the first terminal's piece of present vertices, grown when a pivot joins it and shrunk back
//    when the pivot fails, so "are the terminals joined" is a count comparison;
//  - for the question "can the terminals still be joined once the pivot fails": a search on graphs
//    of up to 64 vertices held as bit masks; on larger graphs whose edges are listed both ways,
//    the terminal separators of the searchable graph when it is asked about repeatedly (long
//    chains of works branches), else a search from two terminals by turns; otherwise a plain
//    breadth-first search.
// All of these answer yes/no questions exactly, so the numbers are those of the plain recursion
// that copies the state vector at every level and searches with fresh marks.
#include <bit>
#include <cstdint>

#include "reliability/reliability_context.h"

namespace termplace {
namespace {

constexpr std::uint8_t kThreshold = 0;
constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kStart = 0;
constexpr std::uint8_t kAfterWorks = 1;
constexpr std::uint8_t kAfterFails = 2;

bool Undecided(double s) { return s > 0.0 && s < 1.0; }

// R1 + (1 - p) * R formed at extended precision and rounded to double once.
double CombineFails(double r1, double p, double r) {
  const long double sum = static_cast<long double>(r1) +
                          (1.0L - static_cast<long double>(p)) * static_cast<long double>(r);
  return static_cast<double>(sum);
}

FactoringFrame NewFrame(std::uint8_t kind, std::uint16_t decided, std::uint16_t working,
                        std::uint32_t version) {
  FactoringFrame f;
  f.Kind = kind;
  f.Stage = kStart;
  f.Decided = decided;
  f.Working = working;
  f.Version = version;
  return f;
}

class Machine {
 public:
  Machine(ReliabilityContext& ctx, massiv2& W) : ctx_(ctx), W_(W), w_(W.data()) {}

  double Run(std::uint8_t kind, std::uint16_t decided, std::uint16_t working) {
    Init();
    // Every level decides one more undecided vertex, so n + 2 frames always suffice.
    if (ctx_.Frames.size() < ctx_.VertexCount + 2u) ctx_.Frames.resize(ctx_.VertexCount + 2u);
    FactoringFrame* frames = ctx_.Frames.data();
    std::size_t top = 0;
    frames[0] = NewFrame(kind, decided, working, 1);
    const std::int64_t nonTerm = ctx_.NonTermCount;
    const std::int64_t numb = ctx_.Numb;
    double ret = 0.0;
    while (true) {
      FactoringFrame& f = frames[top];
      const std::int64_t d1 = std::int64_t{f.Decided} + 1;
      const auto next = static_cast<std::uint16_t>(d1);
      if (f.Stage == kStart) {
        const std::uint16_t v = LowestCandidate();
        if (v == 0) {
          ret = 0.0;
          if (top == 0) break;
          --top;
          continue;
        }
        f.Pivot = v;
        f.P = w_[v];
        SetPresent(f);
        if (f.Kind == kThreshold && f.Working + 1 != numb) {
          f.Stage = kAfterWorks;
          const auto raised = static_cast<std::uint16_t>(f.Working + 1);
          frames[++top] = NewFrame(kThreshold, next, raised, f.Version);
          continue;
        }
        if (Connected()) {
          f.R1 = f.P;
        } else if (nonTerm > d1) {
          f.Stage = kAfterWorks;
          const auto working1 = static_cast<std::uint16_t>(f.Kind == kThreshold ? f.Working + 1 : f.Working);
          frames[++top] = NewFrame(kConnect, next, working1, f.Version);
          continue;
        } else {
          f.R1 = 0.0;
        }
      } else if (f.Stage == kAfterWorks) {
        f.R1 = ret * f.P;
      } else {  // kAfterFails
        ret = CombineFails(f.R1, f.P, ret);
        Restore(f.Pivot, f.P);
        if (top == 0) break;
        --top;
        continue;
      }

      // Fails branch. Whether the terminals can still be joined is asked only when the answer
      // matters: with too few possible non-terminals left the branch adds nothing either way.
      bool closedForm = false;
      bool recurse = false;
      if (f.Kind == kThreshold) {
        const std::int64_t x = nonTerm - d1 + f.Working;
        closedForm = x == numb;
        recurse = !closedForm && nonTerm > d1 && numb < x;
      } else {
        recurse = nonTerm > d1;
      }
      const bool ask = closedForm || recurse;
      const bool joinable = ask && ConnectableWithout(f);
      if (!ask) SetFailed(f);
      double result = f.R1;
      if (joinable && closedForm) {
        result = ClosedForm(f.R1, f.P);
      } else if (joinable && recurse) {
        f.Stage = kAfterFails;
        frames[++top] = NewFrame(f.Kind, next, f.Working, ++versions_);
        continue;
      }
      ret = result;
      Restore(f.Pivot, f.P);
      if (top == 0) break;
      --top;
    }
    return ret;
  }

 private:
  // Graphs of at most 64 vertices are searched with one machine word per vertex set.
  static constexpr std::uint32_t kSmallLimit = 64;
  // Questions in a row about one searchable graph before its separators are computed.
  static constexpr std::uint32_t kSeparatorRun = 4;

  static std::uint64_t Bit(std::uint32_t v) { return std::uint64_t{1} << (v - 1); }

  void Init() {
    const std::uint32_t n = ctx_.VertexCount;
    ctx_.PresentNeighbours.assign(n + 1, 0);
    ctx_.PivotWords.assign(n / 64 + 1, 0);
    nbr_ = ctx_.PresentNeighbours.data();
    words_ = ctx_.PivotWords.data();
    for (std::uint32_t v = 1; v <= n; ++v) {
      std::uint32_t count = 0;
      for (std::uint32_t i = ctx_.KAO[v - 1]; i < ctx_.KAO[v]; ++i) {
        if (w_[ctx_.FO[i]] == 1.0) ++count;
      }
      nbr_[v] = count;
      if (count > 0 && Undecided(w_[v])) SetBit(v);
    }
    terminalCount_ = ctx_.TerminalCount();
    small_ = n <= kSmallLimit;
    if (small_) {
      InitMasks();
    } else {
      InitPiece();
    }
    InitSeparators();
  }

  // ---- pivot candidates ----

  void SetBit(std::uint32_t v) { words_[v >> 6] |= std::uint64_t{1} << (v & 63); }
  void ClearBit(std::uint32_t v) { words_[v >> 6] &= ~(std::uint64_t{1} << (v & 63)); }

  std::uint16_t LowestCandidate() const {
    const std::size_t count = ctx_.PivotWords.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (words_[i] != 0) {
        return static_cast<std::uint16_t>(i * 64 + static_cast<std::size_t>(std::countr_zero(words_[i])));
      }
    }
    return 0;
  }

  // ---- state changes ----

  // The undecided pivot becomes present: it leaves the candidates, every vertex listing it gains
  // a present neighbour, and it joins the first terminal's piece when it touches it.
  void SetPresent(FactoringFrame& f) {
    const std::uint16_t v = f.Pivot;
    w_[v] = 1.0;
    ClearBit(v);
    for (std::uint32_t i = ctx_.InStart[v]; i < ctx_.InStart[v + 1u]; ++i) {
      const std::uint16_t u = ctx_.InList[i];
      if (nbr_[u]++ == 0 && Undecided(w_[u])) SetBit(u);
    }
    if (small_) {
      present_ |= Bit(v);
      f.Saved = piece_;
      if ((ctx_.ListedByMasks[v] & piece_) != 0) piece_ = Grow(piece_ | Bit(v), Bit(v), present_);
    } else {
      f.Saved = ctx_.PieceAdded.size();
      GrowPiece(v);
    }
  }

  // The present pivot turns failed: everything SetPresent did is undone and it leaves the
  // searchable graph.
  void SetFailed(const FactoringFrame& f) {
    const std::uint16_t v = f.Pivot;
    for (std::uint32_t i = ctx_.InStart[v]; i < ctx_.InStart[v + 1u]; ++i) {
      const std::uint16_t u = ctx_.InList[i];
      if (--nbr_[u] == 0) ClearBit(u);
    }
    w_[v] = 0.0;
    if (small_) {
      present_ &= ~Bit(v);
      positive_ &= ~Bit(v);
      piece_ = f.Saved;
    } else {
      ShrinkPiece(static_cast<std::size_t>(f.Saved));
    }
  }

  // The failed pivot gets back its undecided state p.
  void Restore(std::uint16_t v, double p) {
    w_[v] = p;
    if (nbr_[v] > 0) SetBit(v);
    if (small_) positive_ |= Bit(v);
  }

  // ---- connectivity ----

  bool Connected() const {
    if (small_) return (piece_ & terminals_) == terminals_;
    return piecesTerminals_ == terminalCount_;
  }

  // Fails the pivot of f and tells whether every terminal is still reachable from the first
  // terminal through vertices of state > 0.
  bool ConnectableWithout(const FactoringFrame& f) {
    if (small_) {
      SetFailed(f);
      if (shortcuts_) {
        const std::uint64_t ways = masks_[f.Pivot] & positive_;
        if ((ways & (ways - 1)) == 0) return true;  // at most one neighbour: no way through it
        return TwoSidedMasks();
      }
      return (Reach(positive_, true) & terminals_) == terminals_;
    }
    if (shortcuts_) {
      if (separatorsVersion_ == f.Version) {
        SetFailed(f);
        return !ctx_.Separators.Separates(f.Pivot);
      }
      if (missedVersion_ == f.Version) {
        if (++missedInRow_ >= kSeparatorRun) {
          // A run of questions about the same searchable graph (a chain of works branches):
          // finding all its separators at once answers the rest of the run directly.
          ctx_.Separators.Compute(ctx_, w_);
          separatorsVersion_ = f.Version;
          SetFailed(f);
          return !ctx_.Separators.Separates(f.Pivot);
        }
      } else {
        missedVersion_ = f.Version;
        missedInRow_ = 1;
      }
    }
    SetFailed(f);
    if (shortcuts_) return AtMostOneWayThrough(f.Pivot) || TwoSidedConnectable();
    return TermsConnectable(ctx_, W_);
  }

  // Whether the terminals are joinable, searching from the first and from the last terminal by
  // turns (every edge listed both ways): when one side runs out first, its piece is complete
  // and decides; when the sides meet, two terminals are joined and, with more terminals, one
  // ordinary search settles the rest. Cheap when a failed vertex cuts off a small piece.
  bool TwoSidedConnectable() {
    const std::uint16_t first = ctx_.FirstTerminal;
    if (lastTerminal_ == first) return true;
    std::uint32_t* marks = ctx_.Marks.data();
    const std::uint32_t sideA = ctx_.NextMarkStamp();
    const std::uint32_t sideB = ctx_.NextMarkStamp();
    std::uint16_t* qa = ctx_.Queue.data();
    std::uint16_t* qb = ctx_.Queue2.data();
    std::size_t headA = 0, tailA = 1, headB = 0, tailB = 1;
    std::uint32_t terminalsA = 1;
    qa[0] = first;
    qb[0] = lastTerminal_;
    marks[first] = sideA;
    marks[lastTerminal_] = sideB;
    bool met = false;
    while (!met) {
      if (headA == tailA) return terminalsA == terminalCount_;  // A's piece is complete
      if (headB == tailB) return false;  // B's piece is complete and lacks the first terminal
      const std::uint16_t a = qa[headA++];
      for (std::uint32_t i = ctx_.KAO[a - 1]; i < ctx_.KAO[a] && !met; ++i) {
        const std::uint16_t x = ctx_.FO[i];
        if (marks[x] == sideA || !(w_[x] > 0.0)) continue;
        if (marks[x] == sideB) {
          met = true;
          break;
        }
        marks[x] = sideA;
        qa[tailA++] = x;
        if (ctx_.Targets[x] == 1) ++terminalsA;
      }
      if (met) break;
      const std::uint16_t b = qb[headB++];
      for (std::uint32_t i = ctx_.KAO[b - 1]; i < ctx_.KAO[b]; ++i) {
        const std::uint16_t x = ctx_.FO[i];
        if (marks[x] == sideB || !(w_[x] > 0.0)) continue;
        if (marks[x] == sideA) {
          met = true;
          break;
        }
        marks[x] = sideB;
        qb[tailB++] = x;
      }
    }
    return terminalCount_ == 2 || TermsConnectable(ctx_, W_);
  }

  // True when the failed vertex v had at most one searchable neighbour: no path went through it,
  // so the terminals, joinable before v failed, still are.
  bool AtMostOneWayThrough(std::uint16_t v) const {
    std::uint16_t seen = 0;
    for (std::uint32_t i = ctx_.KAO[v - 1]; i < ctx_.KAO[v]; ++i) {
      const std::uint16_t u = ctx_.FO[i];
      if (!(w_[u] > 0.0) || u == seen) continue;
      if (seen != 0) return false;
      seen = u;
    }
    return true;
  }

  // Every vertex still possible must work: (1 - p) times the product of the undecided states in
  // increasing vertex order (present states are 1 and leave the product unchanged), counted only
  // when all of them together with the present ones form one piece with the first terminal.
  double ClosedForm(double r1, double p) {
    // A possible vertex outside the restricted piece could never join it.
    if (ctx_.OutsidePositive != 0) return r1;
    double q = 1.0 - p;
    std::uint32_t positive = 0;
    for (std::uint32_t u = 1; u <= ctx_.VertexCount; ++u) {
      const double s = w_[u];
      if (s != 0.0) {
        ++positive;
        if (s != 1.0) q = q * s;
      }
    }
    const std::uint32_t piece = small_ ? static_cast<std::uint32_t>(std::popcount(Reach(positive_, false)))
                                       : PositivePieceSize(ctx_, W_);
    return piece == positive ? r1 + q : r1;
  }

  // ---- graphs of at most 64 vertices ----

  void InitMasks() {
    const std::uint32_t n = ctx_.VertexCount;
    ctx_.NeighbourMasks.assign(n + 1, 0);
    ctx_.ListedByMasks.assign(n + 1, 0);
    masks_ = ctx_.NeighbourMasks.data();
    present_ = positive_ = terminals_ = 0;
    for (std::uint32_t v = 1; v <= n; ++v) {
      for (std::uint32_t i = ctx_.KAO[v - 1]; i < ctx_.KAO[v]; ++i) {
        ctx_.NeighbourMasks[v] |= Bit(ctx_.FO[i]);
        ctx_.ListedByMasks[ctx_.FO[i]] |= Bit(v);
      }
      if (w_[v] == 1.0) present_ |= Bit(v);
      if (w_[v] > 0.0) positive_ |= Bit(v);
      if (ctx_.Targets[v] == 1) terminals_ |= Bit(v);
    }
    const std::uint64_t first = ctx_.FirstTerminal == 0 ? 0 : Bit(ctx_.FirstTerminal);
    piece_ = Grow(first, first, present_);
  }

  // Extends `reached` by everything reachable from `frontier` through vertices of `allowed`.
  std::uint64_t Grow(std::uint64_t reached, std::uint64_t frontier, std::uint64_t allowed) const {
    while (frontier != 0) {
      frontier = NeighboursOf(frontier) & allowed & ~reached;
      reached |= frontier;
    }
    return reached;
  }

  // Union of the neighbour masks of the vertices in `set`.
  std::uint64_t NeighboursOf(std::uint64_t set) const {
    std::uint64_t next = 0;
    for (; set != 0; set &= set - 1) next |= masks_[std::countr_zero(set) + 1];
    return next;
  }

  // The word-mask form of TwoSidedConnectable: one level of each side by turns.
  bool TwoSidedMasks() const {
    const std::uint64_t first = Bit(ctx_.FirstTerminal);
    const std::uint64_t last = Bit(lastTerminal_);
    if (first == last) return true;
    std::uint64_t a = first, fa = first, b = last, fb = last;
    while (true) {
      fa = NeighboursOf(fa) & positive_ & ~a;
      if ((fa & b) != 0) break;
      a |= fa;
      if (fa == 0) return (a & terminals_) == terminals_;  // the first terminal's piece is complete
      fb = NeighboursOf(fb) & positive_ & ~b;
      if ((fb & a) != 0) break;
      b |= fb;
      if (fb == 0) return false;  // the last terminal's piece is complete, without the first
    }
    if (terminalCount_ == 2) return true;
    // The two pieces met: go on from both frontiers at once until every terminal is reached.
    std::uint64_t reached = a | b | fa | fb;
    std::uint64_t frontier = fa | fb;
    while ((reached & terminals_) != terminals_) {
      frontier = NeighboursOf(frontier) & positive_ & ~reached;
      if (frontier == 0) return false;
      reached |= frontier;
    }
    return true;
  }

  // The vertices reached from the first terminal through `allowed`, the first terminal included;
  // with `enough` set the search may stop once every terminal is reached.
  std::uint64_t Reach(std::uint64_t allowed, bool enough) const {
    if (ctx_.FirstTerminal == 0) return 0;
    std::uint64_t reached = Bit(ctx_.FirstTerminal);
    std::uint64_t frontier = reached;
    while (frontier != 0) {
      if (enough && (reached & terminals_) == terminals_) break;
      frontier = NeighboursOf(frontier) & allowed & ~reached;
      reached |= frontier;
    }
    return reached;
  }

  // ---- larger graphs ----

  void InitPiece() {
    const std::uint32_t n = ctx_.VertexCount;
    ctx_.InPiece.assign(n + 1, 0);
    ctx_.PieceAdded.clear();
    piecesTerminals_ = 0;
    const std::uint16_t first = ctx_.FirstTerminal;
    if (first == 0) return;
    ctx_.InPiece[first] = 1;
    piecesTerminals_ = 1;
    ExpandPieceFrom(first);
    ctx_.PieceAdded.clear();  // the starting piece is never undone
  }

  // Adds to the piece every vertex of state 1 reachable from `start` (already in the piece).
  void ExpandPieceFrom(std::uint16_t start) {
    std::vector<std::uint16_t>& added = ctx_.PieceAdded;
    std::size_t head = added.size();
    added.push_back(start);
    while (head < added.size()) {
      const std::uint16_t u = added[head++];
      for (std::uint32_t i = ctx_.KAO[u - 1]; i < ctx_.KAO[u]; ++i) {
        const std::uint16_t x = ctx_.FO[i];
        if (ctx_.InPiece[x] != 0 || w_[x] != 1.0) continue;
        ctx_.InPiece[x] = 1;
        if (ctx_.Targets[x] == 1) ++piecesTerminals_;
        added.push_back(x);
      }
    }
  }

  void GrowPiece(std::uint16_t v) {
    bool touches = false;
    for (std::uint32_t i = ctx_.InStart[v]; i < ctx_.InStart[v + 1u] && !touches; ++i) {
      touches = ctx_.InPiece[ctx_.InList[i]] != 0;
    }
    if (!touches) return;
    ctx_.InPiece[v] = 1;
    if (ctx_.Targets[v] == 1) ++piecesTerminals_;
    ExpandPieceFrom(v);
  }

  void ShrinkPiece(std::size_t mark) {
    std::vector<std::uint16_t>& added = ctx_.PieceAdded;
    while (added.size() > mark) {
      const std::uint16_t u = added.back();
      added.pop_back();
      ctx_.InPiece[u] = 0;
      if (ctx_.Targets[u] == 1) --piecesTerminals_;
    }
  }

  // The shortcuts for "still joinable once the pivot fails" (separators, a vertex with at most one
  // way through it, the two-sided search) stand in for the plain search only where they give the
  // same answer: every edge listed both ways, every terminal present, and the terminals joinable
  // at the start, so that each question is whether one failing vertex cuts them apart.
  void InitSeparators() {
    shortcuts_ = false;
    separatorsVersion_ = 0;
    missedVersion_ = 0;
    missedInRow_ = 0;
    versions_ = 1;
    if (!ctx_.Symmetric || ctx_.FirstTerminal == 0) return;
    for (std::uint32_t v = 1; v <= ctx_.VertexCount; ++v) {
      if (ctx_.Targets[v] == 1 && w_[v] != 1.0) return;
    }
    lastTerminal_ = 0;
    for (std::uint32_t v = 1; v <= ctx_.VertexCount; ++v) {
      if (ctx_.Targets[v] == 1) lastTerminal_ = static_cast<std::uint16_t>(v);
    }
    shortcuts_ = TermsConnectable(ctx_, W_);
  }

  ReliabilityContext& ctx_;
  const massiv2& W_;
  double* w_;
  std::uint32_t* nbr_ = nullptr;
  std::uint64_t* words_ = nullptr;
  std::uint32_t terminalCount_ = 0;
  bool small_ = false;
  // Graphs of at most 64 vertices.
  const std::uint64_t* masks_ = nullptr;
  std::uint64_t present_ = 0;    // vertices of state 1
  std::uint64_t positive_ = 0;   // vertices of state > 0
  std::uint64_t terminals_ = 0;  // terminals
  std::uint64_t piece_ = 0;      // the first terminal's piece of present vertices
  // Larger graphs.
  std::uint32_t piecesTerminals_ = 0;  // terminals in the first terminal's present piece
  bool shortcuts_ = false;
  std::uint32_t versions_ = 1;
  std::uint32_t separatorsVersion_ = 0;
  std::uint32_t missedVersion_ = 0;
  std::uint32_t missedInRow_ = 0;
  std::uint16_t lastTerminal_ = 0;
};

// Reads a counter slot; false when it does not hold a whole number in 0..65535.
bool ReadCounter(double value, std::uint16_t& out) {
  if (!(value >= 0.0 && value <= 65535.0)) return false;
  out = static_cast<std::uint16_t>(value);
  return static_cast<double>(out) == value;
}

}  // namespace

double FactorThreshold(ReliabilityContext& ctx, massiv2& W) {
  std::uint16_t decided = 0;
  std::uint16_t working = 0;
  const std::size_t last = static_cast<std::size_t>(ctx.VertexCount) + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided) || !ReadCounter(W[last], working)) {
    return 0.0;
  }
  return Machine(ctx, W).Run(kThreshold, decided, working);
}

double FactorConnect(ReliabilityContext& ctx, massiv2& W) {
  std::uint16_t decided = 0;
  const std::size_t last = static_cast<std::size_t>(ctx.VertexCount) + 1;
  if (W.size() != last + 1 || !ReadCounter(W[0], decided)) return 0.0;
  std::uint16_t working = 0;
  if (!ReadCounter(W[last], working)) working = ctx.Numb;  // the joining phase does not read it
  return Machine(ctx, W).Run(kConnect, decided, working);
}

}  // namespace termplace
