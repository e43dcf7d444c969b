// The sysop status window on the in-memory console: the three styles with
// their values, the switch boxes and the after-call text, the mirror's
// height, and no drawing while local screen output is off.
#include "sysop/status_window.h"

#include <gtest/gtest.h>

#include <string>

#include "records/flags.h"
#include "data/isam/isam.h"
#include "output/output_state.h"
#include "platform/strings.h"
#include "testsupport/visit_install.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "sysop/sysop_state.h"

namespace qv {
namespace {

using platform::Pad;

// Draws the status window on the in-memory console and compares the text and attributes of fixed
// screen cells, with rows and columns counted from 1. A test puts the style, the flags and the
// rate into this node's record with Node, then Show sets the window up and draws it from that
// record and the visit's user. The window and the local mirror share one screen, so the tests of a
// style also check that Out().Mirror.VisibleLines is the screen height less the rows of the
// window.
const std::string kBoxes =
    "\xB3Key\xB3Prn\xB3Pag\xB3"
    "Bel\xB3"
    "Cap\xB3";

class SysWinTest : public test::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    VisitState& v = Visit();
    v.HomePath = kHome;
    v.MqConfig = config;
    v.MqConfig.NodeId = 3;
    v.User = user;
    v.User.BirthDate = 0;
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    OpenNodeInfoFile();
  }
  // Writes this node's record as the window will read it.
  void Node(TSysWindow style, std::int32_t flags, std::int32_t baud = 0) {
    // The record is read for a change and written back whole, so fields that are not set here keep
    // the values they had.
    ReadNInfo(true);
    TNodeInfo& n = Visit().NInfo;
    n.SysWindow = style;
    n.nFlags = flags;
    n.BaudRate = baud;
    n.TimeOff = {45000, 12 * 3600 + 45 * 60};  // 45 minutes from the fake clock's noon
    WriteNInfo();
  }
  void Show() {
    // The order matters: the setup fits the layout and the mirror to the style in the record, and
    // the update then fills in the values.
    InitSysopWindow();
    UpdateSysopWindow();
  }
  std::uint8_t AttrAt(int row, int col) { return console.RowAttrs(row, col, col)[0]; }
};

TEST_F(SysWinTest, SingleLineWindow) {
  Node(swSingleWindow, niScreenWrite | niKybd | niCapture, 14400);
  Show();
  EXPECT_EQ(Out().Mirror.VisibleLines, 24);
  EXPECT_EQ(console.RowText(25, 3, 22), Pad("JOHN SMITH", 20));
  EXPECT_EQ(console.RowText(25, 23, 25), "3  ");
  EXPECT_EQ(console.RowText(25, 27, 31), "45   ");
  EXPECT_EQ(console.RowText(25, 32, 37), "14400 ");
  EXPECT_EQ(console.RowText(25, 39, 48), Pad("NEWUSER", 10));
  // The boxes take 21 columns, 50 to 70, with a frame character at every fourth one. That puts the
  // names at 51, 55, 59, 63 and 67, the cells whose attributes are checked below.
  EXPECT_EQ(console.RowText(25, 50, 70), kBoxes);
  EXPECT_EQ(console.RowText(25, 71, 80), std::string(10, ' '));
  // Switches on are highlighted, off plain; values in the value attribute.
  EXPECT_EQ(AttrAt(25, 51), ColorAttrs[1]);  // Key
  EXPECT_EQ(AttrAt(25, 55), ColorAttrs[0]);  // Prn
  EXPECT_EQ(AttrAt(25, 67), ColorAttrs[1]);  // Cap
  EXPECT_EQ(AttrAt(25, 3), ColorAttrs[2]);
  // Nothing is drawn above the window.
  EXPECT_EQ(console.RowTextTrimmed(24), "");
}

TEST_F(SysWinTest, TwoLineWindowOnALocalVisit) {
  gfFlagOn(gfOnLocally);
  Node(swOrigWindow, niScreenWrite, 2400);
  StatusWindowHooks().LastDispFile = [] { return std::string("NMAIL.BBS"); };
  Show();
  EXPECT_EQ(Out().Mirror.VisibleLines, 23);
  EXPECT_EQ(console.RowText(24, 2, 5), "Name");
  EXPECT_EQ(AttrAt(24, 2), ColorAttrs[1]);
  EXPECT_EQ(console.RowText(24, 8, 49), Pad("JOHN SMITH, Springfield", 42));
  EXPECT_EQ(console.RowText(24, 60, 62), "?? ");
  EXPECT_EQ(console.RowText(24, 69, 80), Pad("NMAIL.BBS", 12));
  EXPECT_EQ(console.RowText(25, 2, 5), "Node");
  EXPECT_EQ(console.RowText(25, 11, 14), "Baud");
  EXPECT_EQ(console.RowText(25, 35, 37), "Sec");
  // The record holds a rate of 2400, but gfOnLocally takes precedence and the field reads Local.
  EXPECT_EQ(console.RowText(25, 17, 22), "Local ");
  EXPECT_EQ(console.RowText(25, 50, 70), kBoxes);
}

TEST_F(SysWinTest, BigWindowShowsTheUserRecord) {
  TUserRec& u = Visit().User;
  u.NetMailBalance = 1234;
  u.Downloads = 1500;
  u.UFlags = ufHotKey;
  u.ScreenDisplay = sdRip;
  u.State = "MA";
  u.Zip = "02134";
  Node(swBigWindow, niScreenWrite);
  Show();
  EXPECT_EQ(Sysop().Window.FirstRow, 7);
  // The mirror keeps rows 1 to 7 and the window takes the 18 rows from 8 to 25, so its first
  // values are read on row 8.
  EXPECT_EQ(Out().Mirror.VisibleLines, 7);
  EXPECT_EQ(console.RowText(8, 4, 8), "Name:");
  EXPECT_EQ(console.RowText(8, 15, 36), Pad("JOHN SMITH", 22));
  // The balance is kept in hundredths: 1234 is shown as 12.34, right-aligned behind the dollar
  // sign.
  EXPECT_EQ(console.RowText(10, 57, 65), "$   12.34");
  EXPECT_EQ(console.RowText(13, 15, 29), Pad("MA,02134", 15));
  EXPECT_EQ(console.RowText(13, 60, 62), "NO ");
  EXPECT_EQ(console.RowText(14, 60, 62), "YES");
  EXPECT_EQ(console.RowText(15, 74, 78), "1,500");
  EXPECT_EQ(console.RowText(16, 60, 63), "RIP ");
  EXPECT_EQ(console.RowText(14, 74, 80), "Novice ");
  // The switches on the row above the last, inside a double frame.
  EXPECT_EQ(console.RowText(24, 50, 70),
            "\xBAKey\xBAPrn\xBAPag\xBA"
            "Bel\xBA"
            "Cap\xBA");
  EXPECT_EQ(console.RowText(23, 50, 50), "\xC9");
  EXPECT_EQ(console.RowText(25, 70, 70), "\xBC");
  EXPECT_EQ(console.RowText(23, 9, 11), "3  ");
}

TEST_F(SysWinTest, NoWindowGivesTheMirrorTheWholeScreen) {
  Node(swNoWindow, niScreenWrite);
  Show();
  EXPECT_EQ(Out().Mirror.VisibleLines, 25);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(console.RowTextTrimmed(r), "") << r;

  // Leaving the big window gives the console's text window back too.
  Node(swBigWindow, niScreenWrite);
  Show();
  // The console's own text window has to shrink with the mirror, or local output would scroll
  // through the status rows.
  EXPECT_EQ(console.CurrentWindow(), (platform::ScreenRect{1, 1, 80, 7}));
  Node(swNoWindow, niScreenWrite);
  Show();
  EXPECT_EQ(console.CurrentWindow(), (platform::ScreenRect{1, 1, 80, 25}));
  EXPECT_EQ(Out().Mirror.VisibleLines, 25);
}

TEST_F(SysWinTest, AfterCallText) {
  struct Case {
    std::int32_t flags;
    const char* text;
  };
  // Flags are combined to fix the precedence: sysop next wins over stay down, local next over
  // bring down, and bring down over stay down. Each text fills all ten columns from 71 to 80, so
  // the blank last case also proves that the text of the case before it is erased.
  const Case cases[] = {
      {niSysopNext | niStayDown, "Sysop Next"},
      {niLocalNext | niBringDown, "Local Next"},
      {niBringDown | niStayDown, "DOS Next  "},
      {niStayDown, "Maint Next"},
      {0, "          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Node(swSingleWindow, niScreenWrite | c.flags);
    Show();
    EXPECT_EQ(console.RowText(25, 71, 80), c.text);
  }
}

TEST_F(SysWinTest, NothingIsDrawnWhileLocalScreenOutputIsOff) {
  Node(swSingleWindow, 0);
  InitSysopWindow();
  // The snapshot is taken after the setup, so the comparison covers the update alone.
  const std::vector<platform::Cell> before = console.Snapshot();
  UpdateSysopWindow();
  EXPECT_EQ(console.Snapshot(), before);
}

TEST_F(SysWinTest, MonochromeAndVgaMode) {
  SelectSysopWindowColors(false);
  Node(swSingleWindow, niScreenWrite | niUseVgaMode);
  Show();
  EXPECT_TRUE(console.Font8x8Selected());
  EXPECT_EQ(console.ScreenRows(), 50);
  // With the 8x8 font the screen has 50 rows. The single-line window moves to row 50 and leaves 49
  // to the mirror.
  EXPECT_EQ(Out().Mirror.VisibleLines, 49);
  EXPECT_EQ(console.RowText(50, 50, 70), kBoxes);
  EXPECT_EQ(AttrAt(50, 50), MonoAttrs[0]);
}

}  // namespace
}  // namespace qv
