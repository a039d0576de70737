// The locales the text tests run their conversions under.
#pragma once

#include "text/locale_format.h"

namespace termplace::testing {

/// Decimal comma, colon between time parts.
inline LocaleFormat CommaLocale() { return {",", ":", "HH:mm:ss"}; }
/// Decimal point, colon between time parts.
inline LocaleFormat PointLocale() { return {".", ":", "HH:mm:ss"}; }

}  // namespace termplace::testing
