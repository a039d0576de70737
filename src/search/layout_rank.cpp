/*
 * Compares reliabilities exactly, without a tolerance, and consults the unreliabilities only when
 * those are equal.
 */
#include "search/layout_rank.h"

namespace termplace {

bool RanksAbove(double value, double unreliability, double otherValue,
                double otherUnreliability) {
  if (value != otherValue) return value > otherValue;
  return unreliability < otherUnreliability;
}

}  // namespace termplace
