// The screen writer: what the caller receives and what the 50-line mirror
// shows, for byte streams given as separate writes.
#include "output/screen_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "output/local_view.h"
#include "output/output_fixture.h"

namespace qv {
namespace {

using test::OutputFixture;

// Feeds byte streams through the test fixture and checks two results: the bytes collected in
// caller and the cells and cursor of the mirror. A shared table of cases drives one parameterised
// test and is then replayed with one byte per write, to show that where a write ends matters only
// to "@" codes. Further tests install hooks on Out() before feeding, and some of these hooks write
// output themselves while a write is still in progress. Tests that run several inputs call SetUp
// again in between, so that caller and mirror start afresh, and set their options after it. The
// last two use random input from fixed seeds: one compares two ways of reading the same bytes, the
// other checks limits after each write.
#define ESC "\x1b"

struct CellWant {
  // Counted from 0, unlike positions in escape sequences: ESC [10;5H puts its character at row 9,
  // column 4.
  int row, col;
  char ch;
  // DOS attribute: foreground in the low four bits, background above it, blink in the top bit. In
  // the SGR case 44;37 gives 0x17, reverse swaps the halves to 0x71, blink adds 0x80 for 0xF1, and
  // an empty ESC [m changes nothing.
  std::uint8_t attr;
};

struct Golden {
  const char* name;
  // The division is part of the input: "@0E@" is a colour code within one chunk, but "@0" followed
  // by "E@" is plain text.
  std::vector<std::string> chunks;  // one write statement each
  std::string caller;               // bytes the caller receives
  // Only the rows listed are compared, so an empty list leaves the check to the cursor and the
  // cells.
  std::vector<std::string> rows;    // mirror rows from the top (trailing blanks cut)
  // Counted from 0, x being the column. Text wraps as soon as column 79 is filled, so 80
  // characters and one more end at x 1, y 1.
  int x, y;                         // mirror cursor afterwards
  std::vector<CellWant> cells = {};
};

const std::vector<Golden>& GoldenCases() {
  // Parameters are kept modulo 256, which explains some numbers: ESC [300C moves 300 - 256 = 44
  // columns, so the star lands in column 44 and the cursor in 45. Literals are broken after a hex
  // escape because a following hex digit would be read as part of it, as in "\x12" "3XYZ".
  static const std::vector<Golden> cases = {
      {"plain lines", {"Hello\r\nWorld"}, "Hello\r\nWorld", {"Hello", "World"}, 5, 1},
      {"colour code, full SGR",
       {"@0E@Hello@07@!"},
       ESC "[0;1;40;33mHello" ESC "[0;40;37m!",
       {"Hello!"},
       6,
       0,
       {{0, 0, 'H', 0x0E}, {0, 5, '!', 0x07}}},
      {"lower-case digits are text", {"@0e@X"}, "@0e@X", {"@0e@X"}, 5, 0},
      {"non-hex digit is text", {"@G0@"}, "@G0@", {"@G0@"}, 4, 0},
      {"colour code split over two writes is text", {"@0", "E@x"}, "@0E@x", {"@0E@x"}, 5, 0},
      {"escape sequence split over two writes",
       {ESC "[1", "0;5H*"},
       ESC "[10;5H*",
       {},
       5,
       9,
       {{9, 4, '*', 7}}},
      {"question mark ends a sequence locally", {ESC "[?25h"}, ESC "[?25h", {"25h"}, 3, 0},
      {"zero position leaves the cursor", {"ab" ESC "[0;0Hc"}, "ab" ESC "[0;0Hc", {"abc"}, 3, 0},
      {"column beyond 80 leaves the cursor", {"ab" ESC "[5;90Hc"}, "ab" ESC "[5;90Hc", {"abc"}, 3, 0},
      {"bell never reaches the caller", {"a\ab"}, "ab", {"ab"}, 2, 0},
      {"backspace stops at column 0", {"\bab\bc"}, "\bab\bc", {"ac"}, 2, 0},
      {"80th character wraps",
       {std::string(80, 'x') + "y"},
       std::string(80, 'x') + "y",
       {std::string(80, 'x'), "y"},
       1,
       1},
      {"hidden hot-region text",
       {"\x12"
        "3XYZExit\x12 now"},
       "Exit now",
       {"Exit now"},
       8,
       0},
      {"hot region split over writes",
       {"\x12"
        "3X",
        "YZExit\x12."},
       "Exit.",
       {"Exit."},
       5,
       0},
      {"region with no command",
       {"\x13"
        "0Go\x13!"},
       "Go!",
       {"Go!"},
       3,
       0},
      {"SGR attributes",
       {ESC "[1;31mR" ESC "[0mN" ESC "[44;37mB" ESC "[7mI" ESC "[5mK" ESC "[8mH" ESC "[mZ"},
       ESC "[1;31mR" ESC "[0mN" ESC "[44;37mB" ESC "[7mI" ESC "[5mK" ESC "[8mH" ESC "[mZ",
       {"RNBIKHZ"},
       7,
       0,
       {{0, 0, 'R', 0x0C},
        {0, 1, 'N', 0x07},
        {0, 2, 'B', 0x17},
        {0, 3, 'I', 0x71},
        {0, 4, 'K', 0xF1},
        {0, 5, 'H', 0x00},
        {0, 6, 'Z', 0x00}}},
      {"cursor moves clamp at the edges",
       {ESC "[10;10H" ESC "[3A"
            "a" ESC "[99B"
            "b" ESC "[C" ESC "[300D"
            "c"},
       ESC "[10;10H" ESC "[3A"
           "a" ESC "[99B"
           "b" ESC "[C" ESC "[300D"
           "c",
       {},
       1,
       49,
       {{6, 9, 'a', 7}, {49, 10, 'b', 7}, {49, 0, 'c', 7}}},
      {"parameter of 300 wraps at 256", {ESC "[300C*"}, ESC "[300C*", {}, 45, 0, {{0, 44, '*', 7}}},
      {"save and restore",
       {ESC "[5;5H" ESC "[s" ESC "[1;1Hx" ESC "[uy"},
       ESC "[5;5H" ESC "[s" ESC "[1;1Hx" ESC "[uy",
       {"x"},
       5,
       4,
       {{4, 4, 'y', 7}}},
      {"sixth parameter abandons the sequence", {ESC "[1;2;3;4;5;6mX"}, ESC "[1;2;3;4;5;6mX", {"6mX"}, 3, 0},
      {"erase to end of line and screen",
       {"abcdef\r\nghij" ESC "[1;3H" ESC "[K" ESC "[2;2H" ESC "[J"},
       "abcdef\r\nghij" ESC "[1;3H" ESC "[K" ESC "[2;2H" ESC "[J",
       {"ab", "g"},
       1,
       1},
      {"clear screen and form feed home the cursor",
       {"abc" ESC "[2J"
        "x\r\n\fy"},
       "abc" ESC "[2J"
       "x\r\n\fy",
       {"y"},
       1,
       0},
  };
  return cases;
}

class GoldenTest : public OutputFixture, public ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenTest, CallerBytesAndMirror) {
  // The case is a reference into the static table, which outlives the test.
  const Golden& g = GetParam();
  Feed(g.chunks);
  EXPECT_EQ(caller, g.caller);
  for (std::size_t r = 0; r < g.rows.size(); ++r)
    EXPECT_EQ(Row(static_cast<int>(r)), g.rows[r]) << "row " << r;
  EXPECT_EQ(Out().Mirror.x, g.x);
  EXPECT_EQ(Out().Mirror.y, g.y);
  for (const CellWant& w : g.cells) {
    const TScreenCell cell = Out().Mirror.VirtualScreen.At(w.row, w.col);
    EXPECT_EQ(static_cast<char>(cell.Ch), w.ch) << w.row << "," << w.col;
    EXPECT_EQ(cell.Attr, w.attr) << w.row << "," << w.col;
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenWriter, GoldenTest, ::testing::ValuesIn(GoldenCases()), [](const auto& info) {
  std::string n;
  // Test names may not hold spaces or punctuation, so "colour code, full SGR" becomes
  // colour_code__full_SGR. Names must also be unique, so two cases must not differ in punctuation
  // alone.
  for (char ch : std::string(info.param.name)) n += std::isalnum(ch) ? ch : '_';
  return n;
});

using ScreenWriterTest = OutputFixture;

// One byte per write: every sequence is split, and the result is the same.
// Colour codes and variables are looked for within one write only, so the
// cases with "@" are left out.
TEST_F(ScreenWriterTest, GoldenCasesHoldWhenEveryByteIsAWriteOfItsOwn) {
  int checked = 0;
  for (const Golden& g : GoldenCases()) {
    std::string all;
    // The chunks are joined before looking for "@", so a colour code divided between two chunks is
    // left out as well.
    for (const std::string& chunk : g.chunks) all += chunk;
    if (all.find('@') != std::string::npos) continue;
    // The framework calls SetUp once per test, not per case; without this call the bytes and
    // cursor of the previous case would carry over.
    SetUp();
    std::vector<std::string> bytes;
    for (char ch : all) bytes.emplace_back(1, ch);
    Feed(bytes);
    EXPECT_EQ(caller, g.caller) << g.name;
    for (std::size_t r = 0; r < g.rows.size(); ++r)
      EXPECT_EQ(Row(static_cast<int>(r)), g.rows[r]) << g.name << " row " << r;
    EXPECT_EQ(Out().Mirror.x, g.x) << g.name;
    EXPECT_EQ(Out().Mirror.y, g.y) << g.name;
    for (const CellWant& w : g.cells)
      EXPECT_EQ(Out().Mirror.VirtualScreen.At(w.row, w.col).Attr, w.attr) << g.name;
    ++checked;
  }
  // Guards against a loop that skips nearly everything and passes: 18 of the 22 cases hold no "@".
  EXPECT_GT(checked, 15);
}

TEST_F(ScreenWriterTest, ColourActions) {
  struct Case {
    TAtColorAction action;
    std::string caller;
    std::string row;
    std::uint8_t attr;
  };
  // The same input under each action: turned into an SGR sequence, removed without changing the
  // colour, or left as text in both caller and mirror.
  for (const Case& c :
       {Case{acDisplay, ESC "[0;1;40;33mHello", "Hello", 0x0E}, Case{acStrip, "Hello", "Hello", 0x07},
        Case{acPassThru, "@0E@Hello", "@0E@Hello", 0x07}}) {
    SetUp();
    Out().Stream.AtColorAction = c.action;
    Feed({"@0E@Hello"});
    EXPECT_EQ(caller, c.caller) << int{c.action};
    EXPECT_EQ(Row(0), c.row) << int{c.action};
    EXPECT_EQ(AttrAt(0, 0), c.attr) << int{c.action};
  }
}

TEST_F(ScreenWriterTest, AtVariablesExpandOnce) {
  // Records the variable number and flag of each handler call, so the test can tell an expansion
  // from text that was merely passed on.
  std::vector<std::pair<int, bool>> calls;
  Out().Hooks.GetAtCodeProc = [&](std::uint16_t n, bool do_stuff) -> std::string {
    calls.push_back({n, do_stuff});
    // The result is scanned for colour codes but not for variables, so the inner @USER@ comes out
    // as written instead of calling the handler again without end.
    if (n == 59) return "Joe @0C@Red@USER@";  // colour codes honoured, variables not
    if (n == 3) return std::string(100, 'a');
    return "";
  };
  Feed({"@USER@!@NOSUCH@"});
  EXPECT_EQ(caller, "Joe " ESC "[0;1;40;31mRed@USER@!@NOSUCH@");
  EXPECT_EQ(Row(0), "Joe Red@USER@!@NOSUCH@");
  // "Joe " fills columns 0 to 3, so column 4 is the R, the first character after the colour code.
  EXPECT_EQ(AttrAt(0, 4), 0x0C);
  // One call proves two things: the @USER@ inside the expansion was not looked up, and the unknown
  // @NOSUCH@ never reached the handler.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair<int, bool>{59, true}));

  SetUp();
  Out().Hooks.GetAtCodeProc = [&](std::uint16_t n, bool) {
    return n == 3 ? std::string(100, 'a') : std::string();
  };
  Feed({"@ALIAS@|"});
  // An expansion is cut to 80 characters: 20 of the 100 are dropped, and the text after the
  // variable still follows.
  EXPECT_EQ(caller, std::string(80, 'a') + "|");
}

TEST_F(ScreenWriterTest, NodeCodesAndScreenOnlyNames) {
  std::vector<int> calls;
  Out().Hooks.GetAtCodeProc = [&](std::uint16_t n, bool) {
    calls.push_back(n);
    return std::string();
  };
  Feed({"@NODE12@@YNDEF@@FAX@@NODE@@NODE1234@"});
  // A node number in the name is reported as 0xFFFF, with the number itself in AtNodeAtNumber;
  // plain @NODE@ has its own number, 39. Four digits are not accepted, so @NODE1234@ makes no call
  // and stays text.
  EXPECT_EQ(calls, (std::vector<int>{0xFFFF, 86, 87, 39}));
  // Still 12 after the later variables, none of which carries an accepted number.
  EXPECT_EQ(Out().Stream.AtNodeAtNumber, 12);
  EXPECT_EQ(caller, "@NODE1234@");
}

TEST_F(ScreenWriterTest, HandlerOutputKeepsOrderAndCursor) {
  // @CLS@'s handler clears both screens through the same path.
  Out().Hooks.GetAtCodeProc = [&](std::uint16_t n, bool) {
    // Writes to the same output while the outer write is still being processed. "old" and the
    // colour sequence must reach the caller before these bytes, and "new" after them.
    if (n == 10) Write(Out().Stream.Output, ESC "[H" ESC "[2J");
    return std::string();
  };
  Feed({"old@0E@@CLS@new"});
  EXPECT_EQ(caller, "old" ESC "[0;1;40;33m" ESC "[H" ESC
                    "[2J"
                    "new");
  EXPECT_EQ(Row(0), "new");
  EXPECT_EQ(AttrAt(0, 0), 0x0E);
  // The outer write has to go on from the cursor the handler left at home: "new" ends at column 3,
  // not at 6 behind "old".
  EXPECT_EQ(Out().Mirror.x, 3);
}

TEST_F(ScreenWriterTest, StoppedDisplayDropsTheRestOfTheText) {
  bool stopped = false;
  // Captured by reference, so the answer changes in the middle of a write, as soon as the handler
  // sets the flag.
  Out().Hooks.DisplayStoppedProc = [&] { return stopped; };
  Out().Hooks.GetAtCodeProc = [&](std::uint16_t n, bool) {
    if (n == 42) stopped = true;  // the caller chose stop at the more prompt
    return std::string();
  };
  // Both the rest of the current write ("two") and a whole later write ("three") must be dropped.
  Feed({"one@PAUSE@two", "three"});
  EXPECT_EQ(caller, "one");
  EXPECT_EQ(Row(0), "one");
}

TEST_F(ScreenWriterTest, LineFeedHookSeesEveryLineAndMayWrite) {
  int feeds = 0;
  Out().Hooks.PostLineFeedProc = [&] {
    ++feeds;
    // The second line feed leaves the cursor at column 2, because a bare line feed keeps the
    // column. The carriage return brings it back to 0, so the 80 c's overwrite the prompt and fill
    // row 2 exactly; without it they would wrap early.
    if (feeds == 2) Write(Out().Stream.Output, "<more>\r");
  };
  Feed({"a\nb\n" + std::string(80, 'c') + "d"});
  EXPECT_EQ(feeds, 3);  // two line feeds and the wrap at column 80
  EXPECT_EQ(caller, "a\nb\n<more>\r" + std::string(80, 'c') + "d");
  EXPECT_EQ(Row(0), "a");
  EXPECT_EQ(Row(1), " b");
  EXPECT_EQ(Row(2), std::string(80, 'c'));
  EXPECT_EQ(Row(3), "d");
}

TEST_F(ScreenWriterTest, ScrollingPastRow50FeedsTheHistory) {
  // A history line takes 160 bytes, so this holds 100 lines; index 0 is the oldest and 99 the
  // newest.
  Out().Mirror.History.Scrollback = TRamScrollback::Init(100 * 160);
  std::string text;
  // 52 line feeds from row 0: 49 bring the cursor to row 49 and the other 3 scroll, so line0 to
  // line2 go into the history and line3 becomes the top row.
  for (int i = 0; i < 52; ++i) text += "line" + std::to_string(i) + "\r\n";
  // Keeps a write to at most 500 bytes; these lines come to 10 x 7 + 42 x 8 = 406 bytes and go out
  // in one.
  for (std::size_t at = 0; at < text.size(); at += 500) Feed({text.substr(at, 500)});
  EXPECT_EQ(Row(0), "line3");
  EXPECT_EQ(Row(48), "line51");
  EXPECT_EQ(Out().Mirror.y, 49);
  TScrollbackLine line;
  // The newest history line is line2 and index 97 is line0; cell 4 holds the digit after "line".
  ASSERT_TRUE(Out().Mirror.History.Scrollback->GetLine(99, line));
  EXPECT_EQ(line.Cells[4].Ch, '2');
  ASSERT_TRUE(Out().Mirror.History.Scrollback->GetLine(97, line));
  EXPECT_EQ(line.Cells[4].Ch, '0');
}

TEST_F(ScreenWriterTest, ClearScreenKeepsTextRowsAndOneBlank) {
  Out().Mirror.History.Scrollback = TRamScrollback::Init(100 * 160);
  // Text ends on row 5, so the 44 empty rows below it are stored as a single blank line, while the
  // empty rows between texts are all kept.
  Feed({"r0\r\n\r\nr2\r\n\r\n\r\nr5" ESC "[2J"});
  TScrollbackLine line;
  // rows 0..5 and one blank row are the seven newest lines
  const char* want[] = {"r0", "", "r2", "", "", "r5", ""};
  for (int i = 0; i < 7; ++i) {
    // Seven lines were stored, so they take up the indexes 93 to 99 of 100.
    ASSERT_TRUE(Out().Mirror.History.Scrollback->GetLine(static_cast<std::uint16_t>(93 + i), line));
    EXPECT_EQ(LineText(line), want[i]) << i;
  }
  ASSERT_TRUE(Out().Mirror.History.Scrollback->GetLine(92, line));
  EXPECT_TRUE(IsBlankScrollbackLine(line));
  EXPECT_EQ(line.Cells[0].Ch, 0);  // a line never written: not a cleared row
}

// The RIP filter reads the caller-bound buffer by the tokens the writer
// noted; read byte by byte instead it must do the same: the same bytes to
// the caller, the same command lines seen by the line-feed hook, the same
// cursor, window and regions after every write.
TEST_F(ScreenWriterTest, CallerBoundTokensDoWhatTheirBytesDo) {
  // Whole sequences, unfinished pieces and lone markers, so that random joining also yields broken
  // and nested input that no hand-written case would cover.
  const std::vector<std::string> words = {ESC "[",       ESC "[0;1;33m",
                                          ESC "[5;10H",  ESC "[2J",
                                          ESC "[s",      ESC "[u",
                                          ESC "[3A",     ESC "[;;H",
                                          ";",           "?",
                                          "!",           "!|w0000271610\r\n",
                                          "!|g0A05\r\n", "!|*\r\n",
                                          "\\",          "\r\n",
                                          "\b",          "\f",
                                          "\x01|",       "|",
                                          "\x12",        "\x13",
                                          "\x14",        "3XYZ",
                                          "Exit",        "@0E@",
                                          "@07@",        "@USER@",
                                          "@NODE3@",     "@",
                                          "\a",          std::string(30, 'w')};
  const std::vector<std::string> expansions = {"Joe", "@0C@" ESC "[2;2H!",
                                               "\x12"
                                               "1Q",
                                               ""};
  // The fixed seed yields the same writes in each run, so a failure can be repeated.
  std::mt19937 rng(77);
  std::vector<std::string> writes;
  for (int round = 0; round < 1500; ++round) {
    std::string chunk;
    for (unsigned i = rng() % 40; i > 0; --i) {
      // About one piece in six is a single byte of any value.
      chunk += rng() % 6 ? words[rng() % words.size()] : std::string(1, static_cast<char>(rng()));
    }
    // The cut at 1000 bytes may fall inside a sequence, which the next write then continues.
    writes.push_back(chunk.substr(0, 1000));
  }
  std::string seen[2];
  // The writes were built beforehand, so both passes get identical input and differ only in
  // ReadEveryByte.
  for (int every_byte = 0; every_byte < 2; ++every_byte) {
    SetUp();
    RipFilter& rip = Out().Rip;
    rip.ReadEveryByte = every_byte != 0;
    // The hooks below append to this log as they run, so it records the order of events as well as
    // their content.
    std::string& log = seen[every_byte];
    rip.RipStringOut = [&log](std::string_view s) { log += "<sent " + std::string(s) + ">"; };
    rip.RipResetPage = [&log] { log += "<page>"; };
    Out().Hooks.PostLineFeedProc = [&log, &rip] {
      // Notes whether the line just ended was a command line, then clears the mark so that it is
      // not counted for the next line.
      log += rip.RipLine ? "<rip line>" : "<line>";
      rip.RipLine = false;
    };
    // Starts at 0 in each pass, so that the nth variable expands to the same text in both.
    std::size_t next = 0;
    Out().Hooks.GetAtCodeProc = [&](std::uint16_t, bool) { return expansions[next++ % expansions.size()]; };
    for (const std::string& w : writes) {
      Feed({w});
      // Logged after each write, so a difference in state shows even if later input would even it
      // out.
      log += "<" + std::to_string(rip.RipX) + "," + std::to_string(rip.RipY) + " " +
             std::to_string(rip.RipWidth) + "x" + std::to_string(rip.RipHeight) + " " +
             std::to_string(rip.ActiveRipRegions) + " " + std::to_string(int(rip.RipParserState)) + ">";
    }
    for (int i = 0; i < rip.ActiveRipRegions; ++i) {
      const TRipRegion& r = rip.RipRegions[i];
      log += "[" + std::to_string(r.rX1) + "-" + std::to_string(r.rX2) + "," + std::to_string(r.rY1) +
             std::string(r.rCmd.view()) + "]";
    }
    log += caller;
  }
  EXPECT_EQ(seen[0], seen[1]);
  // Two empty logs would also be equal; the size shows that the input really produced output.
  EXPECT_GT(seen[0].size(), 100000u);
}

TEST_F(ScreenWriterTest, GarbageKeepsEveryInvariant) {
  // Bytes drawn mostly from those the parsers act on, in writes of random
  // length, with variables that expand to more of the same.
  std::mt19937 rng(4200);
  const std::string alphabet = "\x1b[;0123456789HfABCDJKmsu?@0E@\x12\x13\x14\r\n\b\f\a!|w*ex";
  // Only 40 lines, so that the history fills up early and the ring keeps wrapping.
  Out().Mirror.History.Scrollback = TRamScrollback::Init(40 * 160);
  Out().Hooks.GetAtCodeProc = [&](std::uint16_t n, bool) {
    std::string s;
    // Draws from the same generator as the main loop, so the whole run depends on the order of
    // handler calls; it still repeats exactly for the same seed.
    for (unsigned i = rng() % 100; i > 0; --i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  std::size_t sent = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string chunk;
    for (unsigned i = rng() % 300; i > 0; --i) {
      chunk += rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    }
    // Ends each write with a variable, so that expansion also starts from whatever state the
    // garbage left the parsers in.
    chunk += rng() % 2 ? "@USER@" : "@NODE7@";
    Write(Out().Stream.Output, chunk);
    // The mirror counts from 0 and wraps at once, so x may not rest at 80 even between writes; the
    // RIP cursor below counts from 1.
    ASSERT_GE(Out().Mirror.x, 0);
    ASSERT_LT(Out().Mirror.x, 80);
    ASSERT_GE(Out().Mirror.y, 0);
    ASSERT_LT(Out().Mirror.y, 50);
    const RipFilter& rip = Out().Rip;
    ASSERT_GE(rip.RipX, 1);
    ASSERT_GE(rip.RipY, 1);
    ASSERT_GE(rip.RipWidth, 1);
    ASSERT_GE(rip.RipHeight, 1);
    ASSERT_LE(rip.ActiveRipRegions, 64);
    ASSERT_EQ(Out().Stream.ComOutBuffer.ComOutBufLen, 0);  // every flush ends with the buffer sent
    sent = caller.size();
  }
  // Bytes of any value went in, both directly and through expansions, so markers were certainly
  // among them and must have been taken out on the way.
  for (unsigned char ch : caller) ASSERT_FALSE(IsRipMarker(ch)) << "a marker reached the caller";
  // Makes sure the marker check above had plenty of bytes to look at.
  EXPECT_GT(sent, 100000u);
}

}  // namespace
}  // namespace qv
