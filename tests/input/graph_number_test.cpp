// The integer syntax of graph files and the 16-bit entry each number is stored as.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "input/graph_number.h"

namespace termplace {
namespace {

struct NumberCase {
  std::string_view text;
  std::optional<std::uint16_t> stored;  // nothing: the text is not a valid number
};

TEST(GraphFileNumber, ConvertsOrRefusesEachForm) {
  // clang-format off
  const NumberCase cases[] = {
      // decimal, cut to the low 16 bits
      {"0", 0}, {"65535", 65535}, {"65536", 0}, {"65537", 1}, {"-1", 65535}, {"+7", 7},
      {"-0", 0}, {"0000000000000000000000000000012", 12},
      // the signed 32-bit range
      {"2147483647", 65535}, {"-2147483648", 0}, {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
      // hexadecimal in all five introductions, with and without sign
      {"$10", 16}, {"x10", 16}, {"X10", 16}, {"0x10", 16}, {"0X10", 16}, {"$aBc", 0xABC},
      {"-$10", 65520}, {"+0x1F", 31}, {"-0x1", 65535},
      // hexadecimal must fit 32 bits
      {"$FFFFFFFF", 65535}, {"$00000000FFFF0001", 1}, {"$100000000", std::nullopt},
      // anything else
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"$", std::nullopt},
      {"0x", std::nullopt}, {"x", std::nullopt}, {"$-1", std::nullopt}, {"--1", std::nullopt},
      {"1a", std::nullopt}, {"2.5", std::nullopt}, {"1e3", std::nullopt}, {"$1G", std::nullopt},
      {"00x10", std::nullopt}, {"0b1", std::nullopt}, {"1,5", std::nullopt},
      {"\xEF\xBB\xBF" "0", std::nullopt}, {"1\xC3\xA9", std::nullopt},
  };
  // clang-format on
  for (const NumberCase& c : cases) {
    EXPECT_EQ(ParseGraphFileNumber(c.text), c.stored) << "text '" << c.text << "'";
  }
}

}  // namespace
}  // namespace termplace
