// A reliability beside its complement, each computed on its own.
#pragma once

namespace termplace {

/// A measure and its complement, each summed from the outcomes it covers: the unreliability is
/// never formed as 1 - reliability, so it keeps its relative precision where the reliability
/// rounds to 1 (a layout with R = 1 - 1e-30 has the double R 1, and Q 1e-30 to 15 digits).
struct MeasurePair {
  double reliability = 0.0;    ///< probability of the outcomes in which the event holds
  double unreliability = 1.0;  ///< probability of the outcomes in which it fails
};

}  // namespace termplace
