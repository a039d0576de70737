#include "model/layout_score.h"

namespace termplace {

LayoutScore ScoreOfReliability(double r) { return LayoutScore{r, 1.0 - r}; }

bool MoreReliable(const LayoutScore& a, const LayoutScore& b) {
  // Q alone: two layouts whose R are the same double, or differ only by the rounding noise in
  // the last bits of a value near 1, are told apart by their failure probabilities; Q's own
  // rounding noise is no difference.
  return a.q < b.q * (1.0 - kUnreliabilityTolerance);
}

}  // namespace termplace
