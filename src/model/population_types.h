// The population types of the genetic search.
#pragma once

#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// The layouts of a population, each of n + 1 entries.
using PopLay = std::vector<massiv>;

/// A population: member k is Layouts[k] with reliability Probs[k].
struct PopLayProb {
  PopLay Layouts;
  massiv2 Probs;
  bool operator==(const PopLayProb&) const = default;
};

}  // namespace termplace
