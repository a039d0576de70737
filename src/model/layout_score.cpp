#include "model/layout_score.h"

namespace termplace {

LayoutScore ScoreOfReliability(double r) { return LayoutScore{r, 1.0 - r}; }

bool MoreReliable(const LayoutScore& a, const LayoutScore& b) {
  // Q first: two layouts whose R are the same double, or differ only by the rounding noise in
  // the last bits of a value near 1, are told apart by their failure probabilities.
  if (a.q != b.q) return a.q < b.q;
  return a.r > b.r;
}

}  // namespace termplace
