/*
 * Runs tables of texts through the number parsers and checks their one output variable, which
 * carries the value on success and the 1-based position of the offending character on failure. The
 * formatters are checked against a few fixed values.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(Numbers, ParsesEveryNotation) {
  struct Case {
    const char* text;
    std::int32_t want;
  } const cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"-42", -42},
      {"+7", 7},
      {"$3F8", 0x3F8},
      {"$ff", 255},
      {"0x2E8", 0x2E8},
      {"0X1a", 26},
      {"3F8H", 0x3F8},
      {"10h", 16},
      {"12   ", 12},
      {"  12", 12},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"-$10", -16},
      {"0", 0},
  };
  for (const auto& c : cases) {
    // No case wants 12345, so an output left unwritten fails the comparison.
    std::int32_t v = 12345;
    EXPECT_TRUE(Str2Long(c.text, v)) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
}

// Text that ends too soon points one past its end, so "0x" gives 3, but blanks alone give 1 like
// empty text. Overflow points at the digit that no longer fits: the tenth in "2147483648".
TEST(Numbers, FailureGivesTheOffendingPosition) {
  struct Case {
    const char* text;
    std::int32_t pos;
  } const cases[] = {
      {"", 1},     {"   ", 1}, {"12a", 3}, {"1 2", 2},         {"$", 2},           {"$3G8", 3}, {"H", 1},
      {"3G8H", 2}, {"0x", 3},  {"-", 2},   {"2147483648", 10}, {"$123456789", 10}, {"12.5", 3}, {"0x1FH", 5},
  };
  for (const auto& c : cases) {
    std::int32_t v = -1;
    EXPECT_FALSE(Str2Long(c.text, v)) << c.text;
    EXPECT_EQ(v, c.pos) << c.text;
  }
}

// Out-of-range values wrap instead of failing: 70000 - 65536 = 4464, and -1 becomes 65535.
TEST(Numbers, Str2WordKeepsTheLowSixteenBits) {
  struct Case {
    const char* text;
    std::uint16_t want;
  } const cases[] = {{"65535", 65535}, {"65536", 0}, {"70000", 4464}, {"-1", 65535}, {"$3F8", 0x3F8}};
  for (const auto& c : cases) {
    std::uint16_t v = 1;
    EXPECT_TRUE(Str2Word(c.text, v)) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
  std::uint16_t v = 0;
  // Failure still writes the output: 'x' is the second character.
  EXPECT_FALSE(Str2Word("4x", v));
  EXPECT_EQ(v, 2);
}

TEST(Numbers, Formatting) {
  EXPECT_EQ(Long2Str(0), "0");
  EXPECT_EQ(Long2Str(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(HexB(0x00), "00");
  EXPECT_EQ(HexB(0x0A), "0A");
  EXPECT_EQ(HexB(0xFE), "FE");
}

}  // namespace
}  // namespace qv::platform
