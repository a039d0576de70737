/*
 * Pins down how doubles become text: a 15-digit form, a form with every digit needed, and two
 * forms cut to what an interval supports. Tables hold the comma-locale text, and WithPoint derives
 * the point-locale text from it, so each row checks both locales. Seeded random loops then feed
 * the text to TextToFloat, which ties the writers to the reader.
 */
#include "text/float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "test_locales.h"
#include "text/number_text.h"

namespace termplace {
namespace {

using testing::CommaLocale;
using testing::PointLocale;

// One value and its expected text, shared by the FloatText and FullFloatText tables.
struct FloatCase {
  double value;
  const char* commaText;  // the point locale expects the same with '.' for ','
};

// Swaps every comma for a point, which works because the expected texts use a comma only as the
// decimal separator.
std::string WithPoint(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return text;
}

// The rows fix 15 significant digits, no sign on zero, and fixed form from 0.0001 up to but not
// including 1E15. The form is chosen after rounding: 999999999999999.9 rounds to 1E15 and so takes
// the exponent form, although the value itself is below the limit.
TEST(FloatText, TableUnderCommaAndPointLocales) {
  const FloatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.5, "0,5"},
      {1.0, "1"},
      {100.0, "100"},
      {-0.001, "-0,001"},
      {1234.5, "1234,5"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3.0, "0,333333333333333"},
      {2.0 / 3.0, "0,666666666666667"},
      {std::nextafter(1.0, 0.0), "1"},
      {123456789012345.6, "123456789012346"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {1.5e15, "1,5E15"},
      {-1e15, "-1E15"},
      {123456789012345678.0, "1,23456789012346E17"},
      {1e300, "1E300"},
      {DBL_MAX, "1,79769313486232E308"},
      {0.0001, "0,0001"},
      {std::nextafter(0.0001, 0.0), "0,0001"},  // rounds up to the fixed-form boundary
      {0.00012345, "0,00012345"},
      {5e-5, "5E-5"},
      {-2.5e-7, "-2,5E-7"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.commaText);
    EXPECT_EQ(FloatText(c.value, CommaLocale()), c.commaText);
    EXPECT_EQ(FloatText(c.value, PointLocale()), WithPoint(c.commaText));
  }
}

TEST(FloatText, NonFiniteValues) {
  EXPECT_EQ(FloatText(std::numeric_limits<double>::infinity(), CommaLocale()), "INF");
  EXPECT_EQ(FloatText(-std::numeric_limits<double>::infinity(), CommaLocale()), "-INF");
  EXPECT_EQ(FloatText(std::numeric_limits<double>::quiet_NaN(), CommaLocale()), "NAN");
}

// This separator takes two bytes in UTF-8, so code that copied or compared a single char would
// split it. The last line checks that the reader accepts the same separator.
TEST(FloatText, MultiByteSeparatorIsWrittenWhole) {
  const LocaleFormat arabic{"\u066B", ":", "HH:mm:ss"};
  EXPECT_EQ(FloatText(2.5, arabic), "2\u066B5");
  EXPECT_EQ(FloatText(-2.5e-7, arabic), "-2\u066B5E-7");
  EXPECT_EQ(TextToFloat("2\u066B5", arabic), 2.5);
}

// A field rewritten with float text must read back to a value with the same float text,
// in fixed and exponent form, so committing a field again does not drift.
TEST(FloatText, ReadingTheTextBackGivesTheSameText) {
  // The fixed seed makes a failing value reproducible.
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 300);
  for (int i = 0; i < 20000; ++i) {
    // Exponents down to -320 reach subnormal values and zero, while the upper end stays near
    // 1E301, below overflow.
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    for (const LocaleFormat& locale : {CommaLocale(), PointLocale()}) {
      const std::string text = FloatText(value, locale);
      const auto back = TextToFloat(text, locale);
      // ASSERT stops at the first failure, and has to here because the next line dereferences
      // back.
      ASSERT_TRUE(back.has_value()) << text;
      ASSERT_EQ(FloatText(*back, locale), text) << value;
      if (value != 0) {
        // Rounding to 15 significant digits moves a value by at most 5e-15 of itself, so 1e-14
        // leaves a margin. For the smallest subnormals the bound underflows to 0 and the value
        // must come back exactly.
        ASSERT_LE(std::fabs(*back - value), std::fabs(value) * 1e-14) << text;
      }
    }
  }
}

// Unlike FloatText, the digits are not capped at 15: 0.9891840000000001 keeps its last 1. Fixed
// form also reaches further, with 1e16 written out and 1e17 the first row in exponent form.
TEST(FullFloatText, EveryDigitTheDoubleNeeds) {
  const FloatCase cases[] = {
      {0.0, "0"},
      {0.1, "0,1"},
      {0.9891840000000001, "0,9891840000000001"},
      {0.99999999999999989, "0,9999999999999999"},
      {1.0 - 1.9326389e-8, "0,999999980673611"},
      {1.9326389e-8, "1,9326389E-8"},
      {-5e-5, "-5E-5"},
      {1e16, "10000000000000000"},
      {1e17, "1E17"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(FullFloatText(c.value, CommaLocale()), c.commaText) << c.value;
    EXPECT_EQ(FullFloatText(c.value, PointLocale()), WithPoint(c.commaText)) << c.value;
  }
  // The text reads back as the same double.
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 5000; ++i) {
    // Values crowd towards 1, where neighbouring doubles differ only in the 16th digit. At the far
    // end 1 - 1e-17 rounds to 1 itself.
    const double value = 1.0 - std::pow(10.0, -17.0 * unit(random));
    EXPECT_EQ(TextToFloat(FullFloatText(value, CommaLocale()), CommaLocale()), value);
  }
}

// The half width's leading digit sets the last decimal kept: 0.03 gives two decimals, 0.4 gives
// one and 2.0 gives none. Zeros are kept up to that place, so 0.5 with 0.03 reads 0,50.
TEST(EstimateText, OnlyTheDigitsTheIntervalSupports) {
  const struct {
    double value;
    double halfWidth;
    const char* commaText;
  } cases[] = {
      {0.999999802026398, 1.1e-8, "0,99999980"},
      {0.5, 0.03, "0,50"},
      {0.987654321, 0.4, "1,0"},
      {0.987654321, 2.0, "1"},
      {0.123, 0.0, "0,123"},  // no interval: every digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EstimateText(c.value, c.halfWidth, CommaLocale()), c.commaText) << c.value;
    EXPECT_EQ(EstimateText(c.value, c.halfWidth, PointLocale()), WithPoint(c.commaText));
  }
}

// Here small values keep their leading digits instead of becoming 0. With half width 1.1e-8 the
// value 1.9837e-7 is rounded at 1e-8 and reads 2E-7; with 1.1e-10 it is rounded at 1e-10 and reads
// 1,984E-7.
TEST(EstimateSignificantText, SignificantDigitsTheIntervalSupports) {
  const struct {
    double value;
    double halfWidth;
    const char* commaText;
  } cases[] = {
      {1.9837e-7, 1.1e-8, "2E-7"},   {1.9837e-7, 1.1e-10, "1,984E-7"},
      {3.25e-30, 5e-29, "3E-30"},  // an interval wider than the value: one digit still
      {0.0123456, 0.0004, "0,0123"}, {4.5e-12, 0.0, "4,5E-12"},  // no interval: every digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EstimateSignificantText(c.value, c.halfWidth, CommaLocale()), c.commaText) << c.value;
    EXPECT_EQ(EstimateSignificantText(c.value, c.halfWidth, PointLocale()), WithPoint(c.commaText));
  }
}

}  // namespace
}  // namespace termplace
