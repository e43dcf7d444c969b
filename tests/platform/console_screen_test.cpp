// The console's screen model through the in-memory backend: direct writes,
// teletype output in a window, frames, saved rectangles and the pop-up stack.
#include <gtest/gtest.h>

#include <random>

#include "platform/console_crt_stream.h"
#include "platform/console_headless.h"
#include "platform/console_memory.h"

namespace qv::platform {
namespace {

// Fills every cell with a random character and attribute.
void FillRandom(MemoryConsole& con, unsigned seed) {
  // A fixed seed makes each run repeatable: the standard defines the sequence of std::mt19937, so
  // seed 7 gives the same picture everywhere and a failing cell can be looked up again.
  std::mt19937 rng(seed);
  for (int r = 1; r <= con.ScreenRows(); ++r) {
    std::vector<Cell> row(kScreenColumns);
    // Each cell takes two draws, character first, and the casts keep the low eight bits.
    // Neighbouring rows therefore differ almost everywhere, which is what makes an accidental
    // scroll visible in a later comparison.
    for (Cell& c : row) c = Cell{static_cast<unsigned char>(rng()), static_cast<std::uint8_t>(rng())};
    con.WriteCells(r, 1, row);
  }
}

// Everything but the cells in `except` equals `before`.
void ExpectUnchangedOutside(const MemoryConsole& con, const std::vector<Cell>& before,
                            std::vector<std::pair<int, int>> except) {
  // A fatal assertion returns from this helper alone, so the calling test is marked as failed but
  // runs on.
  const auto now = con.Snapshot();
  ASSERT_EQ(now.size(), before.size());
  for (int r = 1; r <= con.ScreenRows(); ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      // The pairs are row first, column second, the reverse of the x, y order that GotoXYAbs
      // takes.
      if (std::find(except.begin(), except.end(), std::pair{r, c}) != except.end()) continue;
      // Snapshots run row by row from the top left, while coordinates start at 1. Row 2, column 3
      // is index 1 * 80 + 2 = 82.
      const std::size_t i = static_cast<std::size_t>(r - 1) * kScreenColumns + (c - 1);
      ASSERT_EQ(now[i], before[i]) << "row " << r << " col " << c;
    }
  }
}

TEST(ConsoleFastWrite, BottomRightNeverScrollsNorMovesCursor) {
  for (const int rows : {25, 50}) {
    MemoryConsole con;
    if (rows == 50) {
      ASSERT_TRUE(con.SelectFont8x8(true));
    }
    FillRandom(con, 7);
    con.GotoXYAbs(5, 6);
    // Taken after the cursor is placed and before both writes, so the one comparison at the end
    // covers the write that fits and the write that is cut.
    const auto before = con.Snapshot();

    // Two characters from column 79 exactly fill the last two cells. Teletype output would scroll
    // after the last one; a direct write must leave the rest of the picture and the cursor where
    // they were.
    con.FastWrite("XY", rows, 79, 0x1F);
    EXPECT_EQ(con.CellAt(rows, 79), (Cell{'X', 0x1F}));
    EXPECT_EQ(con.CellAt(rows, 80), (Cell{'Y', 0x1F}));
    // A text running past the last cell is cut there.
    con.FastWrite("ZZZ", rows, 80, 0x2E);
    EXPECT_EQ(con.CellAt(rows, 80), (Cell{'Z', 0x2E}));
    ExpectUnchangedOutside(con, before, {{rows, 79}, {rows, 80}});
    EXPECT_EQ(con.WhereXAbs(), 5);
    EXPECT_EQ(con.WhereYAbs(), 6);
  }
}

TEST(ConsoleFastWrite, RunsOnInScreenOrderAndIgnoresOffScreen) {
  MemoryConsole con;
  // A and B take columns 79 and 80 of row 3, then C and D go on at columns 1 and 2 of row 4.
  con.FastWrite("ABCD", 3, 79, 0x07);
  EXPECT_EQ(con.RowText(3, 79, 80), "AB");
  EXPECT_EQ(con.RowText(4, 1, 2), "CD");
  const auto before = con.Snapshot();
  // The three positions lie one step outside a 25 by 80 screen: below, above and to the right.
  // Column 81 of row 1 must not be taken for column 1 of row 2.
  con.FastWrite("Q", 26, 1, 0x07);
  con.FastWrite("Q", 0, 1, 0x07);
  con.FastWrite("Q", 1, 81, 0x07);
  EXPECT_EQ(con.Snapshot(), before);
}

TEST(ConsoleFastWrite, CenterAndFlexAttributes) {
  MemoryConsole con;
  // Five characters leave 75 of 80 columns. The left side gets 37 of them and the odd one goes to
  // the right, so the text starts in column 38.
  con.FastCenter("Hello", 12, 0x0F);
  EXPECT_EQ(con.RowText(12, 38, 42), "Hello");
  EXPECT_EQ(con.CellAt(12, 37).ch, ' ');

  const FlexAttrs attrs = {0x10, 0x1F, 0x1E, 0x13};
  con.GotoXYAbs(1, 1);
  // The bytes 1 to 4 switch the attribute and take no cell, so five letters fill five columns.
  // Text starts in the first attribute; 1, 2 and 3 select the second, third and fourth, and 4 goes
  // back to the first. The literals are split because B to E are hex digits and would otherwise be
  // read as part of the escape before them.
  con.FlexWrite(
      "A\x01"
      "B\x02"
      "C\x03"
      "D\x04"
      "E",
      25, 1, attrs);
  EXPECT_EQ(con.RowText(25, 1, 6), "ABCDE ");
  EXPECT_EQ(con.RowAttrs(25, 1, 5), (std::vector<std::uint8_t>{0x10, 0x1F, 0x1E, 0x13, 0x10}));
  EXPECT_EQ(con.WhereXAbs(), 1);
  EXPECT_EQ(con.WhereYAbs(), 1);
}

TEST(ConsoleTeletype, WrapsAndScrollsInsideTheWindowOnly) {
  MemoryConsole con;
  // One direct write of 2000 dots runs on through all 25 rows and gives a background on which a
  // stray change shows.
  con.FastWrite(std::string(kScreenColumns * kNormalRows, '.'), 1, 1, 0x07);
  const auto before = con.Snapshot();
  con.Window(11, 5, 20, 7);  // 10 columns, 3 rows
  con.SetTextAttr(0x1E);
  con.ClrScr();
  // The ten digits fill row 5 and ABCDE wraps to row 6; xyz goes to row 7. Each of the next two
  // line ends scrolls the window by one row, so the digits and then ABCDE are lost and xyz, last
  // and end remain.
  con.Write("0123456789ABCDE\r\nxyz\r\nlast\r\nend");

  EXPECT_EQ(con.RowText(5, 11, 20), "xyz       ");
  EXPECT_EQ(con.RowText(6, 11, 20), "last      ");
  EXPECT_EQ(con.RowText(7, 11, 20), "end       ");
  EXPECT_EQ(con.CellAt(7, 20).attr, 0x1E);  // the scrolled-in line is in TextAttr
  // Three characters after the left edge at 11 put the cursor in column 14. WhereX and WhereY
  // count from the window's corner instead: 14 - 11 + 1 = 4 and 7 - 5 + 1 = 3.
  EXPECT_EQ(con.WhereXAbs(), 14);
  EXPECT_EQ(con.WhereYAbs(), 7);
  EXPECT_EQ(con.WhereX(), 4);
  EXPECT_EQ(con.WhereY(), 3);
  std::vector<std::pair<int, int>> inside;
  for (int r = 5; r <= 7; ++r) {
    for (int c = 11; c <= 20; ++c) inside.push_back({r, c});
  }
  ExpectUnchangedOutside(con, before, inside);
}

TEST(ConsoleTeletype, LastCellOfWindowScrollsAtOnce) {
  MemoryConsole con;
  con.Window(1, 1, 80, 2);
  con.GotoXYAbs(80, 2);
  // A is written at row 2, column 80. The wrap would lead to row 3, outside the window, so the
  // contents move up one row and take A to row 1 while the cursor stays on row 2.
  con.WriteChar('A', 0x07);  // the teletype wraps at once and scrolls
  EXPECT_EQ(con.CellAt(1, 80).ch, 'A');
  EXPECT_EQ(con.WhereXAbs(), 1);
  EXPECT_EQ(con.WhereYAbs(), 2);
}

TEST(ConsoleTeletype, ControlCharactersAndCursorOutsideWindow) {
  MemoryConsole con;
  con.Window(10, 10, 30, 12);
  // The backspace moves from column 12 to 11, where X replaces b. The bell is counted and takes no
  // cell.
  con.Write("ab\bX\a");
  EXPECT_EQ(con.RowText(10, 10, 12), "aX ");
  EXPECT_EQ(con.bells(), 1);
  con.Write("\r\b\b");  // backspace stops at the window edge
  EXPECT_EQ(con.WhereXAbs(), 10);
  // A cursor placed outside the window is brought in before writing.
  con.GotoXYAbs(5, 20);
  // The position is clamped on each axis separately: x 5 becomes the left edge 10, and y 20
  // becomes the bottom row 12.
  con.Write("Z");
  EXPECT_EQ(con.CellAt(12, 10).ch, 'Z');
  EXPECT_EQ(con.CellAt(20, 5).ch, ' ');
}

TEST(ConsoleTeletype, CrtStreamWritesTextLinesInTheTextAttribute) {
  MemoryConsole con;
  ScopedConsole scope(con);
  con.SetTextAttr(0x0C);
  // A stream without a buffer starts in the bad state and would drop its output, so text can reach
  // the screen only after AssignCrt has given it a buffer.
  std::ostream os(nullptr);
  AssignCrt(os);
  // A bare newline must also return to column 1, or "two" would start in column 21. The flush
  // hands over what the stream may still hold before the screen is read.
  os << "Invalid node number.\n"
     << "two\r\n"
     << 3 << std::flush;
  EXPECT_EQ(con.RowTextTrimmed(1), "Invalid node number.");
  EXPECT_EQ(con.RowTextTrimmed(2), "two");
  EXPECT_EQ(con.RowTextTrimmed(3), "3");
  EXPECT_EQ(con.CellAt(1, 1).attr, 0x0C);
}

TEST(ConsoleWindow, InvalidRectanglesAreIgnored) {
  MemoryConsole con;
  con.Window(5, 5, 10, 10);
  // In turn: left edge 0, right edge past 80, bottom past 25, then left beyond right and top
  // beyond bottom. Each must leave the earlier window in force.
  for (const ScreenRect r : {ScreenRect{0, 1, 10, 10}, ScreenRect{1, 1, 81, 10}, ScreenRect{1, 1, 10, 26},
                             ScreenRect{10, 1, 9, 10}, ScreenRect{1, 10, 10, 9}}) {
    con.Window(r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(con.CurrentWindow(), (ScreenRect{5, 5, 10, 10}));
  }
  // Columns 5 to 10 make a width of 6, so 7 is out of range and the cursor stays at the corner
  // where Window had put it. Position 6, 6 is the last valid one: 5 + 6 - 1 = 10.
  con.GotoXY(7, 1);  // beyond the window's width: ignored
  EXPECT_EQ(con.WhereXAbs(), 5);
  con.GotoXY(6, 6);
  EXPECT_EQ(con.WhereXAbs(), 10);
  EXPECT_EQ(con.WhereYAbs(), 10);
}

TEST(ConsoleFrame, DrawsCornersSidesAndCentredHeader) {
  MemoryConsole con;
  con.SetFrameChars(kDoubleFrame);
  // Width 30 leaves 28 columns between the corners. The header takes 16 of them, its blanks
  // included, so 6 line characters stand on each side and the header starts in column 26 + 1 + 6 =
  // 33.
  ASSERT_TRUE(con.FrameWindow(26, 11, 55, 15, 0x1F, 0x1E, " Security Check "));
  const std::string top =
      "\xC9" + std::string(6, '\xCD') + " Security Check " + std::string(6, '\xCD') + "\xBB";
  EXPECT_EQ(con.RowText(11, 26, 55), top);
  EXPECT_EQ(con.CellAt(11, 33).attr, 0x1E);
  EXPECT_EQ(con.CellAt(11, 32).attr, 0x1F);
  EXPECT_EQ(con.CellAt(13, 26), (Cell{0xBA, 0x1F}));
  EXPECT_EQ(con.CellAt(13, 55), (Cell{0xBA, 0x1F}));
  EXPECT_EQ(con.CellAt(13, 27).ch, ' ');  // the interior is left alone
  EXPECT_EQ(con.RowText(15, 26, 27), "\xC8\xCD");
  EXPECT_EQ(con.CellAt(15, 55).ch, 0xBC);
  // A header wider than the frame is cut between the corners.
  ASSERT_TRUE(con.FrameWindow(1, 1, 6, 3, 0x07, 0x07, "ABCDEFGH"));
  // Six columns leave four between the corners, so EFGH is dropped. The corner has its own literal
  // because the letters after it are hex digits.
  EXPECT_EQ(con.RowText(1, 1, 6),
            "\xC9"
            "ABCD\xBB");
  // One column cannot hold a left and a right corner. The second rectangle ends in column 81; it
  // is refused as a whole, not clipped.
  EXPECT_FALSE(con.FrameWindow(1, 1, 1, 5, 0x07, 0x07, ""));
  EXPECT_FALSE(con.FrameWindow(70, 20, 81, 25, 0x07, 0x07, ""));
}

TEST(ConsoleSaveWindow, RestoresExactlyWhatWasTaken) {
  MemoryConsole con;
  FillRandom(con, 11);
  const auto before = con.Snapshot();
  auto saved = con.SaveWindow(65, 1, 80, 1);
  ASSERT_TRUE(saved.has_value());
  // The text is padded to 16 characters and so overwrites each cell of columns 65 to 80 that was
  // saved.
  con.FastWrite("Lock retry #0   ", 1, 65, 0x1F);
  con.RestoreWindow(*saved);
  EXPECT_EQ(con.Snapshot(), before);

  EXPECT_FALSE(con.SaveWindow(0, 1, 10, 1).has_value());
  EXPECT_FALSE(con.SaveWindow(1, 1, 81, 1).has_value());
  EXPECT_FALSE(con.SaveWindow(1, 20, 10, 26).has_value());
  EXPECT_FALSE(con.SaveWindow(5, 1, 4, 1).has_value());
  // A damaged save never writes past what it holds.
  saved->cells.resize(3);
  // The save now holds 3 of its 16 cells. Those three already match the screen, so the picture
  // must stay the same and the restore must not read beyond them.
  con.RestoreWindow(*saved);
  EXPECT_EQ(con.Snapshot(), before);
}

TEST(ConsolePopups, NestedStackRestoresEveryLevelExactly) {
  MemoryConsole con;
  FillRandom(con, 42);
  // Window, attribute, cursor position and cursor visibility are all set to values other than the
  // defaults, so that the checks after the last erase can tell restored state from reset state.
  con.Window(1, 1, 80, 20);
  con.SetTextAttr(0x3A);
  con.GotoXYAbs(33, 9);
  con.HiddenCursor();

  const PopupWindow windows[] = {
      {ScreenRect{10, 5, 50, 15}, true, true, true, 0x1F, 0x1E, 0x1C, " One "},
      {ScreenRect{30, 10, 75, 22}, true, true, true, 0x4F, 0x4E, 0x4C, " Two "},
      {ScreenRect{1, 1, 80, 25}, false, true, true, 0x70, 0x70, 0x70, ""},  // whole screen, no frame
      {ScreenRect{40, 12, 44, 14}, true, false, true, 0x07, 0x07, 0x07, "Three wide header"},
  };
  std::vector<std::vector<Cell>> levels;
  std::vector<PopupId> ids;
  for (const PopupWindow& s : windows) {
    // Taken before the pop-up is shown, so levels[i] includes the text written into the pop-up
    // below and is what erasing window i must bring back.
    levels.push_back(con.Snapshot());
    const auto id = con.MakeWindow(s);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(con.DisplayWindow(*id));
    ids.push_back(*id);
    // A frame takes one cell on each side: 10,5 to 50,15 leaves 11,6 to 49,14 for text. Without a
    // frame the whole rectangle is usable.
    const ScreenRect inner =
        s.framed ? ScreenRect{s.rect.x1 + 1, s.rect.y1 + 1, s.rect.x2 - 1, s.rect.y2 - 1} : s.rect;
    EXPECT_EQ(con.CurrentWindow(), inner);
    EXPECT_EQ(con.TextAttr(), s.window_attr);
    EXPECT_EQ(con.WhereXAbs(), inner.x1);
    // Writing in the pop-up scrolls only the pop-up.
    for (int i = 0; i < 30; ++i) con.WriteLn("text in the pop-up");
  }
  EXPECT_EQ(con.DisplayedWindows(), 4);
  EXPECT_FALSE(con.DisplayWindow(ids[1]));  // already shown
  EXPECT_FALSE(con.DisposeWindow(ids[1]));  // shown, not on top

  // The windows overlap, and each save holds what lay beneath at that moment, so they have to come
  // off in reverse order.
  for (int i = static_cast<int>(ids.size()) - 1; i >= 0; --i) {
    EXPECT_EQ(con.EraseTopWindow(), ids[i]);
    EXPECT_EQ(con.Snapshot(), levels[i]) << "after erasing level " << i;
  }
  EXPECT_EQ(con.CurrentWindow(), (ScreenRect{1, 1, 80, 20}));
  EXPECT_EQ(con.TextAttr(), 0x3A);
  EXPECT_EQ(con.WhereXAbs(), 33);
  EXPECT_EQ(con.WhereYAbs(), 9);
  EXPECT_TRUE(con.CursorHidden());
  EXPECT_FALSE(con.EraseTopWindow().has_value());

  // A window erased can be shown again, and disposing the top one erases it.
  const auto before = con.Snapshot();
  ASSERT_TRUE(con.DisplayWindow(ids[0]));
  // Disposing is allowed here because the window is on top; ids[1] was refused earlier while
  // others covered it.
  EXPECT_TRUE(con.DisposeWindow(ids[0]));
  EXPECT_EQ(con.Snapshot(), before);
  EXPECT_FALSE(con.DisplayWindow(ids[0]));  // gone
}

TEST(ConsolePopups, WithoutSaveTheWindowStaysOnScreen) {
  MemoryConsole con;
  PopupWindow s{ScreenRect{26, 11, 55, 15}, true, true, false, 0x1F, 0x1F, 0x1F, " Security Check "};
  const auto id = con.MakeWindow(s);
  ASSERT_TRUE(id && con.DisplayWindow(*id));
  // Erasing still takes the window off the stack and brings back the full-screen text window, but
  // with no saved cells its picture remains.
  EXPECT_TRUE(con.EraseTopWindow().has_value());
  EXPECT_EQ(con.CellAt(13, 30).attr, 0x1F);
  EXPECT_EQ(con.CurrentWindow(), (ScreenRect{1, 1, 80, 25}));
}

TEST(ConsolePopups, RejectsWindowsThatDoNotFit) {
  MemoryConsole con;
  // The first three reach off the screen. The last two are two columns wide and two rows high,
  // where a border would leave nothing inside.
  for (const ScreenRect r : {ScreenRect{0, 1, 10, 10}, ScreenRect{70, 1, 81, 10}, ScreenRect{1, 20, 10, 26},
                             ScreenRect{5, 5, 6, 10}, ScreenRect{5, 5, 10, 6}}) {
    PopupWindow s;
    s.rect = r;
    EXPECT_FALSE(con.MakeWindow(s).has_value()) << r.x1 << "," << r.y1 << "-" << r.x2 << "," << r.y2;
  }
  // A window made in the 50-row mode is refused once the screen is shorter.
  ASSERT_TRUE(con.SelectFont8x8(true));
  // Rows 30 to 45 fit while there are 50. The fit is tested again when the window is shown, since
  // the row count can change in between.
  PopupWindow tall;
  tall.rect = ScreenRect{1, 30, 40, 45};
  const auto id = con.MakeWindow(tall);
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(con.SelectFont8x8(false));
  EXPECT_FALSE(con.DisplayWindow(*id));
}

TEST(ConsoleModes, Font8x8KeepsRemainingRowsAndResetsWindow) {
  MemoryConsole con;
  con.FastWrite("top", 1, 1, 0x0F);
  con.Window(1, 1, 40, 10);
  ASSERT_TRUE(con.SelectFont8x8(true));
  EXPECT_TRUE(con.Font8x8Selected());
  EXPECT_EQ(con.ScreenRows(), 50);
  EXPECT_EQ(con.RowText(1, 1, 3), "top");
  EXPECT_EQ(con.CurrentWindow(), (ScreenRect{1, 1, 80, 50}));
  // Row 50 exists only in the tall mode. Going to 25 rows and back must not bring this text up
  // again.
  con.FastWrite("low", 50, 1, 0x07);
  ASSERT_TRUE(con.SelectFont8x8(false));
  EXPECT_EQ(con.ScreenRows(), 25);
  ASSERT_TRUE(con.SelectFont8x8(true));
  EXPECT_EQ(con.RowText(50, 1, 3), "   ");  // rows that went away come back blank

  // With 0 as the second argument the small font is not available. Turning it off still succeeds,
  // as the screen is already in the normal mode.
  MemoryConsole small(kNormalRows, 0);
  EXPECT_FALSE(small.Font8x8Available());
  EXPECT_FALSE(small.SelectFont8x8(true));
  EXPECT_EQ(small.ScreenRows(), 25);
  EXPECT_TRUE(small.SelectFont8x8(false));
}

TEST(ConsoleModes, SpeakerAndScreenHandOver) {
  MemoryConsole con;
  con.Sound(220);
  con.Sound(220);  // already sounding: no second start
  EXPECT_EQ(con.sound_now_hz(), 220);
  con.NoSound();
  EXPECT_EQ(con.sound_now_hz(), 0);
  EXPECT_EQ(con.sounds_started(), std::vector<int>{220});
  con.ReleaseScreen();
  EXPECT_TRUE(con.released());
  con.ReInitCrt();
  EXPECT_FALSE(con.released());
  EXPECT_EQ(con.reinits(), 1);
}

TEST(HeadlessConsole, EveryOperationIsSafeAndNoKeyEverComes) {
  HeadlessConsole con;
  con.ClrScr();
  con.Write("hello\r\n");
  con.FastWrite("x", 25, 80, 0x07);
  EXPECT_EQ(con.CellAt(25, 80).ch, 'x');
  EXPECT_FALSE(con.SelectFont8x8(true));
  EXPECT_FALSE(con.KeyPressed());
  KeyWord k = 1;
  EXPECT_FALSE(con.CheckKbd(k));
  // With no keyboard a key read must return at once instead of waiting. ReadKey gives Escape, so a
  // caller that loops until a key arrives can still leave.
  EXPECT_EQ(con.ReadKeyWord(), kNoKey);
  EXPECT_EQ(con.ReadKey(), 0x1B);
  PickWindow pw;
  pw.area = ScreenRect{10, 10, 20, 12};
  pw.item_count = 3;
  EXPECT_EQ(con.PickBar(pw, 2).key, kNoKey);
  EXPECT_TRUE(con.ReadString("Password : ", 13, 28, 15, "").escaped);
  const auto src = con.KeyWaitSource();
  EXPECT_FALSE(src.ready());
}

TEST(CurrentConsole, DefaultsToHeadlessAndScopesAnInstalledOne) {
  MemoryConsole con;
  {
    ScopedConsole scope(con);
    EXPECT_EQ(&CurrentConsole(), &con);
  }
  // con is still alive here, so the differing address shows that the end of the scope took it out,
  // not that it was destroyed.
  EXPECT_NE(&CurrentConsole(), &con);
  EXPECT_EQ(CurrentConsole().ReadKeyWord(), kNoKey);
}

}  // namespace
}  // namespace qv::platform
