// What the reader makes of the bytes of a graph file: line ends, separators, SUB, number runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "input/graph_file.h"
#include "input_outcomes.h"

namespace termplace {
namespace {

using namespace std::string_view_literals;

// Feeds hand-written bytes to the graph reader and compares what comes back with expected lists or
// message fragments. Accepted inputs run through ReadsLists, which wants both lists to match
// exactly; refused ones run through RefusesNumber, which wants both lists empty. The last test
// builds its lines in loops to reach the 65535-entry limit. Expected lists are what the reader
// gives, not always a valid graph: "0 0 " yields KAO 0, 0, 0.
struct ReadCase {
  const char* name;
  // A view carries its length, so a NUL can be part of the input. The case holding \x00 needs the
  // sv suffix, as a plain literal would end at the NUL.
  std::string_view bytes;
  massiv KAO;
  massiv FO;
};

// GoogleTest finds this through the argument's namespace; without it, failures would show the
// struct as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadsLists : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsLists, GivesTheListsOfTheReadingRules) {
  const ReadCase& c = GetParam();
  const testing_input::ReadOutcome read = testing_input::Read(c.bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.KAO, c.KAO);
  EXPECT_EQ(read.FO, c.FO);
}

// Path 1-2-3. Vertex v owns FO from index KAO[v-1] up to, not including, KAO[v], so vertex 2 owns
// FO[1] and FO[2]: neighbours 1 and 3.
const massiv kPathKAO = {0, 1, 3, 4};
const massiv kPathFO = {2, 1, 3, 2};

// A CR right after a number ends the list. After a blank or an LF it is one more separator, so the
// search for a number runs on into the next line, and meeting the end of the file or SUB instead
// stores a 0. Digit runs are cut every 32 characters: 65 digits split 32 + 32 + 1 and give 1, 2,
// 3.
INSTANTIATE_TEST_SUITE_P(
    GraphFile, ReadsLists,
    // clang-format off
    testing::Values(
        ReadCase{"CrLf", "0 1 3 4\r\n2 1 3 2\r\n", kPathKAO, kPathFO},
        ReadCase{"CrLfWithoutLastBreak", "0 1 3 4\r\n2 1 3 2", kPathKAO, kPathFO},
        ReadCase{"TabsAndBlanks", " \t0\t1  3 \t 4\r\n\t\t2 1\t3  2\r\n", kPathKAO, kPathFO},
        ReadCase{"OtherControlBytesSeparate", "0\x01" "1\x0B" "3\x0C" "4\r\n2\x00" "1\x1F" "3 2"sv,
                 kPathKAO, kPathFO},
        // A blank after the last number keeps the list going into the next line.
        ReadCase{"BlankAfterLine1", "0 1 3 4 \r\n2 1 3 2\r\n", {0, 1, 3, 4, 2, 1, 3, 2}, {}},
        ReadCase{"BlankAfterLine1WithThirdLine", "0 1 3 4 \r\n2 1 3 2\r\n5 6\r\n",
                 {0, 1, 3, 4, 2, 1, 3, 2}, {5, 6}},
        ReadCase{"BlankAfterLine2", "0 1 3 4\r\n2 1 3 2 \r\n", kPathKAO, {2, 1, 3, 2, 0}},
        ReadCase{"BlankAfterLine2ThenEmptyLines", "0 1 3 4\r\n2 1 3 2\t\r\n\r\n  \r\n", kPathKAO,
                 {2, 1, 3, 2, 0}},
        ReadCase{"BlankAfterLine2ThenAThirdLine", "0 1 3 4\r\n2 1 3 2 \r\n7 8\r\n", kPathKAO,
                 {2, 1, 3, 2, 7, 8}},
        ReadCase{"BlankAtEndOfFileAfterLine1", "0 0 ", {0, 0, 0}, {}},
        // Other line breaks.
        ReadCase{"LfOnly", "0 1 3 4\n2 1 3 2\n", {0, 1, 3, 4, 2, 1, 3, 2, 0}, {}},
        ReadCase{"LfOnlyWithoutLastBreak", "0 1 3 4\n2 1 3 2", {0, 1, 3, 4, 2, 1, 3, 2}, {}},
        ReadCase{"CrOnly", "0 1 3 4\r2 1 3 2\r", kPathKAO, {}},
        ReadCase{"LfCr", "0 1 3 4\n\r2 1 3 2\n\r", {0, 1, 3, 4, 2, 1, 3, 2, 0}, {}},
        // SUB ends the file.
        ReadCase{"SubAfterLine2Number", "0 1 3 4\r\n2 1 3 2\x1A" "9 9\r\n", kPathKAO, kPathFO},
        ReadCase{"SubAfterBlankOnLine2", "0 1 3 4\r\n2 1 3 2 \x1A" "9\r\n", kPathKAO,
                 {2, 1, 3, 2, 0}},
        ReadCase{"SubInLine1", "0 1\x1A 3 4\r\n2 1 3 2\r\n", {0, 1}, {}},
        ReadCase{"SubFirst", "\x1A" "0 1 3 4\r\n", {}, {}},
        // Numbers: signs, hexadecimal, 16-bit wrap.
        ReadCase{"SignsAndHex", "0 -1 65536 $10 0x10\r\nX1f -$1 +5 0X10 x10",
                 {0, 65535, 0, 16, 16}, {31, 65535, 5, 16, 16}},
        ReadCase{"RunOf32ZerosThen5", "00000000000000000000000000000000" "5\r\n7", {0, 5}, {7}},
        ReadCase{"RunOf65DigitsOnLine2",
                 "0\r\n00000000000000000000000000000001"
                 "00000000000000000000000000000002" "3",
                 {0}, {1, 2, 3}},
        // Lines without numbers leave their list empty.
        ReadCase{"EmptyFile", "", {}, {}},
        ReadCase{"EmptyLine1", "\r\n2 1\r\n", {}, {2, 1}},
        ReadCase{"OnlyLine1", "0 0", {0, 0}, {}},
        ReadCase{"NothingAfterLine2IsRead", "0 1 3 4\r\n2 1 3 2\r\nnot numbers\r\n", kPathKAO,
                 kPathFO}),
    // clang-format on
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

struct BadCase {
  const char* name;
  std::string_view bytes;
  std::vector<std::string> says;  // parts the message must hold
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class RefusesNumber : public testing::TestWithParam<BadCase> {};

TEST_P(RefusesNumber, NamesTheTextAndWhereItStands) {
  const BadCase& c = GetParam();
  const testing_input::ReadOutcome read = testing_input::Read(c.bytes);
  ASSERT_FALSE(read.ok());
  for (const std::string& part : c.says)
    EXPECT_NE(read.error.find(part), std::string::npos)
        << "'" << part << "' missing from: " << read.error;
  EXPECT_TRUE(read.KAO.empty());
  EXPECT_TRUE(read.FO.empty());
}

// Columns count from 1, list indexes from 0. In RestOfLongRun the 32 zeros fill columns 3 to 34
// and become KAO[1], so the leftover '1a' starts at column 35 as KAO[2].
INSTANTIATE_TEST_SUITE_P(
    GraphFile, RefusesNumber,
    // clang-format off
    testing::Values(
        BadCase{"LetterAfterDigit", "0 1a 3 4\r\n", {"'1a'", "line 1, column 3", "KAO[1]"}},
        BadCase{"DecimalPoint", "0 1 3 4\r\n2  2.5 3 2\r\n", {"'2.5'", "line 2, column 4", "FO[1]"}},
        BadCase{"ByteOrderMark", "\xEF\xBB\xBF" "0 1 3 4\r\n2 1 3 2\r\n",
                {"'\\xEF\\xBB\\xBF0'", "line 1, column 1", "byte order mark"}},
        BadCase{"TooLargeDecimal", "0 2147483648\r\n", {"'2147483648'"}},
        BadCase{"LoneSign", "0 - 1\r\n", {"'-'", "column 3"}},
        BadCase{"RestOfLongRun", "0 00000000000000000000000000000000" "1a\r\n",
                {"'1a'", "column 35", "KAO[2]"}}),
    // clang-format on
    [](const testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

// The lists hold at most 65535 entries; a longer line is refused, not stored.
TEST(GraphFileLimits, ListOf65535EntriesIsReadAndOneMoreIsRefused) {
  std::string line1;
  for (int i = 0; i < 65535; ++i) line1 += "0 ";
  // Overwrites the trailing blank with the CR of the line end. Left in place, the blank would
  // carry KAO into the next line and make the 1 there entry 65536.
  line1.back() = '\r';
  const testing_input::ReadOutcome full = testing_input::Read(line1 + "\n1\r\n");
  ASSERT_TRUE(full.ok()) << full.error;
  EXPECT_EQ(full.KAO.size(), 65535u);
  EXPECT_EQ(full.FO, massiv{1});

  // One more "0 " in front gives 65536 entries and leaves the line end as it was.
  const testing_input::ReadOutcome longKAO = testing_input::Read("0 " + line1 + "\n1\r\n");
  ASSERT_FALSE(longKAO.ok());
  EXPECT_NE(longKAO.error.find("KAO list (line 1) holds more than 65535"), std::string::npos)
      << longKAO.error;

  // KAO is a single 0 here, so FO alone passes the limit.
  const testing_input::ReadOutcome longFO = testing_input::Read("0\r\n0 " + line1);
  ASSERT_FALSE(longFO.ok());
  EXPECT_NE(longFO.error.find("FO list (line 2)"), std::string::npos) << longFO.error;
}

}  // namespace
}  // namespace termplace
