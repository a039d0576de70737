// Text forms of the values the command line prints.
#pragma once

#include <string>
#include <vector>

#include "model/graph_types.h"

namespace termplace {

/// A reliability with 17 significant digits, so that reading it back gives the same double.
std::string FormatReliability(double value);

/// Seconds with microsecond digits.
std::string FormatSeconds(double seconds);

/// The terminals of a layout as a comma-separated list, "2,5,7".
std::string TerminalListText(const massiv& layout);

/// Array entries separated by single blanks, "0 1 3 4".
std::string ArrayText(const massiv& values);

/// A rate as a whole number per second, "1234"; "0" before any time has passed.
std::string RateText(double count, double seconds);

}  // namespace termplace
