#include "cli/exhaustive.h"

#include <algorithm>
#include <vector>

#include "reliability/layout_evaluation.h"

namespace termplace {

std::uint64_t LayoutCountCapped(std::uint64_t n, std::uint64_t k, std::uint64_t cap) {
  if (k > n) return 0;
  k = std::min(k, n - k);
  // C(n, i) grows with i up to n / 2, so once a partial value passes cap the result does too.
  // Each step multiplies a value <= cap by at most n: no overflow for the caps and n we use.
  std::uint64_t c = 1;
  for (std::uint64_t i = 0; i < k; ++i) {
    c = c * (n - i) / (i + 1);
    if (c > cap) return cap + 1;
  }
  return c;
}

ExhaustiveResult ExhaustiveSearch(kGraph& work, std::uint16_t terms, std::uint16_t Numb,
                                  std::uint64_t total, const ExhaustiveProgress& progress) {
  ExhaustiveResult result;
  const std::size_t n = VertexCountOf(work.KAO);
  if (terms == 0 || terms > n) return result;

  // pick[i] is the i-th terminal (1-based, increasing); layout mirrors it.
  std::vector<std::size_t> pick(terms);
  massiv layout(n + 1, 0);
  for (std::size_t i = 0; i < terms; ++i) {
    pick[i] = i + 1;
    layout[i + 1] = 1;
  }
  work.Targets.assign(n + 1, 0);
  result.best = -1;
  while (true) {
    double r = WSN(work, layout, Numb);
    ++result.layouts;
    if (r > result.best) {
      result.best = r;
      result.bestLayout = layout;
    }
    if (progress) progress(result.layouts, total);

    // Next combination: advance the rightmost terminal that still has room to move.
    std::size_t i = terms;
    while (i > 0 && pick[i - 1] == n - terms + i) --i;
    if (i == 0) break;
    --i;
    for (std::size_t j = i; j < terms; ++j) layout[pick[j]] = 0;
    ++pick[i];
    for (std::size_t j = i + 1; j < terms; ++j) pick[j] = pick[j - 1] + 1;
    for (std::size_t j = i; j < terms; ++j) layout[pick[j]] = 1;
  }
  return result;
}

}  // namespace termplace
