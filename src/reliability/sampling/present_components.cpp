#include "reliability/sampling/present_components.h"

#include <algorithm>
#include <bit>

#include "reliability/network/event_holds.h"

namespace termplace {

PresentComponents::PresentComponents(const SamplingProblem& problem) : problem_(&problem) {
  const std::uint32_t n = problem.Size();
  present_.assign(n, 0);
  label_.assign(n, 0);
  seen_.assign(n, 0);
  owner_.assign(n, 0);
  stack_.reserve(n);
  nearStart_.assign(n + 1, 0);
  std::vector<std::uint32_t> slot(n, UINT32_MAX);  // v's neighbour x is bit slot[x]
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::vector<std::uint32_t>& around = problem.Adjacent(v);
    nearStart_[v] = static_cast<std::uint32_t>(near_.size());
    if (around.size() > 64) continue;
    for (std::uint32_t i = 0; i < around.size(); ++i) slot[around[i]] = i;
    for (std::uint32_t x : around) {
      std::uint64_t bits = 0;
      for (std::uint32_t y : problem.Adjacent(x)) {
        if (slot[y] != UINT32_MAX) bits |= std::uint64_t{1} << slot[y];
      }
      near_.push_back(bits);
    }
    for (std::uint32_t x : around) slot[x] = UINT32_MAX;
  }
  nearStart_[n] = static_cast<std::uint32_t>(near_.size());
}

bool PresentComponents::Symmetric(const SamplingProblem& problem) {
  // Adjacent(v) holds every vertex v lists and every one listing v: the lists name each edge
  // both ways exactly when v lists all of Adjacent(v).
  std::vector<std::uint32_t> listed;
  for (std::uint32_t v = 0; v < problem.Size(); ++v) {
    listed.assign(problem.OutBegin(v), problem.OutEnd(v));
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    if (listed.size() != problem.Adjacent(v).size()) return false;
  }
  return true;
}

std::uint32_t PresentComponents::NewLabel() {
  terms_.push_back(0);
  others_.push_back(0);
  labelMark_.push_back(0);
  return static_cast<std::uint32_t>(terms_.size() - 1);
}

std::uint32_t PresentComponents::NextStamp() {
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    std::fill(labelMark_.begin(), labelMark_.end(), 0);
    std::fill(joinMark_.begin(), joinMark_.end(), 0);
    stamp_ = 1;
  }
  return stamp_;
}

void PresentComponents::Reset(const std::uint8_t* present) {
  const std::uint32_t n = problem_->Size();
  std::copy_n(present, n, present_.begin());
  std::fill(label_.begin(), label_.end(), 0);
  terms_.assign(1, 0);  // label 0: no piece
  others_.assign(1, 0);
  labelMark_.assign(1, 0);
  for (std::uint32_t v = 0; v < n; ++v) {
    if (!present_[v] || label_[v] != 0) continue;
    const std::uint32_t l = NewLabel();
    label_[v] = l;
    stack_.assign(1, v);
    while (!stack_.empty()) {
      const std::uint32_t u = stack_.back();
      stack_.pop_back();
      ++(problem_->IsTerminal(u) ? terms_[l] : others_[l]);
      for (std::uint32_t x : problem_->Adjacent(u)) {
        if (present_[x] && label_[x] == 0) {
          label_[x] = l;
          stack_.push_back(x);
        }
      }
    }
  }
}

bool PresentComponents::Holds() const {
  const std::uint32_t l = label_[problem_->FirstTerminal()];
  return EventHolds(terms_[l], problem_->TerminalCount(), others_[l], problem_->Numb());
}

bool PresentComponents::Completes(std::uint32_t v) {
  // The piece v would join: its own and its neighbours' pieces, each counted once. It holds all
  // terminals only if the first terminal's piece is among them.
  const std::uint32_t mark = NextStamp();
  std::uint32_t terms = problem_->IsTerminal(v) ? 1 : 0;
  std::uint32_t others = 1 - terms;
  for (std::uint32_t x : problem_->Adjacent(v)) {
    const std::uint32_t l = label_[x];
    if (l == 0 || labelMark_[l] == mark) continue;
    labelMark_[l] = mark;
    terms += terms_[l];
    others += others_[l];
  }
  return labelMark_[label_[problem_->FirstTerminal()]] == mark &&
         EventHolds(terms, problem_->TerminalCount(), others, problem_->Numb());
}

bool PresentComponents::HoldsWith(const std::vector<std::uint32_t>& arrivals) {
  if (Holds()) return true;
  const auto labels = static_cast<std::uint32_t>(terms_.size());
  const std::size_t nodes = labels + arrivals.size();
  if (join_.size() < nodes) {
    join_.resize(nodes);
    joinTerms_.resize(nodes);
    joinOthers_.resize(nodes);
    joinMark_.resize(nodes, 0);
  }
  const std::uint32_t mark = NextStamp();
  // A label's node starts as its piece, the first time it is met.
  const auto meet = [&](std::uint32_t a) {
    if (joinMark_[a] == mark) return;
    joinMark_[a] = mark;
    join_[a] = a;
    joinTerms_[a] = terms_[a];
    joinOthers_[a] = others_[a];
  };
  const auto find = [&](std::uint32_t a) {
    while (join_[a] != a) a = join_[a] = join_[join_[a]];
    return a;
  };
  for (std::uint32_t i = 0; i < arrivals.size(); ++i) {
    const std::uint32_t v = arrivals[i];
    const std::uint32_t a = labels + i;
    seen_[v] = mark;
    owner_[v] = i;
    joinMark_[a] = mark;
    join_[a] = a;
    joinTerms_[a] = problem_->IsTerminal(v) ? 1 : 0;
    joinOthers_[a] = 1 - joinTerms_[a];
  }
  for (std::uint32_t i = 0; i < arrivals.size(); ++i) {
    for (std::uint32_t x : problem_->Adjacent(arrivals[i])) {
      std::uint32_t b = label_[x];
      if (b != 0) {
        meet(b);
      } else if (seen_[x] == mark) {
        b = labels + owner_[x];
      } else {
        continue;
      }
      const std::uint32_t ra = find(labels + i);
      const std::uint32_t rb = find(b);
      if (ra == rb) continue;
      join_[ra] = rb;
      joinTerms_[rb] += joinTerms_[ra];
      joinOthers_[rb] += joinOthers_[ra];
    }
  }
  const std::uint32_t first = label_[problem_->FirstTerminal()];
  meet(first);
  const std::uint32_t r = find(first);
  return EventHolds(joinTerms_[r], problem_->TerminalCount(), joinOthers_[r], problem_->Numb());
}

void PresentComponents::Add(std::uint32_t v) {
  // The largest neighbouring piece keeps its label; the others take it.
  std::uint32_t keep = 0;
  for (std::uint32_t x : problem_->Adjacent(v)) {
    const std::uint32_t l = label_[x];
    if (l != 0 && (keep == 0 || terms_[l] + others_[l] > terms_[keep] + others_[keep])) keep = l;
  }
  if (keep == 0) keep = NewLabel();
  present_[v] = 1;
  label_[v] = keep;
  ++(problem_->IsTerminal(v) ? terms_[keep] : others_[keep]);
  for (std::uint32_t x : problem_->Adjacent(v)) {
    const std::uint32_t old = label_[x];
    if (old == 0 || old == keep) continue;
    terms_[keep] += terms_[old];
    others_[keep] += others_[old];
    terms_[old] = others_[old] = 0;
    label_[x] = keep;
    stack_.assign(1, x);
    while (!stack_.empty()) {
      const std::uint32_t u = stack_.back();
      stack_.pop_back();
      for (std::uint32_t y : problem_->Adjacent(u)) {
        if (label_[y] == old) {
          label_[y] = keep;
          stack_.push_back(y);
        }
      }
    }
  }
}

void PresentComponents::Remove(std::uint32_t v) {
  const std::uint32_t l = label_[v];
  present_[v] = 0;
  label_[v] = 0;
  --(problem_->IsTerminal(v) ? terms_[l] : others_[l]);
  const std::vector<std::uint32_t>& around = problem_->Adjacent(v);
  if (nearStart_[v + 1] - nearStart_[v] == around.size() && !around.empty()) {
    // Joined among themselves, the present neighbours stay in one piece.
    std::uint64_t present = 0;
    for (std::uint32_t i = 0; i < around.size(); ++i) {
      if (label_[around[i]] != 0) present |= std::uint64_t{1} << i;
    }
    if (present == 0) return;
    const std::uint64_t* near = near_.data() + nearStart_[v];
    std::uint64_t reached = present & (~present + 1);  // the lowest
    std::uint64_t fresh = reached;
    while (fresh != 0) {
      std::uint64_t next = 0;
      for (std::uint64_t b = fresh; b != 0; b &= b - 1) next |= near[std::countr_zero(b)];
      fresh = next & present & ~reached;
      reached |= fresh;
    }
    if (reached == present) return;
  }
  // v's present neighbours, all in piece l, each start a search within l, the searches taking
  // one vertex each in turn. Searches that meet join a group; a group whose searches have all
  // ended has found a piece that broke off, which takes a new label. Once one group is left,
  // it is what stays of l. So the work is about the degree of v times the smaller pieces.
  const std::uint32_t mark = NextStamp();
  std::uint32_t k = 0;
  for (std::uint32_t x : problem_->Adjacent(v)) {
    if (label_[x] != l || seen_[x] == mark) continue;
    seen_[x] = mark;
    if (queues_.size() <= k) queues_.emplace_back();
    queues_[k].assign(1, x);
    owner_[x] = k;
    ++k;
  }
  if (k <= 1) return;
  group_.resize(k);
  alive_.resize(k);
  heads_.assign(k, 0);
  for (std::uint32_t j = 0; j < k; ++j) {
    group_[j] = j;
    alive_[j] = 1;  // at a group's root: its searches still running
  }
  const auto find = [&](std::uint32_t j) {
    while (group_[j] != j) j = group_[j] = group_[group_[j]];
    return j;
  };
  std::uint32_t groups = k;
  while (groups > 1) {
    for (std::uint32_t j = 0; j < k && groups > 1; ++j) {
      std::vector<std::uint32_t>& queue = queues_[j];
      if (heads_[j] == kEnded) continue;
      if (heads_[j] == queue.size()) {
        heads_[j] = kEnded;
        const std::uint32_t r = find(j);
        if (--alive_[r] > 0) continue;
        // Every search of group r has ended: what they met broke off.
        const std::uint32_t off = NewLabel();
        for (std::uint32_t i = 0; i < k; ++i) {
          if (find(i) != r) continue;
          for (std::uint32_t u : queues_[i]) {
            label_[u] = off;
            ++(problem_->IsTerminal(u) ? terms_[off] : others_[off]);
          }
        }
        terms_[l] -= terms_[off];
        others_[l] -= others_[off];
        --groups;
        continue;
      }
      const std::uint32_t u = queue[heads_[j]++];
      for (std::uint32_t y : problem_->Adjacent(u)) {
        if (label_[y] != l) continue;
        if (seen_[y] != mark) {
          seen_[y] = mark;
          owner_[y] = j;
          queue.push_back(y);
          continue;
        }
        const std::uint32_t a = find(owner_[y]);
        const std::uint32_t b = find(j);
        if (a != b) {
          group_[a] = b;
          alive_[b] += alive_[a];
          --groups;
        }
      }
    }
  }
}

}  // namespace termplace
