// How two layouts are compared: by their unreliability first, since it keeps its precision
// where the reliability rounds to 1.
#pragma once

namespace termplace {

/// A layout's reliability R and its unreliability Q = 1 - R. Q is computed apart from R (the
/// probability of the failing outcomes), so it tells layouts apart where R rounds to 1: on a
/// network of nodes that work with probability 0.99, good layouts have Q near 1e-30 and R is
/// 1.0 for all of them.
struct LayoutScore {
  double r = 0;  ///< reliability R
  double q = 1;  ///< unreliability Q = 1 - R
  bool operator==(const LayoutScore&) const = default;
};

/// The score of a reliability known only as R (a value from outside the engines): Q = 1 - R,
/// exact where R is at most 0.5 and within one rounding of R otherwise.
LayoutScore ScoreOfReliability(double r);

/// True when `a` is more reliable than `b`: the smaller Q; on equal Q, the larger R. Equal
/// scores are ties, which every caller settles by its own first-listed rule.
bool MoreReliable(const LayoutScore& a, const LayoutScore& b);

}  // namespace termplace
