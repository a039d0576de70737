/*
 * Checks both directions between a time of day and its text, with the time held as a fraction of a
 * day. Reading uses the locale's time separator and refuses anything that is not a valid time;
 * writing follows the locale's time pattern. A last test passes texts through both and expects
 * them back unchanged.
 */
#include "text/time_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_locales.h"

namespace termplace {
namespace {

using testing::CommaLocale;
using testing::PointLocale;

// Adds up whole milliseconds as an integer and divides once, so only one rounding occurs and the
// result can be compared exactly. Days(12, 30, 0) is 45000000 / 86400000, about 0.5208.
double Days(int h, int m, int s, int ms = 0) {
  return static_cast<double>(((h * 60 + m) * 60 + s) * 1000 + ms) / 86400000.0;
}

// Each part has one or two digits and seconds may be left out. Spaces are accepted around the
// whole text but not inside it, so " 0:05:00" passes and "00: 5:00" does not. Hours end at 23, and
// minutes and seconds at 59.
TEST(StrictTextToTime, TableWithColonSeparator) {
  const std::optional<double> no;
  const struct {
    const char* text;
    std::optional<double> days;
  } cases[] = {
      {"00:05:00", 5.0 / 1440.0},
      {" 0:05:00", 5.0 / 1440.0},
      {"0:05:00", 5.0 / 1440.0},
      {"00:05:00 ", 5.0 / 1440.0},
      {"00:00:00", 0.0},
      {"12:00:00", 0.5},
      {"23:59:59", Days(23, 59, 59)},
      {"1:2:3", Days(1, 2, 3)},
      {"12:30", Days(12, 30, 0)},
      {"24:00:00", no},
      {"25:00:00", no},
      {"12:60:00", no},
      {"12:00:60", no},
      {"123:00:00", no},
      {"12:000:00", no},
      {"-1:00:00", no},
      {"00: 5:00", no},
      {"00:05:00:00", no},
      {"12", no},
      {"12::00", no},
      {"12:00:", no},
      {"  :  :  ", no},
      {"__:05:00", no},
      {"12.00.00", no},
      {"ab:cd:ef", no},
      {"", no},
  };
  // Both locales use a colon between time parts, so the decimal separator must make no difference.
  for (const LocaleFormat& locale : {CommaLocale(), PointLocale()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      double days = -1;
      std::string err;
      const bool ok = StrictTextToTime(c.text, locale, &days, &err);
      EXPECT_EQ(ok ? std::optional<double>(days) : std::nullopt, c.days);
      if (!c.days) {
        EXPECT_EQ(err, "'" + std::string(c.text) + "' is not a valid time");
      }
    }
  }
}

// Only the locale's own separator counts: once it is a point, the colon form is refused. Passing
// nullptr for the error text is allowed, on failure too.
TEST(StrictTextToTime, UsesTheLocaleSeparator) {
  const LocaleFormat dotTime{",", ".", "HH.mm.ss"};
  double days = 0;
  ASSERT_TRUE(StrictTextToTime("12.30.00", dotTime, &days, nullptr));
  EXPECT_EQ(days, Days(12, 30, 0));
  EXPECT_FALSE(StrictTextToTime("12:30:00", dotTime, &days, nullptr));
}

// An AM/PM mark anywhere in the pattern switches the hours to the 12-hour clock, where midnight
// and noon both show 12. Quoted text is copied and a doubled quote gives one quote. zzz pads
// milliseconds to three digits, while z drops trailing zeros, so 500 ms reads 5. In the last row
// 0.4 ms past the final millisecond must not carry over to midnight.
TEST(TimeText, LongTimePatterns) {
  const struct {
    double days;
    const char* pattern;
    const char* text;
  } cases[] = {
      {5.0 / 1440.0, "HH:mm:ss", "00:05:00"},
      {5.0 / 1440.0, "H:mm:ss", "0:05:00"},
      {5.0 / 1440.0, "h:mm:ss AP", "12:05:00 AM"},
      {0.0, "HH:mm:ss", "00:00:00"},
      {0.5, "h:mm:ss AP", "12:00:00 PM"},
      {Days(13, 30, 0), "h:mm ap", "1:30 pm"},
      {Days(13, 30, 0), "hh:mm A", "01:30 PM"},
      {Days(13, 30, 0), "HH:mm", "13:30"},
      {Days(13, 30, 0), "HH:mm:ss t", "13:30:00"},
      {Days(1, 2, 3, 45), "h:m:s.zzz", "1:2:3.045"},
      {Days(1, 2, 3, 500), "s.z", "3.5"},
      {Days(1, 2, 3), "HH'h'mm", "01h02"},
      {Days(1, 2, 3), "HH 'o''clock'", "01 o'clock"},
      {Days(1, 2, 3), "HH''mm", "01'02"},
      {Days(1, 2, 3), "HH-mm x", "01-02 x"},
      {Days(1, 2, 3), "'h' HH", "h 01"},
      {0.1, "HH:mm:ss", "02:24:00"},
      {1.25, "HH:mm:ss", "06:00:00"},  // whole days are not a time of day
      {Days(23, 59, 59, 999) + 0.4 / 86400000.0, "HH:mm:ss.zzz", "23:59:59.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The pattern under test is the third member of the locale; the separators stay the same for
    // every row.
    const LocaleFormat locale{",", ":", c.pattern};
    EXPECT_EQ(TimeText(c.days, locale), c.text);
  }
}

// Times such as 00:05:00 have no exact binary fraction of a day, so a writer that merely cut off
// the remainder could show a second too few.
TEST(TimeText, ReadsBackWhatStrictTimeStored) {
  for (const char* text : {"00:05:00", "23:59:59", "12:34:56", "07:00:01"}) {
    double days = 0;
    ASSERT_TRUE(StrictTextToTime(text, CommaLocale(), &days, nullptr)) << text;
    EXPECT_EQ(TimeText(days, CommaLocale()), text);
  }
}

}  // namespace
}  // namespace termplace
