// The RIP filter on its own: bytes in, bytes out, cursor and regions kept.
#include "output/rip_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// Kept as a literal of its own so that it joins onto the text after it. A hex escape takes in
// every hex digit that follows, which is also why the marker bytes below stand apart from the
// digits behind them.
#define ESC "\x1b"

class RipFilterTest : public ::testing::Test {
 protected:
  // The table tests also call this by hand between rows. It restores the callbacks and the cursor
  // but empties neither `sent` nor `page_resets`, so a test that counts these per row must clear
  // them itself.
  void SetUp() override {
    rip.RipStringOut = [this](std::string_view s) { sent.emplace_back(s); };
    rip.RipResetPage = [this] { ++page_resets; };
    rip.MoveRipCursor(1, 1);
  }
  // Runs the filter over each chunk as one buffer; returns what remains.
  std::string Filter(const std::vector<std::string>& chunks) {
    std::string out;
    // Each chunk is copied because the filter works in place: it rewrites the buffer and returns
    // how many bytes are left at its front. Parser state lives in `rip`, so a sequence may start
    // in one chunk and end in the next.
    for (std::string chunk : chunks) {
      auto* p = reinterpret_cast<unsigned char*>(chunk.data());
      out.append(chunk.data(), rip.RipProcessor(p, chunk.size()));
    }
    return out;
  }

  RipFilter rip;
  // One entry for each call of the output callback, so tests can check how the filter divides what
  // it sends as well as the text.
  std::vector<std::string> sent;
  int page_resets = 0;
};

TEST_F(RipFilterTest, FilterTable) {
  // `out` is what the caller would receive. Marker bytes, the size digit and the command text are
  // missing from it, while ANSI and RIPscrip bytes stay even when the parser rejects them.
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string out;
    int x, y;     // cursor afterwards
    int regions;  // recorded
    bool rip_line;
  };
  // The expected column shows where a broken sequence turned back into text. In ESC[5;;7H the
  // second semicolon ends the sequence, so "7H" counts as two characters and the column goes from
  // 1 to 3. With six parameters the fifth semicolon does the same and "6H" is text. Gotoxy counts
  // from 0 in base 36: 0A and 05 are 10 and 5, giving column 11, row 6. Its digits are judged once
  // all four are in, so after the bad 0a05 just "ab" moves the cursor, again to column 3.
  const std::vector<Case> cases = {
      {"plain text moves the column", {"Hello"}, "Hello", 6, 1, 0, false},
      {"wrap at the window's width", {std::string(81, 'x')}, std::string(81, 'x'), 2, 1, 0, false},
      {"line feed and carriage return", {"ab\r\ncd\b"}, "ab\r\ncd\b", 2, 2, 0, false},
      {"markers, size and command text removed",
       {"\x12"
        "3XYZExit\x12"},
       "Exit",
       5,
       1,
       1,
       false},
      {"markup split over buffers",
       {"\x12"
        "3X",
        "YZEx", "it\x12"},
       "Exit",
       5,
       1,
       1,
       false},
      {"non-digit after a marker abandons the region",
       {"\x13"
        "Quit\x13"},
       "Quit",
       5,
       1,
       0,
       false},
      {"marker inside a sequence never passes", {ESC "[5\x12;7H"}, ESC "[5;7H", 7, 5, 0, false},
      {"marker inside a command line never passes",
       {"!|c\x13"
        "02\r\n"},
       "!|c02\r\n",
       1,
       1,
       0,
       true},
      {"foreign marker never passes",
       {"\x12"
        "0ab\x13"
        "cd\x12"},
       "abcd",
       5,
       1,
       1,
       false},
      {"ANSI position", {ESC "[5;10H"}, ESC "[5;10H", 10, 5, 0, false},
      {"ANSI position split", {ESC "[5;", "10f"}, ESC "[5;10f", 10, 5, 0, false},
      {"private marker ignored", {ESC "[?5;7H"}, ESC "[?5;7H", 7, 5, 0, false},
      {"double semicolon resets", {ESC "[5;;7H"}, ESC "[5;;7H", 3, 1, 0, false},
      {"double semicolon across a private marker", {ESC "[5;?;7H"}, ESC "[5;?;7H", 3, 1, 0, false},
      {"doubled semicolon at a word's edge", {ESC "[1234567;;8H"}, ESC "[1234567;;8H", 3, 1, 0, false},
      {"full colour sequences",
       {ESC "[0;1;5;40;37mab" ESC "[0;40;37m"},
       ESC "[0;1;5;40;37mab" ESC "[0;40;37m",
       3,
       1,
       0,
       false},
      {"sixth parameter resets", {ESC "[1;2;3;4;5;6H"}, ESC "[1;2;3;4;5;6H", 3, 1, 0, false},
      {"colour sequence leaves the cursor",
       {"ab" ESC "[0;1;33;44mc"},
       "ab" ESC "[0;1;33;44mc",
       4,
       1,
       0,
       false},
      {"long parameter list",
       {ESC "[00000000012;0000000007H"},
       ESC "[00000000012;0000000007H",
       1,
       1,
       0,
       false},
      {"relative moves stop at the window",
       {ESC "[10;10H" ESC "[99A" ESC "[99D"},
       ESC "[10;10H" ESC "[99A" ESC "[99D",
       1,
       1,
       0,
       false},
      {"clear screen homes", {ESC "[5;5H" ESC "[2J"}, ESC "[5;5H" ESC "[2J", 1, 1, 0, false},
      {"save and restore",
       {ESC "[3;4H" ESC "[s" ESC "[9;9H" ESC "[u"},
       ESC "[3;4H" ESC "[s" ESC "[9;9H" ESC "[u",
       4,
       3,
       0,
       false},
      {"RIPscrip line leaves the cursor", {"!|c02\r\n"}, "!|c02\r\n", 1, 1, 0, true},
      {"escaped line break inside a command", {"!|c0\\\r\n2\r\n"}, "!|c0\\\r\n2\r\n", 1, 1, 0, true},
      {"bang not at column 1 is text", {"a!b"}, "a!b", 4, 1, 0, false},
      {"bang then text at column 1", {"!ab"}, "!ab", 4, 1, 0, false},
      {"gotoxy", {"!|g0A05\r\n"}, "!|g0A05\r\n", 11, 6, 0, true},
      {"bad gotoxy digits", {"!|g0a05ab"}, "!|g0a05ab", 3, 1, 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    // One filter object serves all rows, so regions, parser state and the RIP line flag left by
    // the previous row have to be dropped before the next one.
    rip.InitializeRip();
    rip.MoveRipCursor(1, 1);
    EXPECT_EQ(Filter(c.chunks), c.out) << c.name;
    EXPECT_EQ(rip.RipX, c.x) << c.name;
    EXPECT_EQ(rip.RipY, c.y) << c.name;
    EXPECT_EQ(rip.ActiveRipRegions, c.regions) << c.name;
    EXPECT_EQ(rip.RipLine, c.rip_line) << c.name;
    // Every row ends with its last sequence finished or given up, so a parser still waiting for
    // bytes here has missed an ending.
    EXPECT_EQ(rip.RipParserState, RipParserType::rsNone) << c.name;

    // One byte per buffer takes the byte-by-byte parser throughout: the
    // same result.
    SetUp();
    rip.InitializeRip();
    rip.MoveRipCursor(1, 1);
    // Joining the chunks first removes the row's own buffer borders; the loop below then puts a
    // border after each byte.
    std::string all;
    for (const std::string& chunk : c.chunks) all += chunk;
    std::vector<std::string> bytes;
    for (char ch : all) bytes.emplace_back(1, ch);
    EXPECT_EQ(Filter(bytes), c.out) << c.name << " (bytewise)";
    EXPECT_EQ(rip.RipX, c.x) << c.name << " (bytewise)";
    EXPECT_EQ(rip.RipY, c.y) << c.name << " (bytewise)";
    EXPECT_EQ(rip.ActiveRipRegions, c.regions) << c.name << " (bytewise)";
  }
}

// The digit after the marker is the length of the command text: 3 takes "XYZ" as the command and
// leaves "Exit" as the visible field, which covers columns 1 to 4.
TEST_F(RipFilterTest, RegionIsRecordedAndSentAsMouseField) {
  EXPECT_EQ(Filter({"\x12"
                    "3XYZExit\x12"}),
            "Exit");
  ASSERT_EQ(rip.ActiveRipRegions, 1);
  const TRipRegion& r = rip.RipRegions[0];
  EXPECT_EQ(r.rX1, 1);
  EXPECT_EQ(r.rX2, 4);
  EXPECT_EQ(r.rY1, 1);
  EXPECT_EQ(r.rY2, 1);
  EXPECT_EQ(r.rCmd.view(), "XYZ");
  EXPECT_TRUE(r.rInvert);
  EXPECT_TRUE(r.rCr);
  rip.OutputRipRegions();
  // The field is sent in pixels, as base-36 pairs counted from 0. Four columns of 8 pixels end at
  // 4 * 8 - 1 = 31, written 0V, and one row of 8 ends at 7, written 07. The trailing ^M comes from
  // rCr, and a separate line end closes the list.
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|1M0000000V071000000XYZ^M", "\r\n"}));
}

// \x13 records a field without Enter. \x14 follows HotkeyEnable: no Enter while it is on, Enter
// while it is off.
TEST_F(RipFilterTest, MarkerDecidesTheEnter) {
  rip.HotkeyEnable = true;
  Filter(
      {"\x13"
       "1Aa\x13 \x14"
       "1Bb\x14"});
  // The switch is read when a region is recorded, not when it is sent. The second region therefore
  // keeps its rCr of false although hotkeys are off by the time of output.
  rip.HotkeyEnable = false;
  Filter(
      {" \x14"
       "1Cc\x14"});
  ASSERT_EQ(rip.ActiveRipRegions, 3);
  EXPECT_FALSE(rip.RipRegions[0].rCr);
  EXPECT_FALSE(rip.RipRegions[1].rCr);
  EXPECT_TRUE(rip.RipRegions[2].rCr);
  rip.OutputRipRegions();
  // Three fields and the closing line end. The \x01 lead-in comes before the first field alone;
  // the second starts directly with its bar and carries number 01, as fields are numbered from 0.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].substr(0, 4), "\x01|1M");
  EXPECT_EQ(sent[1].substr(0, 5), "|1M01");
  EXPECT_EQ(sent[2].substr(sent[2].size() - 3), "C^M");
}

TEST_F(RipFilterTest, LineFeedAbandonsARegion) {
  // The marker meant to close the region opens a new one instead.
  EXPECT_EQ(Filter({"\x12"
                    "0ab\nc\x12"
                    "1Zd\x12"}),
            "ab\ncd");
  ASSERT_EQ(rip.ActiveRipRegions, 1);
  EXPECT_EQ(rip.RipRegions[0].rCmd.view(), "Z");
  // The line feed also returned the column to 1: "c" stands in column 1 of row 2, so the field "d"
  // starts in column 2.
  EXPECT_EQ(rip.RipRegions[0].rX1, 2);
  EXPECT_EQ(rip.RipRegions[0].rY1, 2);
}

// The carriage return puts each field back at column 1 of the same row. Fields at the same place
// are still recorded separately, so the list fills up and its oldest entry has to go.
TEST_F(RipFilterTest, The65thRegionPushesOutTheFirst) {
  for (int i = 0; i < 65; ++i)
    Filter(
        {"\x12"
         "1" +
         std::string(1, static_cast<char>('A' + i % 26)) + "x\x12\r"});
  EXPECT_EQ(rip.ActiveRipRegions, 64);
  EXPECT_EQ(rip.RipRegions[0].rCmd.view(), "B");
  EXPECT_EQ(rip.RipRegions[63].rCmd.view(), "M");  // region 65: 'A' + 64 % 26
}

TEST_F(RipFilterTest, ScrollingDropsRegionsOffTheTop) {
  // Row 41 is the last row of the default window, so a line feed here scrolls instead of moving
  // down, and recorded regions must move up with the text they belong to.
  rip.MoveRipCursor(1, 41);
  Filter(
      {"\x12"
       "0a\x12\n"});  // recorded on row 41, then the window scrolls
  ASSERT_EQ(rip.ActiveRipRegions, 1);
  EXPECT_EQ(rip.RipRegions[0].rY1, 40);
  rip.MoveRipCursor(1, 1);
  Filter(
      {"\x12"
       "0b\x12"});
  rip.MoveRipCursor(1, 41);
  // The second scroll takes the older region from row 40 to 39 and the newer one from row 1 to 0,
  // outside the window, where it is dropped.
  Filter({"\n"});
  ASSERT_EQ(rip.ActiveRipRegions, 1);  // the row-1 region fell off
  EXPECT_EQ(rip.RipRegions[0].rY1, 39);
}

TEST_F(RipFilterTest, ClearKeepsRegionsBeforeTheStart) {
  rip.ClearRipRegions();
  EXPECT_TRUE(sent.empty());  // nothing recorded: nothing said
  Filter(
      {"\x12"
       "0a\x12\x12"
       "0b\x12"});
  // StartRipRegion is the 1-based number of the first region to clear, so 2 keeps the first of the
  // two. Clearing sets it back to 1, which is why the form feed below removes the kept region as
  // well.
  rip.StartRipRegion = 2;
  rip.RipLine = true;
  rip.ClearRipRegions();
  EXPECT_EQ(rip.ActiveRipRegions, 1);
  EXPECT_EQ(rip.StartRipRegion, 1);
  // The clear command was sent with its own line end, so no RIP line is left open.
  EXPECT_FALSE(rip.RipLine);
  EXPECT_EQ(sent, (std::vector<std::string>{"\x01|1K\r\n"}));
  Filter({"\f"});  // a form feed clears them all
  EXPECT_EQ(rip.ActiveRipRegions, 0);
  EXPECT_EQ(rip.RipX, 1);
  EXPECT_EQ(rip.RipY, 1);
}

TEST_F(RipFilterTest, TextWindowCommand) {
  struct Case {
    std::string args;  // x0 y0 x1 y1 wrap size
    int top, left, width, height, cw, ch;
    bool wrap;
  };
  // Corners are base-36 pairs counted from 0, both ends included. In the last row x runs from 1 to
  // 3 and y from 2 to 4, giving left 2, top 3 and a 3 by 3 window. In the first, 0T is 29: the
  // width is 29 - 10 + 1 = 20, and the height 29 - 2 + 1 = 28 before the cut to 22.
  const std::vector<Case> cases = {
      {"0A020T0T12", 3, 11, 20, 28 - 6, 8, 14, true},  // size 2, y1 = 29: rows 24..29 cut
      {"0000000O02", 1, 1, 1, 25 - 1, 8, 14, false},   // size 2, y1 = 24: one row short
      {"0000001510", 1, 1, 1, 42 - 1, 8, 8, true},     // size 0, y1 = 41: one row short
      {"0102030411", 3, 2, 3, 3, 7, 8, true},
  };
  for (const Case& c : cases) {
    SetUp();
    rip.InitializeRip();
    // Zeroed after InitializeRip so that the count below covers the window command alone.
    page_resets = 0;
    EXPECT_EQ(Filter({"!|w" + c.args + "\r\n"}), "!|w" + c.args + "\r\n");
    EXPECT_EQ(rip.RipTop, c.top) << c.args;
    EXPECT_EQ(rip.RipLeft, c.left) << c.args;
    EXPECT_EQ(rip.RipWidth, c.width) << c.args;
    EXPECT_EQ(rip.RipHeight, c.height) << c.args;
    EXPECT_EQ(rip.RipCharWidth, c.cw) << c.args;
    EXPECT_EQ(rip.RipCharHeight, c.ch) << c.args;
    EXPECT_EQ(rip.RipWrap, c.wrap) << c.args;
    EXPECT_EQ(rip.RipX, 1);
    EXPECT_EQ(rip.RipY, 1);
    EXPECT_EQ(page_resets, 1) << c.args;
  }
  // An inside-out window or a bad digit leaves the window as it was.
  for (std::string bad : {"0A00050012", "0a020T0N12"}) {
    SetUp();
    rip.InitializeRip();
    // No line end follows, so the parser must give up the command on its last argument byte. The
    // first case has x0 = 10 and x1 = 5; the second has a lower-case digit, which is not valid.
    Filter({"!|w" + bad});
    EXPECT_EQ(rip.RipWidth, 80) << bad;
    EXPECT_EQ(rip.RipHeight, 41) << bad;
    EXPECT_EQ(rip.RipParserState, RipParserType::rsNone) << bad;
  }
}

TEST_F(RipFilterTest, ResetWindowsAndHome) {
  Filter({"!|w0A020T0N12|*\r\n"});
  EXPECT_EQ(rip.RipWidth, 80);
  EXPECT_EQ(rip.RipHeight, 41);
  EXPECT_EQ(rip.RipCharHeight, 8);
  // One page reset for the window command and one for the reset command on the same line.
  EXPECT_EQ(page_resets, 2);
  Filter({ESC "[4;4H!|e"});  // not at column 1: text, not a command
  // The sequence leaves the cursor in column 4, and the three characters of "!|e" move it to 7.
  EXPECT_EQ(rip.RipX, 7);
  // The carriage return brings the cursor to column 1, where the bang starts a command. The line
  // end after the command belongs to the RIP line and does not move the cursor off row 1.
  Filter({"\r!|H\r\n"});
  EXPECT_EQ(rip.RipX, 1);
  EXPECT_EQ(rip.RipY, 1);
  EXPECT_EQ(page_resets, 3);
}

// The parser's transitions, state by state: the bytes that lead to a state,
// one more byte, the state it leads to and whether that byte reaches the
// caller. Read byte by byte through the table, and as tokens: the same.
TEST_F(RipFilterTest, TransitionMatrix) {
  using enum RipParserType;
  struct Row {
    std::string before;
    char byte;
    RipParserType after;
    bool kept;
  };
  // A backslash holds the state it interrupts: the byte after it leads back to rsBang, rsReBang or
  // rsData, and an escaped carriage return waits in rsBackslash1 for its line feed. The commands w
  // and g enter rsData to collect arguments, whereas the others shown go straight to rsReBang,
  // which skips to the next bar or line end. A marker byte leaves the state unchanged in each row
  // that has one.
  const std::vector<Row> rows = {
      // The text.
      {"", 'a', rsNone, true},
      {"", '\x01', rsCtrlAB, true},
      {"", '\x02', rsCtrlAB, true},
      {"", '\x1b', rsGotEscape, true},
      {"", '!', rsBang, true},  // column 1
      {"x", '!', rsNone, true},
      {"", '\x12', rsNone, false},
      {"", '\r', rsNone, true},
      // ANSI sequences.
      {ESC, '[', rsGotBracket, true},
      {ESC, 'c', rsNone, true},
      {ESC, '\x13', rsGotEscape, false},
      {ESC "[", '5', rsGotParm, true},
      {ESC "[", '?', rsGotBracket, true},
      {ESC "[", ';', rsGotSemiColon, true},
      {ESC "[5", '=', rsGotParm, true},
      {ESC "[5", ';', rsGotSemiColon, true},
      {ESC "[5;", ';', rsNone, true},
      {ESC "[5;", '7', rsGotParm, true},
      {ESC "[1;2;3;4;5", ';', rsNone, true},
      {ESC "[5", 'H', rsNone, true},
      {ESC "[5", '\x1b', rsNone, true},
      {ESC "[5", '\x14', rsGotParm, false},
      // RIPscrip command lines.
      {"\x01", '|', rsBar, true},
      {"\x01", 'x', rsNone, true},
      {"!", '\r', rsEol, true},
      {"!", '|', rsBar, true},
      {"!", 'a', rsNone, true},
      {"!", '\\', rsBackslash, true},
      {"!", '\x12', rsBang, false},
      {"!\\", '\r', rsBackslash1, true},
      {"!\\", 'x', rsBang, true},
      {"!\\\r", '\n', rsBang, true},
      {"!\r", '\n', rsNone, true},
      {"!|", 'w', rsData, true},
      {"!|", 'g', rsData, true},
      {"!|", '*', rsReBang, true},
      {"!|", 'e', rsReBang, true},
      {"!|", 'H', rsReBang, true},
      {"!|", 'c', rsReBang, true},
      {"!|", '\\', rsBackslash, true},
      {"!|c", 'q', rsReBang, true},
      {"!|c", '\r', rsEol, true},
      {"!|c", '|', rsBar, true},
      {"!|c\\", 'q', rsReBang, true},
      {"!|g0A", 'x', rsData, true},
      {"!|g0A0", '5', rsReBang, true},
      {"!|g0A0", 'a', rsNone, true},  // not a MegaNum digit
      {"!|w", '\\', rsBackslash, true},
      {"!|w\\", 'Z', rsData, true},
  };
  for (bool every_byte : {true, false}) {
    for (const Row& r : rows) {
      SetUp();
      rip.InitializeRip();
      rip.MoveRipCursor(1, 1);
      rip.ReadEveryByte = every_byte;
      // The lead-in goes through in a call of its own and its output is ignored, so `out` below
      // holds the tested byte or nothing.
      Filter({r.before});
      const std::string out = Filter({std::string(1, r.byte)});
      EXPECT_EQ(rip.RipParserState, r.after) << "after \"" << r.before << "\" + " << int{r.byte};
      EXPECT_EQ(out.size(), r.kept ? 1u : 0u) << "after \"" << r.before << "\" + " << int{r.byte};
      // The same two pieces in one buffer.
      SetUp();
      rip.InitializeRip();
      rip.MoveRipCursor(1, 1);
      rip.ReadEveryByte = every_byte;
      // With no buffer border before the last byte, the token reader can take it together with the
      // bytes ahead of it, a path the two separate calls cannot reach.
      Filter({r.before + r.byte});
      EXPECT_EQ(rip.RipParserState, r.after)
          << "\"" << r.before << "\" + " << int{r.byte} << " in one buffer";
    }
  }
}

// Everything the filter keeps, as text, for comparing two runs.
std::string Observed(const RipFilter& rip) {
  // The random test compares nothing of the filter's state but this string, so a field added to
  // the filter must be added here too or a difference in it goes unnoticed.
  std::string s =
      std::to_string(rip.RipX) + "," + std::to_string(rip.RipY) + " win " + std::to_string(rip.RipTop) + "," +
      std::to_string(rip.RipLeft) + " " + std::to_string(rip.RipWidth) + "x" + std::to_string(rip.RipHeight) +
      " cell " + std::to_string(rip.RipCharWidth) + "x" + std::to_string(rip.RipCharHeight) +
      (rip.RipWrap ? " wrap" : "") + " save " + std::to_string(rip.RipSaveX) + "," +
      std::to_string(rip.RipSaveY) + " state " + std::to_string(int(rip.RipParserState)) + "/" +
      std::to_string(int(rip.SaveRipParserState)) + " line " + std::to_string(rip.RipLine) + " building " +
      std::to_string(rip.BuildingRegion) + std::to_string(rip.GotRipSize) + std::to_string(rip.RipSize) +
      std::string(rip.TempRipCmd.view()) + " parm " + std::to_string(rip.RipParmIndex);
  for (const PString<5>& p : rip.RipParms) s += ":" + std::string(p.view());
  for (int k = 0; k < 5; ++k)
    s += " " + std::to_string(rip.RipParmInt[k]) + (rip.RipParmDefault[k] ? "d" : "");
  s += " regions " + std::to_string(rip.StartRipRegion) + "/" + std::to_string(rip.ActiveRipRegions);
  // Stops at the active count because slots beyond it may hold remains of dropped regions, which
  // are no part of the result.
  for (int i = 0; i < rip.ActiveRipRegions; ++i) {
    const TRipRegion& r = rip.RipRegions[i];
    s += " [" + std::to_string(r.rX1) + "-" + std::to_string(r.rX2) + "," + std::to_string(r.rY1) + " " +
         std::string(r.rCmd.view()) + (r.rCr ? "^M" : "") + "]";
  }
  return s;
}

// Tokens taken whole must do what their bytes do one at a time: random
// streams of the bytes the parser acts on, in buffers of random length,
// through the filter both ways.
TEST_F(RipFilterTest, TokensDoWhatTheirBytesDo) {
  // The fixed seed gives the same streams on every run. Taking remainders of the raw numbers, not
  // a library distribution, keeps them the same across standard libraries too.
  std::mt19937 rng(2024);
  // Whole sequences are mixed with bare pieces of them, so random joining also gives sequences
  // that are cut short, nested or run into markers and text.
  const std::vector<std::string> words = {ESC "[",
                                          ESC "[0;1;33m",
                                          ESC "[5;10H",
                                          ESC "[2J",
                                          ESC "[s",
                                          ESC "[u",
                                          ESC "[3A",
                                          ESC "[99C",
                                          ";",
                                          ";;",
                                          "?",
                                          "=",
                                          "!",
                                          "!|w0000271610",
                                          "!|g0A05",
                                          "!|*",
                                          "!|e",
                                          "\\",
                                          "\r\n",
                                          "\r",
                                          "\n",
                                          "\b",
                                          "\f",
                                          "\x01|",
                                          "\x02",
                                          "|",
                                          "\x12",
                                          "\x13",
                                          "\x14",
                                          "3XYZ",
                                          "0",
                                          "Exit",
                                          "abc",
                                          "0123456789",
                                          std::string(30, 'w'),
                                          "\x1b"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (unsigned i = rng() % 60; i > 0; --i) {
      // Seven times in eight a word from the list, otherwise one byte of any value.
      text += rng() % 8 ? words[rng() % words.size()] : std::string(1, static_cast<char>(rng()));
    }
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size();) {
      // At least one byte, so the loop always moves on, and at most 130, cut to what is left. Both
      // runs get these same chunks, so they differ just in how the bytes are read.
      const std::size_t n = std::min<std::size_t>(1 + rng() % 130, text.size() - at);
      chunks.push_back(text.substr(at, n));
      at += n;
    }
    // Index 0 holds the run by tokens, index 1 the run byte by byte.
    std::string out[2], state[2];
    std::vector<std::string> said[2];
    int resets[2];
    for (int every_byte = 0; every_byte < 2; ++every_byte) {
      SetUp();
      rip.InitializeRip();
      // Cleared after the filter is set up, so that only what the stream itself causes is
      // compared.
      sent.clear();
      page_resets = 0;
      rip.ReadEveryByte = every_byte != 0;
      out[every_byte] = Filter(chunks);
      state[every_byte] = Observed(rip);
      said[every_byte] = sent;
      resets[every_byte] = page_resets;
    }
    // An assert ends the test at the first difference. With the fixed seed, the round number is
    // enough to find the same stream again.
    ASSERT_EQ(out[0], out[1]) << "round " << round;
    ASSERT_EQ(state[0], state[1]) << "round " << round;
    ASSERT_EQ(said[0], said[1]) << "round " << round;
    ASSERT_EQ(resets[0], resets[1]) << "round " << round;
  }
}

// Two base-36 digits with A as 10, so V is 31 and ZZ is 35 * 36 + 35 = 1295. Writing clamps to
// that range: 5000 becomes ZZ and -1 becomes 00.
TEST(MegaNum, BothDirections) {
  EXPECT_EQ(HexaTriDecimalSt(0), "00");
  EXPECT_EQ(HexaTriDecimalSt(31), "0V");
  EXPECT_EQ(HexaTriDecimalSt(36 * 36 - 1), "ZZ");
  EXPECT_EQ(HexaTriDecimalSt(5000), "ZZ");
  EXPECT_EQ(HexaTriDecimalSt(-1), "00");
  EXPECT_EQ(ConvertHexaTriDecimalNum('0', 'V'), 31);
  EXPECT_EQ(ConvertHexaTriDecimalNum('Z', 'Z'), 1295);
  // Reading refuses lower-case letters and other characters in either place. The result -1 cannot
  // be mistaken for a number, as valid pairs give 0 to 1295.
  EXPECT_EQ(ConvertHexaTriDecimalNum('a', '0'), -1);
  EXPECT_EQ(ConvertHexaTriDecimalNum('0', '!'), -1);
}

}  // namespace
}  // namespace qv
