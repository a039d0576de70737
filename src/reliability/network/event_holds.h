// The event every engine measures, decided from what a search from the first terminal reached.
#pragma once

#include <cstdint>

namespace termplace {

/// Whether the event holds once the first terminal's piece of working vertices has reached
/// `terminalsReached` terminals (the first one included) of `terminals` in all, and
/// `othersReached` non-terminals: every terminal is in it and at least numb non-terminals.
/// The one statement of the event; the searches that feed it differ by engine. Cost O(1).
inline bool EventHolds(std::uint32_t terminalsReached, std::uint32_t terminals,
                       std::uint32_t othersReached, std::uint32_t numb) {
  return terminalsReached >= terminals && othersReached >= numb;
}

}  // namespace termplace
