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

/// Relative difference below which two unreliabilities are taken as equal. The engines compute Q
/// to about 1e-15 relative, so the mirror images of one layout (on a grid, say), whose Q differ
/// in their last bits only, tie, and the caller's first-listed rule keeps the lowest-numbered.
inline constexpr double kUnreliabilityTolerance = 1e-12;

/// True when `a` is more reliable than `b`: its Q is smaller by more than
/// kUnreliabilityTolerance of b's. Scores closer than that are ties, which every caller settles
/// by its own first-listed rule.
bool MoreReliable(const LayoutScore& a, const LayoutScore& b);

}  // namespace termplace
