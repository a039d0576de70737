// Evaluating every terminal layout of a small graph, to certify what the search finds.
#pragma once

#include <cstdint>
#include <functional>

#include "model/graph_types.h"

namespace termplace {

/// Layout counts above this are refused: at even a microsecond per layout the run would last
/// longer than anyone waits for a certificate.
inline constexpr std::uint64_t kMaxExhaustiveLayouts = 100'000'000;

/// The binomial coefficient C(n, k), or cap + 1 when it is larger than cap (no overflow).
std::uint64_t LayoutCountCapped(std::uint64_t n, std::uint64_t k, std::uint64_t cap);

/// The best layout found by an exhaustive run.
struct ExhaustiveResult {
  double best = 0;         ///< largest reliability
  massiv bestLayout;       ///< first layout reaching it (n + 1 entries)
  std::uint64_t layouts = 0;  ///< layouts evaluated
};

/// Called after each layout with the number evaluated so far and the total.
using ExhaustiveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// Evaluates with WSN every layout of `terms` terminals on `work` (KAO, FO and PArray filled;
/// Targets is overwritten). Layouts are visited in increasing lexicographic order of their
/// sorted terminal lists and only a strictly better one replaces the best, so among equal
/// reliabilities the lexicographically smallest terminal list is kept.
/// Needs 1 <= terms <= n; `total` is C(n, terms) as the caller counted it.
ExhaustiveResult ExhaustiveSearch(kGraph& work, std::uint16_t terms, std::uint16_t Numb,
                                  std::uint64_t total, const ExhaustiveProgress& progress);

}  // namespace termplace
