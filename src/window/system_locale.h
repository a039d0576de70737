// The number and time format of the user's locale, as the core's conversions take it.
#pragma once

#include <QLocale>
#include <QString>

#include "text/locale_format.h"

namespace termplace {

/// Decimal separator, time separator (from the short time format) and long time format of
/// `locale`; any time-zone part of the long time format is left out, since the program shows
/// times of day and spans only.
LocaleFormat LocaleFormatFrom(const QLocale& locale);

/// The format of the user's locale (QLocale::system()).
LocaleFormat SystemLocaleFormat();

/// The time pattern without its time-zone tokens ("t"), and the blanks around them.
QString WithoutTimeZone(const QString& timeFormat);

/// The one punctuation character between the hour and the minute of a time pattern; ":"
/// when there is none (or words stand there instead).
QString TimeSeparatorOf(const QString& timeFormat);

}  // namespace termplace
