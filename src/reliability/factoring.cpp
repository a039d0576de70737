// Factoring on vertex states: the threshold phase and the joining phase.
//
// The recursion is run on an explicit stack of frames and decides vertices in place in the one
// state vector, putting each state back on the way out, so memory grows with n plus the depth and
// deep graphs (long paths) cannot overflow the call stack. The pivot candidates are kept in a
// bit set that is updated as vertices are decided, so the lowest candidate is found by scanning
// words rather than every vertex and its neighbours.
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

class Machine {
 public:
  Machine(ReliabilityContext& ctx, massiv2& W) : ctx_(ctx), w_(W.data()), W_(W) {}

  double Run(std::uint8_t kind, std::uint16_t decided, std::uint16_t working) {
    InitPivotSet();
    auto& frames = ctx_.Frames;
    frames.clear();
    frames.push_back(FactoringFrame{0, kind, kStart, decided, working, 0, 0.0, 0.0});
    const std::int64_t nonTerm = ctx_.NonTermCount;
    const std::int64_t numb = ctx_.Numb;
    double ret = 0.0;
    while (!frames.empty()) {
      FactoringFrame& f = frames.back();
      const std::int64_t d1 = std::int64_t{f.Decided} + 1;
      if (f.Stage == kStart) {
        const std::uint16_t v = LowestCandidate();
        if (v == 0) {
          ret = 0.0;
          frames.pop_back();
          continue;
        }
        f.Pivot = v;
        f.P = w_[v];
        SetPresent(v);
        const auto next = static_cast<std::uint16_t>(d1);
        if (f.Kind == kThreshold && f.Working + 1 != numb) {
          f.Stage = kAfterWorks;
          const auto raised = static_cast<std::uint16_t>(f.Working + 1);
          frames.push_back(FactoringFrame{0, kThreshold, kStart, next, raised, 0, 0.0, 0.0});
          continue;
        }
        if (TermsConnected(ctx_, W_)) {
          f.R1 = f.P;
        } else if (nonTerm > d1) {
          f.Stage = kAfterWorks;
          frames.push_back(FactoringFrame{0, kConnect, kStart, next, f.Working, 0, 0.0, 0.0});
          continue;
        } else {
          f.R1 = 0.0;
        }
      } else if (f.Stage == kAfterWorks) {
        f.R1 = ret * f.P;
      } else {  // kAfterFails
        ret = CombineFails(f.R1, f.P, ret);
        Restore(f.Pivot, f.P);
        frames.pop_back();
        continue;
      }

      // Fails branch of the frame on top.
      FactoringFrame& g = frames.back();
      SetFailed(g.Pivot);
      double result = g.R1;
      bool recurse = false;
      if (TermsConnectable(ctx_, W_)) {
        if (g.Kind == kThreshold) {
          const std::int64_t x = nonTerm - d1 + g.Working;
          if (x == numb) {
            result = ClosedForm(g.R1, g.P);
          } else if (nonTerm > d1 && numb < x) {
            recurse = true;
          }
        } else if (nonTerm > d1) {
          recurse = true;
        }
      }
      if (recurse) {
        g.Stage = kAfterFails;
        frames.push_back(FactoringFrame{0, g.Kind, kStart, static_cast<std::uint16_t>(d1),
                                        g.Working, 0, 0.0, 0.0});
        continue;
      }
      ret = result;
      Restore(g.Pivot, g.P);
      frames.pop_back();
    }
    return ret;
  }

 private:
  void InitPivotSet() {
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
  }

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

  // Undecided pivot v becomes present: it leaves the candidates, and every vertex listing v
  // gains a present neighbour.
  void SetPresent(std::uint16_t v) {
    w_[v] = 1.0;
    ClearBit(v);
    for (std::uint32_t i = ctx_.InStart[v]; i < ctx_.InStart[v + 1u]; ++i) {
      const std::uint16_t u = ctx_.InList[i];
      if (nbr_[u]++ == 0 && Undecided(w_[u])) SetBit(u);
    }
  }

  // Present pivot v turns failed: the neighbour counts it raised are lowered again.
  void SetFailed(std::uint16_t v) {
    for (std::uint32_t i = ctx_.InStart[v]; i < ctx_.InStart[v + 1u]; ++i) {
      const std::uint16_t u = ctx_.InList[i];
      if (--nbr_[u] == 0) ClearBit(u);
    }
    w_[v] = 0.0;
  }

  // Failed pivot v gets back its undecided state p.
  void Restore(std::uint16_t v, double p) {
    w_[v] = p;
    if (nbr_[v] > 0) SetBit(v);
  }

  // Every vertex still possible must work: (1 - p) times the product of the undecided states in
  // increasing vertex order (present states are 1 and leave the product unchanged), counted only
  // when all of them together with the present ones form one piece with the first terminal.
  double ClosedForm(double r1, double p) {
    double q = 1.0 - p;
    std::uint32_t positive = 0;
    for (std::uint32_t u = 1; u <= ctx_.VertexCount; ++u) {
      const double s = w_[u];
      if (s != 0.0) {
        ++positive;
        if (s != 1.0) q = q * s;
      }
    }
    return PositivePieceSize(ctx_, W_) == positive ? r1 + q : r1;
  }

  ReliabilityContext& ctx_;
  double* w_;
  const massiv2& W_;
  std::uint32_t* nbr_ = nullptr;
  std::uint64_t* words_ = nullptr;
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
