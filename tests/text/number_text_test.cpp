/*
 * Pins down which texts convert to numbers and what the others yield: an empty optional, a
 * fallback or an error text. Floating-point reading depends on the locale's decimal separator,
 * while integer reading takes no locale. The 16-bit readers accept the same texts as TextToInt32
 * in these tables and keep the low 16 bits of the result.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "test_locales.h"

namespace termplace {
namespace {

using testing::CommaLocale;
using testing::PointLocale;

// An empty optional means that the text must be refused under that locale, so one row can expect a
// value from one locale and a refusal from the other.
struct NumberCase {
  const char* text;
  std::optional<double> comma;  // result under the comma locale
  std::optional<double> point;  // result under the point locale
};

// Spaces around the number are allowed but a tab is not, and a digit must stand on both sides of
// the separator. Rounding is to the nearest double with ties to even: 9007199254740993 is 2^53 +
// 1, halfway between two doubles, and reads as 2^53.
TEST(TextToFloat, TableUnderCommaAndPointLocales) {
  const std::optional<double> no;
  const NumberCase cases[] = {
      {"0,5", 0.5, no},
      {"0.5", no, 0.5},
      {"0,1", 0.1, no},
      {"1", 1.0, 1.0},
      {"+3", 3.0, 3.0},
      {"-0", -0.0, -0.0},
      {"  -1,25e2  ", -125.0, no},
      {" 7 ", 7.0, 7.0},
      {"1E3", 1000.0, 1000.0},
      {"1e+3", 1000.0, 1000.0},
      {"2,5E-1", 0.25, no},
      {"2.5E-1", no, 0.25},
      {"5E-5", 5e-5, 5e-5},
      {"1e0000000000000000000001", 10.0, 10.0},
      {"0e999999999999", 0.0, 0.0},
      // correct rounding of long and halfway texts
      {"0,30000000000000004", 0.1 + 0.2, no},
      {"9007199254740993", 9007199254740992.0, 9007199254740992.0},
      {"2.4703282292062328e-324", no, std::numeric_limits<double>::denorm_min()},
      {"1.7976931348623157e308", no, std::numeric_limits<double>::max()},
      // overflow does not convert; underflow reads as zero
      {"1e400", no, no},
      {"-1.8e308", no, no},
      {"1e-400", 0.0, 0.0},
      // syntax refused
      {"", no, no},
      {"   ", no, no},
      {",5", no, no},
      {".5", no, no},
      {"5,", no, no},
      {"5.", no, no},
      {"1 000", no, no},
      {"1.000,5", no, no},
      {"1,000.5", no, no},
      {"1,5,5", no, no},
      {"1e", no, no},
      {"1e+", no, no},
      {"e5", no, no},
      {"--1", no, no},
      {"+-1", no, no},
      {"- 1", no, no},
      {"0x10", no, no},
      {"1\t", no, no},
      {"INF", no, no},
      {"NaN", no, no},
      {"abc", no, no},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToFloat(c.text, CommaLocale()), c.comma);
    EXPECT_EQ(TextToFloat(c.text, PointLocale()), c.point);
  }
  // -0.0 compares equal to 0.0, so the table cannot see a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(*TextToFloat("-0", CommaLocale())));
}

// A valid zero must win over the fallback: "0" gives 0.0 even though 0.5 is offered.
TEST(TextToFloat, FallbackOnlyWhenTheTextDoesNotConvert) {
  EXPECT_EQ(TextToFloatDef("0,1", 0.01, PointLocale()), 0.01);
  EXPECT_EQ(TextToFloatDef("0,1", 0.01, CommaLocale()), 0.1);
  EXPECT_EQ(TextToFloatDef("0", 0.5, CommaLocale()), 0.0);
  EXPECT_EQ(TextToFloatDef("", 0.5, CommaLocale()), 0.5);
}

// Leading spaces pass, trailing ones do not. Decimal text must fit the signed range, but
// hexadecimal text may fill all 32 bits and is read as two's complement: $FFFFFFFF gives -1, while
// $100000000 needs a 33rd bit and is refused. Leading zeros do not count towards that width.
TEST(TextToInt32, Table) {
  const std::optional<std::int32_t> no;
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"18", 18},
      {"00012", 12},
      {"+7", 7},
      {"-1", -1},
      {"   42", 42},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", no},
      {"-2147483649", no},
      {"99999999999999999999", no},
      {"$FF", 255},
      {"$ff", 255},
      {"xFF", 255},
      {"XfF", 255},
      {"0xff", 255},
      {"0XFF", 255},
      {"-$10", -16},
      {"+0x10", 16},
      {"$FFFFFFFF", -1},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"$000000001", 1},
      {"$100000000", no},
      {"$", no},
      {"0x", no},
      {"x", no},
      {"$G", no},
      {"$ 5", no},
      {"$-5", no},
      {"42 ", no},
      {"12a", no},
      {"1.5", no},
      {"1,5", no},
      {"1e3", no},
      {"", no},
      {" ", no},
      {"-", no},
      {"- 5", no},
      {"abc", no},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToInt32(c.text), c.value);
  }
}

// The text is read as a 32-bit integer first and cut afterwards: 70000 - 65536 = 4464, and -1
// becomes 65535. A cut that gives 0, as for 65536, is a result and not a reason to fall back,
// whereas 2147483648 fails the first step and yields the fallback 7.
TEST(TextToIntDef, CutsToTheLow16BitsAndFallsBackOnlyOnBadText) {
  const struct {
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {"70000", 4464}, {"-1", 65535},        {"65535", 65535},   {"65536", 0},
      {"-65536", 0},   {"$FFFFFFFF", 65535}, {"-2147483648", 0}, {"abc", 7},
      {"", 7},         {"2147483648", 7},    {"$1FFFF", 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToIntDef(c.text, 7), c.value);
  }
}

TEST(StrictTextToInt, ValueOrErrorText) {
  std::uint16_t value = 0;
  std::string err;
  ASSERT_TRUE(StrictTextToInt("5", &value, &err));
  EXPECT_EQ(value, 5);
  // err starts empty, so this shows that success writes no message.
  EXPECT_TRUE(err.empty());

  // Strict concerns the syntax, not the 16-bit range: a larger number is still cut.
  ASSERT_TRUE(StrictTextToInt("70000", &value, &err));
  EXPECT_EQ(value, 4464);

  for (const std::string text : {"abc", "", "2147483648", "5 "}) {
    EXPECT_FALSE(StrictTextToInt(text, &value, &err));
    // The message quotes the text as given, including the trailing space of "5 ".
    EXPECT_EQ(err, "'" + text + "' is not a valid integer value");
  }
}

TEST(IntegerText, UnsignedDecimalWithoutLeadingZeros) {
  EXPECT_EQ(IntegerText(0), "0");
  EXPECT_EQ(IntegerText(4464), "4464");
  EXPECT_EQ(IntegerText(65535), "65535");
}

}  // namespace
}  // namespace termplace
