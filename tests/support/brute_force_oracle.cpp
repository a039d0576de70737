/*
 * Computes exact reliability values by trying every on/off choice of the undecided vertices.
 * Enumerate does the work: for each choice it walks outward from the first terminal and files the
 * choice's probability by how many non-terminals were reached, or under the failures if a terminal
 * was missed. It leaves the terminals' own factor out of these sums and returns it, so each caller
 * must multiply it in. The public functions differ only in which sums they add up, and cost
 * doubles with each undecided vertex.
 */
#include "brute_force_oracle.h"

#include <algorithm>
#include <vector>

#include "test_graphs.h"

namespace termplace::oracle {

namespace {

// Adds the probability of every assignment in which the terminals are joined to total[k], k the
// number of present non-terminals in their piece, and of every assignment in which they are not
// to *apart; returns the terminals' own factor.
long double Enumerate(const kGraph& graph, const massiv2& S, std::vector<long double>& total,
                      long double* apart = nullptr) {
  const std::size_t n = graph.KAO.size() - 1;
  std::vector<std::size_t> open;
  std::vector<char> present(n + 1, 0);
  std::size_t first = 0;
  std::size_t terminals = 0;
  long double termFactor = 1;
  for (std::size_t v = 1; v <= n; ++v) {
    if (graph.Targets[v] == 1) {
      if (first == 0) first = v;
      ++terminals;
      termFactor *= S[v];
      present[v] = 1;
    } else if (S[v] == 1) {
      // A state of 0 matches no branch and stays absent, so fixed vertices never enter the mask.
      present[v] = 1;
    } else if (S[v] > 0) {
      open.push_back(v);
    }
  }
  total.assign(n + 1, 0);
  // total is already sized and zeroed here, so callers can still loop over it.
  if (first == 0) return 0;

  std::vector<std::size_t> stack;
  std::vector<char> seen(n + 1);
  // With no undecided vertex this runs once with weight 1. States 0.5 and 0.25 under mask 1 weigh
  // 0.5 * 0.75 = 0.375.
  for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << open.size()); ++mask) {
    long double weight = 1;
    for (std::size_t i = 0; i < open.size(); ++i) {
      const bool on = ((mask >> i) & 1u) != 0;
      present[open[i]] = on ? 1 : 0;
      weight *=
          on ? static_cast<long double>(S[open[i]]) : 1 - static_cast<long double>(S[open[i]]);
    }
    // Depth-first walk of the present piece of the first terminal.
    std::fill(seen.begin(), seen.end(), 0);
    stack.assign(1, first);
    seen[first] = 1;
    std::size_t terminalsIn = 0;
    std::size_t othersIn = 0;
    while (!stack.empty()) {
      const std::size_t u = stack.back();
      stack.pop_back();
      (graph.Targets[u] == 1 ? terminalsIn : othersIn) += 1;
      for (std::size_t i = graph.KAO[u - 1]; i < graph.KAO[u]; ++i) {
        const std::size_t w = graph.FO[i];
        if (!seen[w] && present[w]) {
          // Marked when pushed, not when popped, so a vertex reached along two edges is counted
          // once.
          seen[w] = 1;
          stack.push_back(w);
        }
      }
    }
    if (terminalsIn == terminals) {
      total[othersIn] += weight;
    } else if (apart != nullptr) {
      *apart += weight;
    }
  }
  return termFactor;
}

}  // namespace

double Reliability(const kGraph& graph, const massiv2& S, std::uint16_t Numb) {
  std::vector<long double> total;
  const long double termFactor = Enumerate(graph, S, total);
  long double sum = 0;
  for (std::size_t k = Numb; k < total.size(); ++k) sum += total[k];
  return static_cast<double>(sum * termFactor);
}

double Unreliability(const kGraph& graph, const massiv2& S, std::uint16_t Numb) {
  std::vector<long double> total;
  long double failing = 0;
  const long double termFactor = Enumerate(graph, S, total, &failing);
  // Needed for a graph without terminals: every sum below would be 0 and the result 0 instead of
  // 1.
  if (termFactor == 0) return 1.0;
  for (std::size_t k = 0; k < std::min<std::size_t>(Numb, total.size()); ++k) failing += total[k];
  // Some terminal absent: the first one, or the first present and the second absent, ...
  long double termFailing = 0;
  long double termWorking = 1;
  for (std::size_t v = 1; v < graph.Targets.size(); ++v) {
    if (graph.Targets[v] != 1) continue;
    // Terminals of 0.9 and 0.8 give 0.1 + 0.9 * 0.2 = 0.28, with no subtraction from a total near
    // 1.
    termFailing += termWorking * (1 - static_cast<long double>(S[v]));
    termWorking *= S[v];
  }
  return static_cast<double>(termFailing + termFactor * failing);
}

std::vector<double> ReliabilityForEveryNumb(const kGraph& graph, const massiv2& S) {
  std::vector<long double> total;
  const long double termFactor = Enumerate(graph, S, total);
  std::vector<double> out(total.size(), 0.0);
  long double sum = 0;
  // The test comes before the decrement, so the unsigned index stops after 0 without wrapping.
  // Running downwards makes sum the tail from k on.
  for (std::size_t k = total.size(); k-- > 0;) {
    sum += total[k];
    out[k] = static_cast<double>(sum * termFactor);
  }
  return out;
}

double LayoutUnreliability(kGraph graph, const std::vector<std::uint16_t>& terms,
                           std::uint16_t Numb) {
  // graph is the function's own copy. Targets must be set before StatesOf derives the states from
  // it.
  graph.Targets.assign(graph.KAO.size(), 0);
  for (const std::uint16_t t : terms) graph.Targets[t] = 1;
  return Unreliability(graph, testing::StatesOf(graph), Numb);
}

}  // namespace termplace::oracle
