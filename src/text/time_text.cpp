/*
 * Converts between a time of day as text and a double holding a fraction of a day. Reading trims
 * blanks, splits at the locale's separator, checks the parts and divides a whole number of
 * milliseconds by the length of a day. Writing goes back to whole milliseconds, splits them into
 * clock parts and walks the locale's pattern once, where each branch appends its text and moves
 * the position past the letters it used.
 */
#include "text/time_text.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace termplace {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// A part of one or two decimal digits, or -1.
int PartValue(std::string_view part) {
  // Two digits at most keep the value within 0 to 99, so "7" and "07" pass while "007" is refused.
  if (part.empty() || part.size() > 2) return -1;
  int value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string TwoDigits(int value) {
  std::string out;
  if (value < 10) out.push_back('0');
  out += std::to_string(value);
  return out;
}

// Length of the run of `c` starting at `pos`.
std::size_t RunLength(std::string_view pattern, std::size_t pos, char c) {
  std::size_t end = pos;
  while (end < pattern.size() && pattern[end] == c) ++end;
  return end - pos;
}

bool HasAmPmMarker(std::string_view pattern) {
  bool quoted = false;
  for (const char c : pattern) {
    // A doubled quote flips the flag twice and leaves it as it was, so '' needs no case of its
    // own.
    if (c == '\'')
      quoted = !quoted;
    else if (!quoted && (c == 'A' || c == 'a'))
      return true;
  }
  return false;
}

}  // namespace

std::string InvalidTimeMessage(const std::string& text) {
  return "'" + text + "' is not a valid time";
}

bool StrictTextToTime(const std::string& text, const LocaleFormat& locale, double* days,
                      std::string* err) {
  const auto failure = [&] {
    if (err) *err = InvalidTimeMessage(text);
    return false;
  };
  const std::string& separator = locale.timeSeparator;
  // find() with an empty separator matches at 0 each time and nothing is removed, so the splitting
  // loop below would never end.
  if (separator.empty()) return failure();

  std::string_view view(text);
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);

  std::vector<std::string_view> parts;
  for (;;) {
    // Without a further separator the rest becomes the last part: "5" gives one part, and "1::2"
    // three with an empty middle one. Both are refused below.
    const std::size_t at = view.find(separator);
    parts.push_back(view.substr(0, at));
    if (at == std::string_view::npos) break;
    view.remove_prefix(at + separator.size());
  }
  if (parts.size() < 2 || parts.size() > 3) return failure();

  const int hours = PartValue(parts[0]);
  const int minutes = PartValue(parts[1]);
  const int seconds = parts.size() == 3 ? PartValue(parts[2]) : 0;
  // The -1 of PartValue is caught here for all parts together, before *days is written, so a
  // refused text leaves *days as it was.
  if (hours < 0 || hours >= 24 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60) {
    return failure();
  }
  // One exact integer divided once: 00:05:00 gives exactly the double nearest to 5/1440.
  const std::int64_t ms = ((hours * 60LL + minutes) * 60LL + seconds) * 1000LL;
  *days = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return true;
}

std::string TimeText(double days, const LocaleFormat& locale) {
  // The sign is dropped, so -0.25 reads as 6 o'clock just like 0.25; infinity and NaN become
  // midnight.
  double fraction = std::isfinite(days) ? std::fabs(days - std::trunc(days)) : 0.0;
  // Rounding can reach a full day: a fraction of 0.999999999 gives 86,400,000, which the remainder
  // turns into midnight instead of hour 24.
  std::int64_t ms = std::llround(fraction * static_cast<double>(kMsPerDay)) % kMsPerDay;
  const int hour = static_cast<int>(ms / 3'600'000);
  const int minute = static_cast<int>(ms / 60'000 % 60);
  const int second = static_cast<int>(ms / 1000 % 60);
  const int milli = static_cast<int>(ms % 1000);

  const std::string_view pattern(locale.longTimeFormat);
  // Looked up before the walk, because the marker can stand after the hour letters whose value it
  // changes.
  const bool twelveHour = HasAmPmMarker(pattern);
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;

  std::string out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '\'') {
      // Quoted literal; '' inside or outside quotes stands for one quote.
      if (pos + 1 < pattern.size() && pattern[pos + 1] == '\'') {
        out.push_back('\'');
        pos += 2;
        continue;
      }
      // A quote that is never closed copies everything up to the end of the pattern.
      ++pos;
      while (pos < pattern.size()) {
        if (pattern[pos] == '\'') {
          if (pos + 1 < pattern.size() && pattern[pos + 1] == '\'') {
            out.push_back('\'');
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        out.push_back(pattern[pos++]);
      }
      continue;
    }

    const std::size_t run = RunLength(pattern, pos, c);
    const bool two = run >= 2;
    switch (c) {
      case 'h':
      case 'H': {
        const int value = (c == 'h' && twelveHour) ? hour12 : hour;
        out += two ? TwoDigits(value) : std::to_string(value);
        pos += two ? 2 : 1;
        break;
      }
      case 'm':
        out += two ? TwoDigits(minute) : std::to_string(minute);
        pos += two ? 2 : 1;
        break;
      case 's':
        out += two ? TwoDigits(second) : std::to_string(second);
        pos += two ? 2 : 1;
        break;
      case 'z':
        if (run >= 3) {
          out += TwoDigits(milli / 10) + std::to_string(milli % 10);
          pos += 3;
        } else {
          // 45 ms gives "045" and 120 ms gives "12"; the size test keeps a single "0" for zero.
          std::string digits = TwoDigits(milli / 10) + std::to_string(milli % 10);
          while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
          out += digits;
          pos += 1;
        }
        break;
      case 'A':
      case 'a': {
        const bool upper = c == 'A';
        std::string marker = hour < 12 ? "AM" : "PM";
        if (!upper) marker = hour < 12 ? "am" : "pm";
        out += marker;
        const char partner = upper ? 'P' : 'p';
        pos += (pos + 1 < pattern.size() && pattern[pos + 1] == partner) ? 2 : 1;
        break;
      }
      case 't':
        // A span has no time zone: drop the letters and the blank that set them apart.
        pos += run;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        break;
      default:
        // Separators are copied from the pattern itself; locale.timeSeparator matters only for
        // reading.
        out.push_back(c);
        ++pos;
        break;
    }
  }
  return out;
}

}  // namespace termplace
