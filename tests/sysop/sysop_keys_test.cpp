// The sysop's function keys: the node flags each key switches (with the
// after-call choices excluding each other), the time keys across midnight,
// the window styles, the console password, the capture file, the prepared
// screens and the lock-out, and that a change another program made to the
// node record survives every key.
#include "sysop/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/password_scrambler.h"
#include "input/key_reader.h"
#include "output/output_state.h"
#include "platform/console_key_words.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "sysop/sysop_fixture.h"
#include "sysop/sysop_state.h"
#include "testsupport/remote_line.h"
#include "testsupport/visit_install.h"

namespace qv {
namespace {

using test::SysopTest;

// Passes scan codes straight to IsSysopFunc and checks its result, the node record on the disk,
// the status window and what was sent to the caller. F gives the scan code of a function key from
// 1 to 10; the codes are consecutive, so F(2) is kScanF1 + 1. Node changes the record through the
// door and keeps its memory copy in step, while OtherProgram changes the disk only and leaves that
// copy stale. Tests of such outside changes then press a key or call KeyReadNodeInfo, which has to
// pick the change up.
constexpr std::uint8_t F(int n) { return static_cast<std::uint8_t>(platform::kScanF1 + n - 1); }

class SysopKeysTest : public SysopTest {};

TEST_F(SysopKeysTest, EachKeySwitchesItsFlag) {
  struct Case {
    const char* name;
    std::uint8_t scan;
    std::int32_t before, after;
  };
  // A key flips its own bit and leaves unrelated ones alone. Alt-L on niBringDown | niKybd, for
  // example, drops niBringDown, sets niLocalNext and keeps niKybd.
  const Case cases[] = {
      {"F2 keyboard", F(2), 0, niKybd},
      {"F2 again", F(2), niKybd, 0},
      {"F3 printer", F(3), 0, niLptr},
      {"F4 paging", F(4), niPage, 0},
      {"F5 bell", F(5), 0, niBell},
      {"F1 after DOS next", F(1), niBringDown | niLocalNext, niSysopNext},
      {"F1 again", F(1), niSysopNext, 0},
      {"Alt-S is F1", kScanAltS, niLocalNext, niSysopNext},
      {"F10 after sysop next", F(10), niSysopNext, niBringDown},
      {"Alt-X is F10", kScanAltX, 0, niBringDown},
      {"Alt-L after DOS next", kScanAltL, niBringDown | niKybd, niLocalNext | niKybd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole flag word is replaced, so no case depends on the one before it.
    Node([&](TNodeInfo& n) { n.nFlags = niScreenWrite | c.before; });
    EXPECT_EQ(IsSysopFunc(c.scan), SysopKey);
    EXPECT_EQ(+OnDisk().nFlags, niScreenWrite | c.after);
    EXPECT_EQ(+Visit().NInfo.nFlags, niScreenWrite | c.after);
  }
  // The switch boxes show the flags: Key highlighted after F2.
  Node([](TNodeInfo& n) { n.nFlags = niScreenWrite; });
  IsSysopFunc(F(2));
  EXPECT_EQ(console.RowAttrs(25, 51, 51)[0], ColorAttrs[1]);
  EXPECT_TRUE(line->sent.empty()) << "a switch is nothing the caller sees";
}

TEST_F(SysopKeysTest, AnotherProgramsChangeIsKept) {
  // The door last read the record before another program turned paging on.
  OtherProgram([](TNodeInfo& n) { n.nFlags |= niPage; });
  // The door's copy is stale here. A key that wrote it back without reading the record again would
  // erase niPage from the disk.
  EXPECT_FALSE(niFlagSet(niPage));
  IsSysopFunc(F(2));
  IsSysopFunc(F(7));
  OtherProgram([](TNodeInfo& n) { n.RequestNode = 2; });
  IsSysopFunc(kScanAltU);
  const TNodeInfo n = OnDisk();
  EXPECT_EQ(+n.nFlags, niScreenWrite | niPage | niKybd);
  EXPECT_EQ(+n.RequestNode, 2);
  EXPECT_EQ(n.SysWindow, swBigWindow);
}

TEST_F(SysopKeysTest, TimeKeysCarryIntoTheDate) {
  // F7 adds five minutes: 23:58 is 86280 seconds, plus 300 is 86580, which is 180 seconds into day
  // 45001. The first F8 goes back across midnight to 23:58 of day 45000, the second to 23:53.
  Node([](TNodeInfo& n) { n.TimeOff = {45000, 23 * 3600 + 58 * 60}; });
  IsSysopFunc(F(7));
  EXPECT_EQ(+OnDisk().TimeOff.D, 45001);
  EXPECT_EQ(+OnDisk().TimeOff.T, 3 * 60);
  IsSysopFunc(F(8));
  IsSysopFunc(F(8));
  EXPECT_EQ(+OnDisk().TimeOff.D, 45000);
  EXPECT_EQ(+OnDisk().TimeOff.T, 23 * 3600 + 53 * 60);
}

TEST_F(SysopKeysTest, AltUCyclesTheWindowAndTheMirrorFollows) {
  // The fixture starts with swOrigWindow, so the four presses go once round the cycle and end
  // where they began.
  const TSysWindow order[] = {swBigWindow, swNoWindow, swSingleWindow, swOrigWindow};
  const int visible[] = {7, 25, 24, 23};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(IsSysopFunc(kScanAltU), SysopKey);
    EXPECT_EQ(OnDisk().SysWindow, order[i]);
    EXPECT_EQ(Out().Mirror.VisibleLines, visible[i]);
  }
  // Not while the caller is in the full-screen editor.
  gfFlagOn(gfFullScreenEd);
  IsSysopFunc(kScanAltU);
  EXPECT_EQ(OnDisk().SysWindow, swOrigWindow);
}

TEST_F(SysopKeysTest, AWindowStyleSetElsewhereIsBuiltAtTheNextRefresh) {
  OtherProgram([](TNodeInfo& n) { n.SysWindow = swSingleWindow; });
  // KeyReadNodeInfo reaches the window only through this hook. InitSysopWindow is not called here,
  // so the update itself has to notice the new style and rebuild the layout.
  KeyReaderHooks().RefreshSysopWindow = UpdateSysopWindow;
  KeyReadNodeInfo();
  EXPECT_EQ(Out().Mirror.VisibleLines, 24);
  // The literal is split because B and C are hex digits: written together, \xB3Bel would be read
  // as one longer escape.
  EXPECT_EQ(console.RowText(25, 50, 70), "\xB3Key\xB3Prn\xB3Pag\xB3" "Bel\xB3" "Cap\xB3");
  EXPECT_EQ(console.RowTextTrimmed(24), "") << "the two-line window's first row is gone";
}

TEST_F(SysopKeysTest, AltWSwitchesTheLocalScreen) {
  EXPECT_EQ(IsSysopFunc(kScanAltW), SysopKey);
  EXPECT_FALSE(OnDisk().nFlags & niScreenWrite);
  EXPECT_FALSE(Out().Mirror.ScreenWritesEnabled);
  EXPECT_EQ(console.RowTextTrimmed(25), "") << "cleared";
  IsSysopFunc(kScanAltW);
  EXPECT_TRUE(Out().Mirror.ScreenWritesEnabled);
  // Turning the screen back on draws the window again at once, without a separate refresh.
  EXPECT_EQ(console.RowText(25, 2, 5), "Node");
}

TEST_F(SysopKeysTest, OnlyKeysOfTheTableAreSysopKeys) {
  EXPECT_EQ(IsSysopFunc(platform::KeyScan(platform::kKeyUp)), NotSysopKey);
  EXPECT_EQ(IsSysopFunc(platform::KeyScan(platform::KeyAltF(6))), NotSysopKey) << "Alt-F6 is a chat key only";
  // None while another sysop function runs (a chat, a shell).
  Sysop().Keys.ProcessSysop = true;
  // The same F2 that works in the other tests is refused while ProcessSysop is set, and the record
  // stays unchanged.
  EXPECT_EQ(IsSysopFunc(F(2)), NotSysopKey);
  EXPECT_FALSE(OnDisk().nFlags & niKybd);
}

class ConsolePasswordTest : public SysopKeysTest {
 protected:
  void SetUp() override {
    SysopKeysTest::SetUp();
    Visit().MqConfig.ConsoleSec = csPassword;
    // The configuration holds the password in encrypted form, so a plain string here would not
    // match what is typed.
    Visit().MqConfig.ConsolePassword = EncryptPassword("SECRET");
  }
};

TEST_F(ConsolePasswordTest, EveryKeyAsksAndOnlyTheRightPasswordPasses) {
  console.PushText("secret\r");  // upper-cased as typed
  EXPECT_EQ(IsSysopFunc(F(2)), SysopKey);
  EXPECT_TRUE(OnDisk().nFlags & niKybd);
  EXPECT_EQ(console.DisplayedWindows(), 0);

  console.PushText("WRONG\r");
  // The first F2 left niKybd on. An accepted key would switch it off again, which the last check
  // of this test would show.
  EXPECT_EQ(IsSysopFunc(F(2)), NotSysopKey);
  console.PushKey(platform::kKeyEsc);
  EXPECT_EQ(IsSysopFunc(F(2)), NotSysopKey);
  EXPECT_EQ(IsSysopFunc(F(2)), NotSysopKey) << "no keys at all: refused, never a hang";
  EXPECT_TRUE(OnDisk().nFlags & niKybd);
}

TEST_F(ConsolePasswordTest, AnEntryCutShortOrNoConsoleAtAllIsRefused) {
  console.PushText("SEC");  // the keyboard runs dry in the middle: Esc
  EXPECT_EQ(IsSysopFunc(F(2)), NotSysopKey);
  EXPECT_EQ(console.DisplayedWindows(), 0);
  Visit().MqConfig.ConsoleSec = csNoConsole;
  console.PushText("SECRET\r");
  EXPECT_EQ(IsSysopFunc(F(2)), NotSysopKey);
  // Six letters and Enter make seven keys; the earlier SEC was used up by the entry that was cut
  // short.
  EXPECT_EQ(console.KeysLeft(), 7u) << "not even asked";
  EXPECT_FALSE(OnDisk().nFlags & niKybd);
}

TEST_F(SysopKeysTest, AltCOpensAndClosesTheCaptureAppending) {
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\CAPTURE.3", std::string("earlier\r\n")), 0);
  IsSysopFunc(kScanAltC);
  EXPECT_TRUE(gfFlagSet(gfCaptureActive));
  EXPECT_TRUE(OnDisk().nFlags & niCapture);
  // The text goes through the normal output stream, which feeds the capture file only between the
  // two Alt-C presses.
  WriteLn(Out().Stream.Output, "captured line");
  IsSysopFunc(kScanAltC);
  EXPECT_FALSE(gfFlagSet(gfCaptureActive));
  WriteLn(Out().Stream.Output, "not captured");
  EXPECT_EQ(fs.ReadText("C:\\BBS\\CAPTURE.3"), "earlier\r\ncaptured line\r\n");
}

TEST_F(SysopKeysTest, ACaptureFlagSetElsewhereOpensAtTheNextRefreshAndStays) {
  KeyReaderHooks().ToggleCaptureFile = ToggleCaptureFile;
  OtherProgram([](TNodeInfo& n) { n.nFlags |= niCapture; });
  KeyReadNodeInfo();
  EXPECT_TRUE(gfFlagSet(gfCaptureActive));
  EXPECT_TRUE(fs.Exists("C:\\BBS\\CAPTURE.3")) << "created when missing";
  // The second read finds the flag and the open file in agreement and must not toggle again, or
  // the line written next would miss the file.
  KeyReadNodeInfo();
  WriteLn(Out().Stream.Output, "one");
  EXPECT_EQ(fs.ReadText("C:\\BBS\\CAPTURE.3"), "one\r\n");
  OtherProgram([](TNodeInfo& n) { n.nFlags &= ~niCapture; });
  KeyReadNodeInfo();
  EXPECT_FALSE(gfFlagSet(gfCaptureActive));
}

TEST_F(SysopKeysTest, ACaptureThatCannotOpenIsNotedOnce) {
  ASSERT_EQ(fs.WriteAll("C:\\BBS\\CAPTURE.3", std::string("x")), 0);
  ASSERT_EQ(fs.SetReadOnly("C:\\BBS\\CAPTURE.3", true), 0);
  IsSysopFunc(kScanAltC);
  // A second attempt fails in the same way but must not add another report, so the count below
  // stays at one.
  ToggleCaptureFile();
  EXPECT_FALSE(gfFlagSet(gfCaptureActive));
  ASSERT_EQ(reporter.reports.size(), 1u);
  EXPECT_EQ(LastReport(), "Unable to open capture file C:\\BBS\\CAPTURE.3");
}

TEST_F(SysopKeysTest, AltDigitsShowTheirScreensAndAltZeroLocksOut) {
  ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "ALT1.BBS", std::string("Prepared one\r\n")), 0);
  ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "ALT0.BBS", std::string("Locked out\r\n")), 0);
  EXPECT_EQ(IsSysopFunc(kScanAlt1), SysopKeyReDraw);
  EXPECT_NE(line->sent.find("Prepared one"), std::string::npos);
  line->sent.clear();
  // The digit keys have consecutive codes, so kScanAlt1 + 4 is Alt-5. The result tells the caller
  // of IsSysopFunc whether a screen was shown and its own display must be redrawn.
  EXPECT_EQ(IsSysopFunc(kScanAlt1 + 4), SysopKey) << "no ALT5.BBS: nothing to redraw";
  EXPECT_TRUE(line->sent.empty());
  EXPECT_FALSE(uFlagSet(ufLockedOut));
  // Alt-0 shows its screen like the other digits and also sets ufLockedOut on the user, which
  // Alt-1 and Alt-5 left clear.
  EXPECT_EQ(IsSysopFunc(kScanAlt0), SysopKeyReDraw);
  EXPECT_NE(line->sent.find("Locked out"), std::string::npos);
  EXPECT_TRUE(uFlagSet(ufLockedOut));
}

TEST_F(SysopKeysTest, AltMinusLogsTheCallerOff) {
  EXPECT_EQ(IsSysopFunc(kScanAltMinus), SysopKey);
  EXPECT_EQ(Visit().LogOff, loSysopForce);
  EXPECT_FALSE(line->online);
  // BYE is the text of prompt 1397 in the fixture's table.
  EXPECT_NE(line->sent.find("BYE"), std::string::npos);
}

TEST_F(SysopKeysTest, F6ChatsOnlyWithARemoteCaller) {
  gfFlagOn(gfOnLocally);
  // The key still counts as handled for a local caller. The missing LCHAT.3 shows that no chat
  // began, since a chat writes its entry line there.
  EXPECT_EQ(IsSysopFunc(F(6)), SysopKey);
  EXPECT_TRUE(line->sent.empty());
  EXPECT_FALSE(fs.Exists(std::string(kNodeDir) + "LCHAT.3"));
}

}  // namespace
}  // namespace qv
