/*
 * Checks the code page 437 conversions both ways: single bytes against known code points, then all
 * 256 bytes through the character and the string functions, then control bytes in text and input
 * that has no answer.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv {
namespace {

TEST(Cp437Test, GlyphsOfKnownBytes) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  } const cases[] = {
      {0x00, 0x0000}, {0x01, 0x263A}, {0x0A, 0x25D9}, {0x41, U'A'},   {0x7F, 0x2302}, {0x80, 0x00C7},
      {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},
      {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437Test, EveryByteHasItsOwnGlyphAndComesBack) {
  std::set<char32_t> seen;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const char32_t u = Cp437ToUnicode(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(u), static_cast<unsigned char>(b));
    // The first byte appended is NUL, so a string conversion that stopped at a terminator would
    // return nothing and fail the comparison below.
    all += static_cast<char>(b);
  }
  const auto back = Utf8ToCp437(Cp437ToUtf8(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

TEST(Cp437Test, TextKeepsControlBytes) {
  // Byte 0x0A stays a line feed in text, although Cp437ToUnicode gives 0x25D9 for it.
  EXPECT_EQ(Cp437ToUtf8("a\r\n\x1b[0m\t\x7f"), "a\r\n\x1b[0m\t\x7f");
  EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb"), "╔═╗");
  // A screen's glyph of a control byte also maps back to that byte.
  EXPECT_EQ(Utf8ToCp437("☺◙⌂"), std::string("\x01\x0a\x7f"));
}

TEST(Cp437Test, RefusesWhatCodePage437CannotHold) {
  // The list mixes characters outside the page with malformed UTF-8: truncated sequences, an
  // overlong NUL and a surrogate.
  for (const char* s :
       {"€", "中文", "a\xff", "\xc3", "\xe2\x94", "\xc0\x80", "\xed\xa0\x80", "\xf0\x9f\x98\x80"}) {
    EXPECT_FALSE(Utf8ToCp437(s)) << s;
  }
  // Empty input yields an empty string, not a refusal.
  EXPECT_EQ(Utf8ToCp437(""), std::string());
}

}  // namespace
}  // namespace qv
