// Reading a time of day typed into the time field, and writing a time of day.
#pragma once

#include <string>

#include "text/locale_format.h"

namespace termplace {

/// The error text for a time that does not convert: "'<text>' is not a valid time".
std::string InvalidTimeMessage(const std::string& text);

/// Reads "H:MM:SS" (or "H:MM", seconds 0) with the locale's time separator as a fraction of a
/// day. Each part has one or two digits; hours < 24, minutes and seconds < 60; blanks before
/// and after are allowed (the masked field stores an empty first hour position as a blank).
/// False with InvalidTimeMessage in *err when the text is not such a time.
[[nodiscard]] bool StrictTextToTime(const std::string& text, const LocaleFormat& locale,
                                    double* days, std::string* err);

/// The time of day of `days` (its fraction of a day, to the nearest millisecond) written in the
/// locale's long time format. Pattern letters: h/hh (12-hour when an AM/PM marker is present),
/// H/HH (24-hour), m/mm, s/ss, z (milliseconds as a decimal fraction, trailing zeros dropped),
/// zzz (three digits), AP/A and ap/a (AM/PM markers), t (time zone, left out: a span has
/// none); text in single quotes is copied, '' is a quote, other characters are copied.
std::string TimeText(double days, const LocaleFormat& locale);

}  // namespace termplace
