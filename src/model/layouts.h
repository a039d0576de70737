// Terminal layouts: the rules and conversions every command and front end shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/graph_types.h"

namespace termplace {

/// Whether a layout of `count` terminals fits a graph of n vertices: at least one terminal and
/// at least one non-terminal, 1 <= count <= n - 1.
bool TerminalCountFits(std::size_t count, std::size_t n);

/// The terminal vertices of a layout (entries v >= 1 equal to 1), in increasing order.
massiv TerminalList(const massiv& layout);

/// The terminal vertices of a layout in decimal, in increasing order, joined by `separator`
/// ("2, 5, 7" with ", "); "" for a layout without terminals.
std::string TerminalListText(const massiv& layout, std::string_view separator);

/// Rebuilds `work` from `graph`: KAO, FO and PArray copied, Targets resized to n + 1 entries
/// (entries it had keep their values, new ones are 0).
void FillWorkGraph(const Graph& graph, kGraph& work);

}  // namespace termplace
