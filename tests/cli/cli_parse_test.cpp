// Strict reading of option values: what is accepted reads exactly, everything else is refused
// with a message naming the option.
#include "cli/cli_parse.h"

#include <gtest/gtest.h>

namespace termplace {
namespace {

TEST(CliParse, ProbabilityAcceptsOnlyFiniteValuesInHalfOpenUnitInterval) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"0.5", true, 0.5},   {"1", true, 1.0},       {"1.0", true, 1.0},  {"1e-3", true, 0.001},
      {"5E-5", true, 5e-5}, {".25", true, 0.25},    {"0", false, 0},     {"-0.5", false, 0},
      {"1.0000001", false, 0}, {"0.5abc", false, 0}, {"nan", false, 0},  {"inf", false, 0},
      {"", false, 0},       {" 0.5", false, 0},     {"0.5 ", false, 0},  {"+0.5", false, 0},
      {"0,5", false, 0},    {"1e-400", false, 0},   {"0x0.8p0", false, 0},
  };
  for (const Case& c : cases) {
    Parsed<double> p = ParseProbability("--prob", c.text);
    EXPECT_EQ(p.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.value, c.value) << c.text;
    } else {
      EXPECT_NE(p.error.find("--prob"), std::string::npos) << p.error;
    }
  }
}

TEST(CliParse, CountsAreDecimalDigitsFromOneTo65535) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t value;
  };
  // The window would cut 65536 to 0 and 70000 to 4464; here such values are refused outright.
  const Case cases[] = {{"1", true, 1},       {"65535", true, 65535}, {"007", true, 7},
                        {"0", false, 0},      {"65536", false, 0},    {"70000", false, 0},
                        {"-1", false, 0},     {"+3", false, 0},       {"3.0", false, 0},
                        {"0x10", false, 0},   {"", false, 0},         {"1e2", false, 0},
                        {"99999999999999999999999", false, 0}};
  for (const Case& c : cases) {
    Parsed<std::uint16_t> p = ParseCount("--pop", c.text);
    EXPECT_EQ(p.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.value, c.value) << c.text;
    }
  }
}

TEST(CliParse, SeedsCoverTheWholeUnsigned64BitRange) {
  EXPECT_EQ(ParseSeed("--seed", "0").value, 0u);
  EXPECT_EQ(ParseSeed("--seed", "18446744073709551615").value, 18446744073709551615u);
  EXPECT_FALSE(ParseSeed("--seed", "18446744073709551616").ok());
  EXPECT_FALSE(ParseSeed("--seed", "-1").ok());
}

TEST(CliParse, SecondsMustBeFiniteAndPositive) {
  EXPECT_EQ(ParsePositiveSeconds("--time-limit", "0.25").value, 0.25);
  for (const char* bad : {"0", "-1", "inf", "nan", "1s", ""}) {
    EXPECT_FALSE(ParsePositiveSeconds("--time-limit", bad).ok()) << bad;
  }
}

TEST(CliParse, TerminalListBecomesALayoutInAnyOrder) {
  Parsed<massiv> p = ParseTerminalList("--terminals", "4,1", 5);
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.value, (massiv{0, 1, 0, 0, 1, 0}));
}

TEST(CliParse, TerminalListRefusesOutOfRangeRepeatedAndTooManyVertices) {
  struct Case {
    const char* text;
    const char* named;  // part of the message that names the problem
  };
  const Case cases[] = {
      {"0", "'0'"},      {"6", "'6'"},         {"1,1", "listed twice"}, {"1,2,3,4,5", "at most"},
      {"1,2,3,2", "twice"}, {"", "''"},        {"1,", "''"},            {",1", "''"},
      {"1;2", "'1;2'"},  {"1, 2", "' 2'"},     {"-1", "'-1'"},          {"1,,2", "''"},
  };
  for (const Case& c : cases) {
    Parsed<massiv> p = ParseTerminalList("--terminals", c.text, 5);
    EXPECT_FALSE(p.ok()) << c.text;
    EXPECT_NE(p.error.find(c.named), std::string::npos) << c.text << " -> " << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
  // Four of five vertices is the most a layout may hold.
  EXPECT_TRUE(ParseTerminalList("--terminals", "1,2,3,4", 5).ok());
}

TEST(CliParse, TerminalCountMustLeaveAtLeastOneNonTerminal) {
  EXPECT_EQ(CheckTerminalCount("--terms", 3, 4), "");
  EXPECT_NE(CheckTerminalCount("--terms", 4, 4), "");
  EXPECT_NE(CheckTerminalCount("--terms", 0, 4), "");
  EXPECT_NE(CheckTerminalCount("--terms", 1, 1), "");
}

}  // namespace
}  // namespace termplace
