// The display services: clearing both screens, the writing helpers, the
// bell and status line, the goodbye, and binding the display up and down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/flags.h"
#include "output/display_fixture.h"
#include "output/display_setup.h"
#include "output/display_services.h"
#include "output/local_view.h"
#include "platform/memory_file_system.h"
#include "testsupport/vterm_terminal.h"
#include "output/output_state.h"

namespace qv {
namespace {

#define ESC "\x1b"

using DisplayServicesTest = test::DisplayFixture;

TEST_F(DisplayServicesTest, ClearWholeScreenByTerminalKeepsNonStop) {
  // ansi and rip pick the clear sequence; with both set the ANSI clear is sent first and a
  // carriage return follows it.
  struct Case {
    bool ansi, rip;
    const char* sent;
  };
  for (const Case c : {Case{true, false, ESC "[H" ESC "[2J"}, Case{true, true, ESC "[H" ESC "[2J\r"},
                       Case{false, false, "\f"}}) {
    SCOPED_TRACE(c.sent);
    Out().Display.AnsiEnable = c.ansi;
    Out().Display.RipEnable = c.rip;
    Visit().User.LinesPerPage = 24;
    // Leaves text in row 0 and the cursor on row 1, so the checks on Row(0) and Mirror.y fail
    // unless the mirror is cleared and homed as well.
    Say("some text\r\nmore");
    caller.clear();
    // These two values must fare differently: the non-stop flag survives the clear, while the
    // count of 2 is replaced by a full page less one, 24 - 1 = 23, or by RipHeight - 1 with RIP
    // on.
    Out().Display.TempNonStop = true;
    Out().Display.LinesRemaining = 2;
    ClearWholeScreen();
    EXPECT_EQ(caller, c.sent);
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(Out().Mirror.y, 0);
    EXPECT_TRUE(Out().Display.TempNonStop);
    EXPECT_EQ(Out().Display.LinesRemaining, c.rip ? Out().Rip.RipHeight - 1 : 23);
  }
}

TEST_F(DisplayServicesTest, WritingHelpers) {
  Visit().User.UserName = "ANN";
  // The arguments are column, then row, but the sequence carries the row first: (10, 5) becomes
  // 5;10.
  AnsiPosition(10, 5);
  EXPECT_EQ(caller, ESC "[5;10f");
  caller.clear();
  WriteShowAt("@0E@@USER@");
  EXPECT_EQ(caller, "@0E@@USER@");
  caller.clear();
  // Only the colour code is stripped; @USER@ is still expanded. AtColorAction is shared stream
  // state, so it must read acDisplay afterwards or later writes would lose their colours too.
  WriteStripAt("@0E@Hi @USER@");
  EXPECT_EQ(caller, "Hi ANN");
  EXPECT_EQ(Out().Stream.AtColorAction, acDisplay);
  caller.clear();
  // The fixture's table has no prompt 13, which would otherwise read "<13>".
  prompts[13] = "Press @USER@";
  WritePrompt(13);
  WriteLnPrompt(13);
  EXPECT_EQ(caller, "Press ANNPress ANN\r\n");
}

TEST_F(DisplayServicesTest, StringOutAndBeepGoStraightToTheCaller) {
  StringOut("direct");
  Beep();
  // line->sent holds what went directly to the line, while caller collects only what passes
  // through SerialOutputProc.
  EXPECT_EQ(line->sent, "direct\a");
  EXPECT_TRUE(caller.empty());  // past the screen writer
  EXPECT_TRUE(console.sounds_started().empty());
  // The caller gets the bell either way; niBell adds the local sound, which is why the first Beep
  // started none.
  Visit().NInfo.nFlags = niBell;
  Beep();
  EXPECT_EQ(console.sounds_started(), std::vector<int>{220});
  line->online = false;
  StringOut("lost");
  // The second bell came from the Beep made while still online; "lost" adds nothing once the line
  // is down.
  EXPECT_EQ(line->sent, "direct\a\a");
}

TEST_F(DisplayServicesTest, StatusLineCentredAtRow17) {
  Visit().ColorScreen = false;
  DisplayStatus("Dialing");
  // Columns 25 to 76 make a field of 52. "Dialing" leaves 52 - 7 = 45 blanks, and the odd one goes
  // to the right: 22 before, 23 after.
  EXPECT_EQ(console.RowText(17, 25, 76), std::string(22, ' ') + "Dialing" + std::string(23, ' '));
  EXPECT_EQ(console.RowAttrs(17, 25, 25), std::vector<std::uint8_t>{0x70});
  Visit().ColorScreen = true;
  DisplayStatus(std::string(60, 'x'));
  // A text of 60 is cut to the 52 columns of the field; column 77 is read too, to show that
  // nothing spills past it.
  EXPECT_EQ(console.RowText(17, 25, 77), std::string(52, 'x') + " ");
  EXPECT_EQ(console.RowAttrs(17, 25, 25), std::vector<std::uint8_t>{0x1F});
}

TEST_F(DisplayServicesTest, GoodbyeThanksTheCallerAndHangsUp) {
  // The time left is 12 * 60 = 720 seconds past the fake clock, and the 30 banked minutes are
  // added: 12 + 30 = 42 in the goodbye.
  Visit().NInfo.TimeOff = {45000, 12 * 3600 + 12 * 60};  // 12 minutes left
  Visit().BankedTime = 30;
  // The goodbye has four line feeds, so a page of 2 lines would put a "More? " prompt among the
  // expected bytes if paging stayed active.
  Visit().User.LinesPerPage = 2;  // would pause within the goodbye
  ResetPage();
  SayBye(loNoTime);
  EXPECT_EQ(caller, "Left: 42\r\n\r\nBye!\r\n\r\n");
  // The order matters: dropping DTR before the buffer has drained could cut off the end of the
  // goodbye.
  EXPECT_EQ(line->events, (std::vector<std::string>{"LetBufferDrain", "DropDtr"}));
  EXPECT_EQ(Visit().LogOff, loNoTime);
  EXPECT_FALSE(Out().Mirror.ScreenWritesEnabled);
  EXPECT_TRUE(Out().Display.DispCheckStop);

  // These two reasons skip the text but still drain, hang up and record the reason.
  for (const TLogOff quiet : {loAltMinus, loAtCmd}) {
    caller.clear();
    line->events.clear();
    SayBye(quiet);
    EXPECT_EQ(caller, "");
    EXPECT_EQ(line->events, (std::vector<std::string>{"LetBufferDrain", "DropDtr"}));
    EXPECT_EQ(Visit().LogOff, quiet);
  }
}

TEST_F(DisplayServicesTest, InitialisedDisplayReachesTheCallerThroughTheTable) {
  // This discards the fixture's own wiring, so InitDisplayScreen must build the whole path; the
  // bytes are therefore read from line->sent instead of caller.
  Out().Reset();  // as at program start
  Visit().User.UserName = "ANN";
  Visit().User.LinesPerPage = 24;
  InitDisplayScreen();
  EXPECT_EQ(+Visit().MqConfig.ScrollBackBuffer, 3);  // + reads the packed field by value
  ASSERT_TRUE(Out().Mirror.History.Scrollback);
  EXPECT_TRUE(Out().Display.DisplayOn);
  EXPECT_EQ(line->sent, ESC "[H" ESC "[2J");

  line->sent.clear();
  ResetPage();
  Write(Out().Stream.Output, "Hi @USER@\r\n");
  EXPECT_EQ(line->sent, "Hi ANN\r\n");
  // A 24-line page starts at 23 remaining, and the one line feed takes it to 22.
  EXPECT_EQ(Out().Display.LinesRemaining, 22);  // the line-feed hook counted
  // The local screen is not redrawn at each write, so the refresh is forced before the console is
  // read.
  UpdateScreen();
  EXPECT_EQ(console.RowTextTrimmed(1), "Hi ANN");  // the console is the local screen

  // Unhooked: the console alone; then back, capture file kept.
  platform::MemoryFileSystem fs;
  platform::ScopedFs scoped(fs);
  ASSERT_TRUE(OpenEchoFile(Out().Stream.Output, "CAPTURE.3", false));
  line->sent.clear();
  UnHookDisplay();
  console.GotoXYAbs(1, 10);
  // With the display unhooked, @USER@ stays unexpanded and the text reaches neither the line nor
  // the capture file, which later holds just "back".
  Write(Out().Stream.Output, "local @USER@");
  EXPECT_EQ(console.RowTextTrimmed(10), "local @USER@");
  EXPECT_EQ(line->sent, "");
  ReInitDisplay();
  Write(Out().Stream.Output, "back");
  EXPECT_EQ(line->sent, "back");
  std::vector<std::uint8_t> captured;
  ASSERT_TRUE(fs.ReadAll("CAPTURE.3", captured));
  EXPECT_EQ(std::string(captured.begin(), captured.end()), "back");

  UnHookSerialPort();
  Write(Out().Stream.Output, "screen only");
  EXPECT_EQ(line->sent, "back");
  ReInitSerialPort();
  Write(Out().Stream.Output, "!");
  EXPECT_EQ(line->sent, "back!");
  // Must come before the test body ends: fs is a local and is destroyed before TearDown resets the
  // stream that uses the file.
  CloseEchoFile(Out().Stream.Output);
}

TEST_F(DisplayServicesTest, FirstScreenStartsAtTheTopOfTheCallersTerminal) {
  // The BBS left the caller's terminal with text on it and the cursor low
  // down, where a telnet client keeps it through a bare ESC[2J.
  test::Terminal term;
  // The cursor is left at row 12, column 30, where the first text would appear if the clear did
  // not home it.
  term.Feed("BBS menu\r\n\r\nYour choice: N\r\n" ESC "[12;30HStarting the door...");
  Out().Reset();
  Visit().User.UserName = "ANN";
  InitDisplayScreen();
  Write(Out().Stream.Output, "Hi @USER@\r\nsecond line");
  UpdateScreen();
  term.Feed(line->sent);
  // The blank after the name matters: the old "BBS menu" had an n in that column, so leftover text
  // would show.
  EXPECT_EQ(term.Row(0).substr(0, 7), "Hi ANN ");
  EXPECT_EQ(term.Row(1).substr(0, 12), "second line ");
  // Compares the mirror with what a terminal makes of the bytes sent, so it catches differences
  // outside the two rows checked above.
  const std::vector<std::string> diffs = test::MirrorDifferences(term);
  EXPECT_TRUE(diffs.empty()) << ::testing::PrintToString(diffs);
  // The local screen shows the mirror.
  EXPECT_EQ(console.RowTextTrimmed(1), "Hi ANN");
  EXPECT_EQ(console.RowTextTrimmed(2), "second line");
}

}  // namespace
}  // namespace qv
