// The physical view: refreshes, the visible window onto the 50 lines, and
// the history view with its keys and scroll bar.
#include "output/local_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "output/console_mirror.h"
#include "output/output_fixture.h"
#include "platform/console_memory.h"

namespace qv {
namespace {

// Remembers the last content of every physical row.
class RecordingScreen : public LocalScreenSink {
 public:
  void ShowRow(int row, std::span<const TScreenCell> cells) override {
    rows[row].assign(cells.begin(), cells.end());
    ++row_writes;
  }
  void PlaceCursor(int x, int y) override { cursor = {x, y}, hidden = false; }
  void HideCursor() override { hidden = true; }

  std::string Text(int row) const {
    std::string s;
    // Column 80 is left out: it holds the scroll bar in the history view.
    for (int i = 0; i < kScreenCols - 1; ++i)
      s += static_cast<char>(rows.at(row)[i].Ch ? rows.at(row)[i].Ch : ' ');
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::map<int, std::vector<TScreenCell>> rows;
  std::pair<int, int> cursor{0, 0};
  bool hidden = false;
  int row_writes = 0;
};

constexpr std::uint16_t Key(std::uint8_t scan, std::uint8_t ch = 0) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

class ScreenViewTest : public test::OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    auto sink = std::make_unique<RecordingScreen>();
    screen = sink.get();
    Out().Mirror.LocalScreen = std::move(sink);
  }
  void Lines(int from, int to) {
    for (int i = from; i <= to; ++i) Write(Out().Stream.Output, "L" + std::to_string(i) + "\r\n");
  }
  RecordingScreen* screen = nullptr;
};

TEST_F(ScreenViewTest, RefreshOnEveryEleventhLineFeed) {
  InitScreen(10);
  screen->row_writes = 0;
  Write(Out().Stream.Output, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\n");
  EXPECT_EQ(screen->row_writes, 0);  // ten line feeds: not yet
  Write(Out().Stream.Output, "k\r\n");
  EXPECT_EQ(screen->row_writes, 10);
  // The cursor row (11) is kept in view: rows 2..11 are shown.
  EXPECT_EQ(screen->Text(1), "c");
  EXPECT_EQ(screen->Text(9), "k");
  EXPECT_EQ(screen->cursor, std::make_pair(1, 10));
  Out().Mirror.ScreenWritesEnabled = false;
  UpdateScreen();
  EXPECT_EQ(screen->row_writes, 10);
}

TEST_F(ScreenViewTest, InitScreenKeepsTheViewWithinFiftyLines) {
  InitScreen(80);
  EXPECT_EQ(Out().Mirror.VisibleLines, 50);
  EXPECT_EQ(screen->rows.size(), 50u);
  InitScreen(0);
  EXPECT_EQ(Out().Mirror.VisibleLines, 1);
}

TEST_F(ScreenViewTest, NoHistoryNoKeys) {
  InitScreen(10);
  EXPECT_FALSE(ProcessScrollbackKey(Key(kScanUp)));
  EXPECT_FALSE(Out().Mirror.InScrollback);
}

TEST_F(ScreenViewTest, HistoryViewKeys) {
  Out().Mirror.History.Scrollback = TRamScrollback::Init(20 * 160);  // 20 lines
  InitScreen(10);
  Lines(0, 59);  // L0..L10 scroll off into the history, L59 is on row 48
  UpdateScreen();
  const int live = Out().Mirror.origin + 20;
  EXPECT_EQ(Out().Mirror.origin, 40);
  EXPECT_FALSE(ProcessScrollbackKey(Key(kScanDown)));  // only Up enters the view
  EXPECT_FALSE(ProcessScrollbackKey(Key(kScanUp, 'x')));
  ASSERT_TRUE(ProcessScrollbackKey(Key(kScanUp)));
  EXPECT_TRUE(Out().Mirror.InScrollback);
  EXPECT_EQ(Out().Mirror.ScrollbackLine, live - 1);
  EXPECT_TRUE(screen->hidden);
  EXPECT_EQ(screen->Text(1), "L50");  // one line above the live view (L51..)
  struct Step {
    std::uint16_t key;
    int line;
  };
  const Step steps[] = {
      {Key(kScanPgUp), live - 1 - 9}, {Key(kScanHome), 0},   {Key(kScanUp), 0},      {Key(kScanDown), 1},
      {Key(kScanPgDn), 10},           {Key(kScanEnd), live}, {Key(kScanDown), live}, {Key(kScanPgDn), live},
      {Key(kScanHome, 0xE0), 0},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(ProcessScrollbackKey(s.key));
    EXPECT_EQ(Out().Mirror.ScrollbackLine, s.line) << std::hex << s.key;
  }
  // Line 0 is the oldest history line: nine zero lines, then L0.
  EXPECT_EQ(screen->Text(1), "");
  ProcessScrollbackKey(Key(kScanPgDn));
  EXPECT_EQ(screen->Text(1), "L0");
  EXPECT_FALSE(ProcessScrollbackKey(Key(0x3B)));  // F1: not a history key
  EXPECT_TRUE(ProcessScrollbackKey(Key(0x01, 27)));
  EXPECT_FALSE(Out().Mirror.InScrollback);
  EXPECT_FALSE(screen->hidden);
}

TEST_F(ScreenViewTest, ScrollBarInColumn80) {
  Out().Mirror.History.Scrollback = TRamScrollback::Init(20 * 160);
  InitScreen(10);
  Lines(0, 59);
  UpdateScreen();
  ProcessScrollbackKey(Key(kScanUp));
  ProcessScrollbackKey(Key(kScanHome));
  for (int i = 0; i < 5; ++i) ProcessScrollbackKey(Key(kScanDown));  // line 5 of 60 at the top
  std::string bar;
  for (int row = 1; row <= 10; ++row) {
    const TScreenCell c = screen->rows[row][79];
    bar += c.Ch == 0x18 ? '^' : c.Ch == 0x19 ? 'v' : c.Ch == 0xDB ? '#' : c.Ch == 0xB1 ? ':' : '?';
    EXPECT_EQ(c.Attr, row == 1 || row == 10 ? 0x70 : 0x07) << row;
  }
  // thumb: (10 - 3) * 5 div 60 = 0, on physical row index 1
  EXPECT_EQ(bar, "^#:::::::v");
}

TEST_F(ScreenViewTest, LinesScrolledWhileViewingStayInPlace) {
  Out().Mirror.History.Scrollback = TRamScrollback::Init(20 * 160);
  InitScreen(10);
  Lines(0, 59);
  UpdateScreen();
  ProcessScrollbackKey(Key(kScanUp));
  ProcessScrollbackKey(Key(kScanPgUp));
  const std::string top = screen->Text(1);
  Lines(60, 62);
  UpdateScreen();
  EXPECT_EQ(screen->Text(1), top);
}

TEST(ConsoleMirror, RowsAndCursorReachTheConsole) {
  platform::MemoryConsole console(25);
  platform::ScopedConsole scoped(console);
  ConsoleScreenSink sink;
  TScrollbackLine line{};
  for (int i = 0; i < kScreenCols; ++i) line.Cells[i] = {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
  sink.ShowRow(3, line.Cells);
  sink.PlaceCursor(5, 3);
  EXPECT_EQ(console.RowText(3, 1, 5), "ABCDE");
  EXPECT_EQ(console.RowAttrs(3, 80, 80), std::vector<std::uint8_t>{0x1E});
  EXPECT_EQ(console.WhereXAbs(), 5);
  EXPECT_EQ(console.WhereYAbs(), 3);
  sink.HideCursor();
  EXPECT_TRUE(console.CursorHidden());
}

}  // namespace
}  // namespace qv
