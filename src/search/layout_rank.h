// The one order in which layouts are ranked, by every search and every process of a run.
#pragma once

namespace termplace {

/// True when a layout of reliability `value` and 1 - R `unreliability` ranks strictly above
/// one of (`otherValue`, `otherUnreliability`): the larger reliability, and where the two are
/// equal as doubles the smaller 1 - R, which still tells apart layouts whose R rounds to the
/// same double. Equal pairs rank neither way; each caller breaks that tie by its own rule.
/// Cost O(1).
bool RanksAbove(double value, double unreliability, double otherValue,
                double otherUnreliability);

}  // namespace termplace
