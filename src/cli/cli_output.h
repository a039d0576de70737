// Text forms of the values the command line prints.
#pragma once

#include <string>
#include <vector>

#include "model/graph_types.h"
#include "reliability/engine.h"

namespace termplace {

/// A reliability with 17 significant digits, so that reading it back gives the same double.
std::string FormatReliability(double value);

/// A sample count: the whole number below 10^5, else two significant digits, "1.2e6".
std::string FormatSampleCount(std::uint64_t count);

/// An estimate with its 95% interval, "0.99993 ± 0.00001 (95%, 1.2e6 samples)": the half-width
/// is the larger distance from the value to an end of the interval, rounded up to two
/// significant digits, and the value is given to the same decimal place. An exact value (no
/// samples) reads "1 ± 0 (95%, 0 samples)".
std::string FormatEstimate(const Evaluation& e);

/// The unreliability of an estimate with its 95% interval, relative to its size, and the certain
/// lower bound: "3.2e-17 (95%: 2.9e-17 to 3.5e-17; at least 1e-17)", with two significant digits
/// past the first one the interval's relative half-width leaves in doubt (three at the least, 17 at
/// the most).
std::string FormatUnreliabilityEstimate(const Evaluation& e);

/// Seconds with microsecond digits.
std::string FormatSeconds(double seconds);

/// Array entries separated by single blanks, "0 1 3 4".
std::string ArrayText(const massiv& values);

/// A rate as a whole number per second, "1234"; "0" before any time has passed.
std::string RateText(double count, double seconds);

}  // namespace termplace
