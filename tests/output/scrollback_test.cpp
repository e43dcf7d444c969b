// The history ring and the blank-line filter in front of it.
#include "output/scrollback.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TScrollbackLine TextLine(char ch) {
  TScrollbackLine line{};
  line.Cells[0] = {static_cast<std::uint8_t>(ch), 0x07};
  return line;
}

TScrollbackLine BlankLine(std::uint8_t fill) {
  TScrollbackLine line{};
  for (TScreenCell& cell : line.Cells) cell = {fill, 0x1F};
  return line;
}

// The history from oldest to newest as characters of column 0 ('.' for 0, '_' for a blank).
std::string Contents(const TScrollback& sb) {
  std::string s;
  TScrollbackLine line;
  for (std::uint16_t i = 0; sb.GetLine(i, line); ++i) {
    const std::uint8_t ch = line.Cells[0].Ch;
    s += ch == 0 ? '.' : ch == ' ' ? '_' : static_cast<char>(ch);
  }
  return s;
}

TEST(RamScrollback, SizeFromMemory) {
  EXPECT_EQ(TRamScrollback::Init(3 * 1024)->TotalLines, 19);
  EXPECT_EQ(TRamScrollback::Init(160)->TotalLines, 1);
  EXPECT_EQ(TRamScrollback::Init(70000u * 160)->TotalLines, 65535);
  EXPECT_EQ(TRamScrollback::Init(159), nullptr);
}

TEST(RamScrollback, RingWrapsAndKeepsOrder) {
  auto sb = TRamScrollback::Init(4 * 160);
  EXPECT_EQ(Contents(*sb), "....");  // never written: zero lines
  sb->AddLine(TextLine('a'));
  sb->AddLine(TextLine('b'));
  EXPECT_EQ(Contents(*sb), "..ab");
  for (char ch : std::string("cdef")) sb->AddLine(TextLine(ch));
  EXPECT_EQ(Contents(*sb), "cdef");
  TScrollbackLine line = TextLine('z');
  EXPECT_FALSE(sb->GetLine(4, line));
  EXPECT_EQ(line.Cells[0].Ch, 'z');  // left alone
  sb->SuckLine(line);
  EXPECT_EQ(line.Cells[0].Ch, 'f');
  EXPECT_EQ(Contents(*sb), ".cde");
}

TEST(ScrollbackFilter, RunsOfBlankLines) {
  // Input: t a text line, s/y/0 a blank line of spaces, 255 bytes or zeros,
  // E the end of a cleared screen. Stored: newest lines, '_' a line of
  // spaces, 'y' one of 255 bytes, '.' a zero line.
  struct Case {
    const char* input;
    const char* stored;
  };
  const Case cases[] = {
      {"tsssssst", "t_.....t"},                   // the run between text lines keeps its length
      {"tyss0t", "ty...t"},     {"tsssE", "t_"},  // a run not followed by text is one line
      {"tsssEt", "t_t"},        {"st", "_t"},
  };
  for (const Case& c : cases) {
    ScrollbackState st;
    st.Scrollback = TRamScrollback::Init(20 * 160);
    for (const char* p = c.input; *p; ++p) {
      if (*p == 't') st.AddScrollbackLine(TextLine('t'));
      if (*p == 's') st.AddScrollbackLine(BlankLine(' '));
      if (*p == 'y') st.AddScrollbackLine(BlankLine(255));
      if (*p == '0') st.AddScrollbackLine(TScrollbackLine{});
      if (*p == 'E') st.EndAddScrollbackLines(false);
    }
    std::string got = Contents(*st.Scrollback);
    for (char& ch : got) ch = ch == static_cast<char>(255) ? 'y' : ch;
    const std::string want = std::string(20 - std::string(c.stored).size(), '.') + c.stored;
    EXPECT_EQ(got, want) << c.input;
  }
}

TEST(ScrollbackFilter, NothingWithoutAHistory) {
  ScrollbackState st;
  st.AddScrollbackLine(TextLine('t'));
  st.EndAddScrollbackLines(true);
  EXPECT_EQ(st.HistoryLines(), 0);
}

}  // namespace
}  // namespace qv
