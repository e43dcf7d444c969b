/*
 * Checks the string helpers on literal inputs, with no state shared between the tests. Padding is
 * tried with widths above and below the length of the text, trimming with control characters and
 * bytes above 0x7F, and case mapping in both directions through a table of pairs. The word
 * functions share one delimiter set and one sample string.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(Strings, PaddingNeverTruncates) {
  EXPECT_EQ(Pad("ab", 5), "ab   ");
  EXPECT_EQ(Pad("abcdef", 3), "abcdef");
  EXPECT_EQ(LeftPad("ab", 5), "   ab");
  EXPECT_EQ(LeftPad("abcdef", 3), "abcdef");
  // Five blanks do not split evenly: two go left and three right, so the odd one lands on the
  // right.
  EXPECT_EQ(Center("ab", 7), "  ab   ");
  EXPECT_EQ(Center("ab", 6), "  ab  ");
  EXPECT_EQ(Center("abcdef", 3), "abcdef");
  EXPECT_EQ(CharStr('\xC4', 3), "\xC4\xC4\xC4");
  EXPECT_EQ(CharStr('x', 0), "");
}

TEST(Strings, TrimRemovesControlsAndBlanksButNotHighBytes) {
  EXPECT_EQ(Trim(" \t\r\n ab c \x01\x1A"), "ab c");
  EXPECT_EQ(TrimTrail("  ab \r\n"), "  ab");
  // The literal is split because a hex escape takes in every hex digit after it, and "\xFFab"
  // would be read as one oversized escape.
  EXPECT_EQ(Trim("\xFF"
                 "ab"
                 "\xA0"),
            "\xFF"
            "ab"
            "\xA0");
  EXPECT_EQ(Trim("    "), "");
  // The explicit length 3 keeps both NUL bytes in the view; a plain literal would end at the
  // first.
  EXPECT_EQ(Trim(std::string_view("\0a\0", 3)), "a");
}

TEST(Strings, CaseMappingCoversAsciiAndCp437Letters) {
  const std::pair<unsigned char, unsigned char> pairs[] = {
      {'a', 'A'},   {'z', 'Z'},   {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
  };
  for (auto [lower, upper] : pairs) {
    // Where char is signed, 0x9A would compare as a negative number without the cast.
    EXPECT_EQ(static_cast<unsigned char>(Upcase(static_cast<char>(lower))), upper) << int(lower);
    EXPECT_EQ(static_cast<unsigned char>(LoCase(static_cast<char>(upper))), lower) << int(upper);
  }
  // Letters without an upper-case form, digits, symbols and frame characters stay.
  for (int c : {0x31, 0x40, 0x5B, 0x7B, 0x83, 0xA0, 0xC4, 0xE1, 0xFF}) {
    EXPECT_EQ(static_cast<unsigned char>(Upcase(static_cast<char>(c))), c) << c;
  }
  EXPECT_EQ(StUpcase("m\x81ller, j\x94rg"), "M\x9ALLER, J\x99RG");
}

TEST(Strings, WordsBetweenRunsOfDelimiters) {
  const CharSet delims = MakeCharSet(" ,:;|");
  const std::string s = "  first,,second ; third|";
  EXPECT_EQ(WordCount(s, delims), 3u);
  EXPECT_EQ(ExtractWord(1, s, delims), "first");
  EXPECT_EQ(ExtractWord(2, s, delims), "second");
  EXPECT_EQ(ExtractWord(3, s, delims), "third");
  EXPECT_EQ(ExtractWord(4, s, delims), "");
  EXPECT_EQ(ExtractWord(0, s, delims), "");
  EXPECT_EQ(WordCount(" ,; ", delims), 0u);
  EXPECT_EQ(WordCount("", delims), 0u);
  EXPECT_EQ(WordCount("one", delims), 1u);
}

}  // namespace
}  // namespace qv::platform
