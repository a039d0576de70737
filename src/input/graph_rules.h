// The rules a graph in compressed adjacency form must obey before anything walks it.
#pragma once

#include <string>

#include "model/graph_types.h"

namespace termplace {

/// Checks the rules of the compressed adjacency form; false when one breaks, with a message in
/// *err naming the rule, where it breaks, and a likely cause where one is known. Costs
/// O(n + m log m) for n vertices and m FO entries (the back-listing check sorts the edges).
[[nodiscard]] bool CheckGraphRules(const massiv& KAO, const massiv& FO, std::string* err);

}  // namespace termplace
