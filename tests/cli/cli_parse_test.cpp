// Strict reading of option values: what is accepted reads exactly, everything else is refused
// with a message naming the option.
#include "cli/cli_parse.h"

#include "cli/run_options.h"

#include <gtest/gtest.h>

namespace termplace {
namespace {

// Zero is refused and one is accepted. The whole text has to be the number, so blanks, a leading
// plus, a decimal comma and hexadecimal forms fail. 1e-400 is positive on paper but too small for
// a double, so it is refused rather than stored as 0.
TEST(CliParse, ProbabilityAcceptsOnlyFiniteValuesInHalfOpenUnitInterval) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // clang-format off
  const Case cases[] = {
      {"0.5", true, 0.5},   {"1", true, 1.0},       {"1.0", true, 1.0},  {"1e-3", true, 0.001},
      {"5E-5", true, 5e-5}, {".25", true, 0.25},    {"0", false, 0},     {"-0.5", false, 0},
      {"1.0000001", false, 0}, {"0.5abc", false, 0}, {"nan", false, 0},  {"inf", false, 0},
      {"", false, 0},       {" 0.5", false, 0},     {"0.5 ", false, 0},  {"+0.5", false, 0},
      {"0,5", false, 0},    {"1e-400", false, 0},   {"0x0.8p0", false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // No accepted probability is -1, so finding it unchanged after a refusal shows that the output
    // was left alone.
    double value = -1;
    std::string err;
    EXPECT_EQ(ParseProbability("--prob", c.text, &value, &err), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_NE(err.find("--prob"), std::string::npos) << err;
      EXPECT_EQ(value, -1) << "a refused text stores nothing";
    }
  }
}

TEST(CliParse, ALongTextIsEchoedOnlyInPart) {
  // A million digits that would read as a number if the final x did not spoil them. The message
  // may quote only the beginning, followed by dots, so its length does not grow with the input.
  const std::string text = "0." + std::string(1'000'000, '5') + "x";
  double value = 0;
  std::string err;
  EXPECT_FALSE(ParseProbability("--prob", text, &value, &err));
  EXPECT_NE(err.find("got '0.555"), std::string::npos) << err.substr(0, 200);
  EXPECT_NE(err.find("...'"), std::string::npos);
  EXPECT_LT(err.size(), 200u);
}

// Leading zeros do not mean octal: 007 is 7. Signs, fractions, exponents and hexadecimal are
// refused, and the last text is too large even for 64 bits, so the range check cannot rely on the
// number having been read into a wider integer.
TEST(CliParse, CountsAreDecimalDigitsFromOneTo65535) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t value;
  };
  // The window would cut 65536 to 0 and 70000 to 4464; here such values are refused outright.
  // clang-format off
  const Case cases[] = {{"1", true, 1},       {"65535", true, 65535}, {"007", true, 7},
                        {"0", false, 0},      {"65536", false, 0},    {"70000", false, 0},
                        {"-1", false, 0},     {"+3", false, 0},       {"3.0", false, 0},
                        {"0x10", false, 0},   {"", false, 0},         {"1e2", false, 0},
                        {"99999999999999999999999", false, 0}};
  // clang-format on
  for (const Case& c : cases) {
    std::uint16_t value = 0;
    std::string err;
    EXPECT_EQ(ParseCount("--pop", c.text, &value, &err), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(CliParse, SeedsCoverTheWholeUnsigned64BitRange) {
  // Starts at 1 so that reading "0" has to change it.
  std::uint64_t seed = 1;
  std::string err;
  EXPECT_TRUE(ParseSeed("--seed", "0", &seed, &err));
  EXPECT_EQ(seed, 0u);
  // This is 2^64 - 1, which must come back whole. One more, tried below, has to be refused and not
  // wrap round to 0.
  EXPECT_TRUE(ParseSeed("--seed", "18446744073709551615", &seed, &err));
  EXPECT_EQ(seed, 18446744073709551615u);
  EXPECT_FALSE(ParseSeed("--seed", "18446744073709551616", &seed, &err));
  EXPECT_FALSE(ParseSeed("--seed", "-1", &seed, &err));
}

TEST(CliParse, SecondsMustBeFiniteAndPositive) {
  double seconds = 0;
  std::string err;
  EXPECT_TRUE(ParsePositiveSeconds("--time-limit", "0.25", &seconds, &err));
  // 0.25 is exact in binary, so plain equality is enough.
  EXPECT_EQ(seconds, 0.25);
  for (const char* bad : {"0", "-1", "inf", "nan", "1s", ""}) {
    EXPECT_FALSE(ParsePositiveSeconds("--time-limit", bad, &seconds, &err)) << bad;
  }
}

TEST(CliParse, TerminalListBecomesALayoutInAnyOrder) {
  massiv layout;
  std::string err;
  ASSERT_TRUE(ParseTerminalList("--terminals", "4,1", 5, &layout, &err)) << err;
  // Entry v is 1 when vertex v is a terminal. Entry 0 belongs to no vertex, so five vertices need
  // six entries, and "4,1" sets entries 1 and 4.
  EXPECT_EQ(layout, (massiv{0, 1, 0, 0, 1, 0}));
}

// An empty piece, as in "1,,2" or after a trailing comma, is an error quoted as ''. In "1,2,3,2"
// the count of four is within the limit for five vertices, so only the repeat can be what is
// reported.
TEST(CliParse, TerminalListRefusesOutOfRangeRepeatedAndTooManyVertices) {
  struct Case {
    const char* text;
    const char* named;  // part of the message that names the problem
  };
  // clang-format off
  const Case cases[] = {
      {"0", "'0'"},      {"6", "'6'"},         {"1,1", "listed twice"}, {"1,2,3,4,5", "at most"},
      {"1,2,3,2", "twice"}, {"", "''"},        {"1,", "''"},            {",1", "''"},
      {"1;2", "'1;2'"},  {"1, 2", "' 2'"},     {"-1", "'-1'"},          {"1,,2", "''"},
  };
  // clang-format on
  for (const Case& c : cases) {
    massiv layout;
    std::string err;
    EXPECT_FALSE(ParseTerminalList("--terminals", c.text, 5, &layout, &err)) << c.text;
    EXPECT_NE(err.find(c.named), std::string::npos) << c.text << " -> " << err;
    // The commands report bad input as one line, so the message itself must not contain a line
    // break.
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
  // Four of five vertices is the most a layout may hold.
  massiv layout;
  EXPECT_TRUE(ParseTerminalList("--terminals", "1,2,3,4", 5, &layout, nullptr));
}

// The first number is the count of terminals, the second the count of vertices: 3 of 4 passes, 4
// of 4 fails. A graph with one vertex has no valid count at all. The message is cleared between
// calls so that each check sees its own.
TEST(CliParse, TerminalCountMustLeaveAtLeastOneNonTerminal) {
  std::string err;
  EXPECT_TRUE(CheckTerminalCount("--terms", 3, 4, &err));
  EXPECT_FALSE(CheckTerminalCount("--terms", 4, 4, &err));
  EXPECT_NE(err, "");
  err.clear();
  EXPECT_FALSE(CheckTerminalCount("--terms", 0, 4, &err));
  EXPECT_NE(err, "");
  err.clear();
  EXPECT_FALSE(CheckTerminalCount("--terms", 1, 1, &err));
  EXPECT_NE(err, "");
}

// The smallest accepted size is 1048576 bytes; one byte less and 1K are both refused. In
// 9999999999T the digits fit in 64 bits but the product with 2^40 does not, so the multiplication
// needs its own overflow check.
TEST(CliParse, MemorySizeTakesBytesOrAUnitOfPowersOf1024) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t bytes;
  };
  // clang-format off
  const Case cases[] = {
      {"512M", true, std::size_t{512} << 20}, {"2G", true, std::size_t{2} << 30},
      {"2g", true, std::size_t{2} << 30},     {"4096K", true, std::size_t{4} << 20},
      {"1048576", true, std::size_t{1} << 20}, {"1T", true, std::size_t{1} << 40},
      {"1K", false, 0},  {"1048575", false, 0}, {"", false, 0},    {"M", false, 0},
      {"2GB", false, 0}, {"1.5G", false, 0},    {"-2G", false, 0}, {" 2G", false, 0},
      {"99999999999999999999", false, 0},       {"9999999999T", false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // 7 is below the smallest accepted size, so it cannot be mistaken for a parsed result.
    std::size_t bytes = 7;
    std::string err;
    EXPECT_EQ(ParseMemorySize("--memory", c.text, &bytes, &err), c.ok) << c.text;
    EXPECT_EQ(bytes, c.ok ? c.bytes : 7) << c.text;
    if (!c.ok) {
      EXPECT_EQ(err.rfind("--memory: ", 0), 0u) << err;
    }
  }
}

// The near misses are one edit away: a dropped letter in --sample, --thread and --sed, a changed
// one in --terns. With nothing close enough the result is an empty string.
TEST(CliParse, NearestOptionNamesOnlyANearMiss) {
  const std::vector<std::string> known = {"--samples", "--seed", "--terms", "--threads"};
  EXPECT_EQ(NearestOption("--sample", known), "--samples");
  EXPECT_EQ(NearestOption("--thread", known), "--threads");
  EXPECT_EQ(NearestOption("--sed", known), "--seed");
  EXPECT_EQ(NearestOption("--terns", known), "--terms");
  EXPECT_EQ(NearestOption("--population", known), "");
  EXPECT_EQ(NearestOption("--x", known), "");
}

}  // namespace
}  // namespace termplace
