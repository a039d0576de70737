// The population types of the genetic search.
#pragma once

#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// The layouts of a population, each of n + 1 entries.
using PopLay = std::vector<massiv>;

/// A population: member k is Layouts[k] with reliability Probs[k] and unreliability Unrel[k]
/// (1 - Probs[k], computed apart; see LayoutScore). Unrel may be shorter than Probs: a member
/// it does not reach has 1 - Probs[k].
struct PopLayProb {
  PopLay Layouts;
  massiv2 Probs;
  massiv2 Unrel;
  bool operator==(const PopLayProb&) const = default;
};

}  // namespace termplace
