// The sysop chat with a remote caller on a scripted line: what the caller's
// terminal (libvterm, fed every byte sent) shows equals the local mirror on
// the shared and on the split screen; word wrap, tabs and backspace; the
// chat log; the chat's time given back; the keys of the chat.
#include "sysop/sysop_chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output_state.h"
#include "output/display_services_state.h"
#include "platform/console_key_words.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "sysop/sysop_fixture.h"
#include "sysop/sysop_keys.h"
#include "sysop/sysop_state.h"
#include "testsupport/remote_line.h"
#include "testsupport/visit_install.h"
#include "testsupport/vterm_terminal.h"

namespace qv {
namespace {

constexpr const char* kLog = "C:\\BBS\\QVWORK\\NODE3\\LCHAT.3";

class ChatTest : public test::SysopTest {
 protected:
  void SetUp() override {
    SysopTest::SetUp();
    Out().Display.AnsiEnable = true;
    // Each flush of the output starts with everything before it sent and
    // shown: the mirror is kept as it was then.
    Out().Hooks.DisplayStoppedProc = [this] {
      snapshots.push_back({line->sent.size(), Out().Mirror.VirtualScreen, Out().Mirror.x, Out().Mirror.y});
      return Out().Display.DisplayStopped;
    };
  }
  // The sysop types `text` at `at_ms` of the clock, a key each.
  void SysopTypes(const std::string& text, std::int64_t at_ms = 0) {
    for (const char c : text) console.PushKeyAt(at_ms, platform::KeyWordForChar(static_cast<unsigned char>(c)));
  }
  // The chat, ended by F6 at `end_ms`.
  void Run(std::int64_t end_ms = 1000) {
    console.PushKeyAt(end_ms, platform::kKeyF6);
    LocalChat();
  }
  // The log's lines between the entry and the exit lines.
  std::vector<std::string> Logged() {
    const std::string text = fs.ReadText(kLog);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() < 3) return {};
    return {lines.begin() + 2, lines.end() - 1};
  }
  // The caller's terminal as the chat left it (before the screen is cleared
  // at its end) against the mirror at that moment, row by row and the
  // cursor; the top `help_rows` are the sysop's alone. The terminal is a
  // plain ANSI one: it shows the upper half of the code page in seven bits
  // (libvterm without UTF-8) and the code page's arrows, which are control
  // characters to it, not at all.
  void ExpectCallerSawTheMirror(int help_rows) {
    const std::size_t end = line->sent.rfind("\x1b[H\x1b[2J");
    ASSERT_NE(end, std::string::npos);
    const Snapshot* at_end = nullptr;
    for (const Snapshot& s : snapshots) {
      if (s.sent == end) at_end = &s;
    }
    ASSERT_NE(at_end, nullptr);
    mirror_at_end = at_end->screen;
    caller_screen = test::Terminal();
    caller_screen.Feed(line->sent.substr(0, end));
    for (int row = help_rows; row < kScreenRows; ++row) {
      std::string shown;
      for (const char c : MirrorRow(row)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20) continue;
        shown += static_cast<char>(u >= 0xA0 ? u & 0x7F : u);
      }
      EXPECT_EQ(CallerRow(row), shown) << "row " << row;
    }
    EXPECT_EQ(caller_screen.Cursor(), std::make_pair(at_end->x, at_end->y));
  }
  std::string CallerRow(int row) { return platform::TrimTrail(caller_screen.Row(row)); }
  // Whether the mirror showed `text` at any moment of the chat.
  bool MirrorShowed(const std::string& text) {
    for (const Snapshot& s : snapshots) {
      for (int row = 0; row < kScreenRows; ++row) {
        std::string t;
        for (int col = 0; col < kScreenCols; ++col) t += static_cast<char>(s.screen.At(row, col).Ch);
        if (t.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
  std::string MirrorRow(int row) {
    std::string text;
    for (int col = 0; col < kScreenCols; ++col) {
      const char c = static_cast<char>(mirror_at_end.At(row, col).Ch);
      text += c == 0 ? ' ' : c;
    }
    return platform::TrimTrail(text);
  }

  struct Snapshot {
    std::size_t sent;
    TVirtualScreen screen;
    int x, y;
  };
  std::vector<Snapshot> snapshots;
  test::Terminal caller_screen;
  TVirtualScreen mirror_at_end;
};

TEST_F(ChatTest, SharedScreenLogsBothAndGivesTheTimeBack) {
  Node([](TNodeInfo& n) { n.SysWindow = swBigWindow; });
  SysopTypes("Hello caller\r");
  line->Type("Hi sysop\r");
  Run(10 * 60 * 1000 + 40 * 1000);  // 10 minutes 40 seconds

  const std::string log = fs.ReadText(kLog);
  EXPECT_EQ(log, std::string(79, '-') + "\r\n" +
                     "Entered chat with JOHN SMITH on 03/17/23 at 12:00\r\n"
                     "Hello caller\r\n"
                     "Hi sysop\r\n"
                     "Exited chat with JOHN SMITH on 03/17/23 at 12:10\r\n");
  const TNodeInfo n = OnDisk();
  EXPECT_EQ(+n.TimeOff.T, 12 * 3600 + 55 * 60) << "10 whole minutes given back";
  EXPECT_EQ(n.SysWindow, swBigWindow) << "the window style as before the chat";
  EXPECT_FALSE(gfFlagSet(gfTimeCheckOff));
}

TEST_F(ChatTest, SharedScreenIsTheCallersScreen) {
  SysopTypes("Hello caller\r");
  line->Type("Hi\tsysop\rsecond");
  console.PushKeyAt(500, platform::KeyWordForChar('!'));
  console.PushKeyAt(600, platform::kKeyEsc);                  // dropped
  console.PushKeyAt(700, platform::KeyWordForChar(12));       // form feed: dropped
  console.PushKeyAt(800, platform::kKeyUp);                   // no chat key: dropped
  Run();
  ExpectCallerSawTheMirror(1);
  EXPECT_EQ(MirrorRow(0), platform::TrimTrail(platform::Center(
                              "[F6] = End Chat | <ALT>[F6] = Use ANSI Split Screen", 79)));
  EXPECT_EQ(CallerRow(0), "") << "the help line is the sysop's alone";
  EXPECT_EQ(CallerRow(1), "Hello caller");
  EXPECT_EQ(CallerRow(2), "Hi     sysop");
  EXPECT_EQ(CallerRow(3), "second!");
  EXPECT_EQ(console.RowTextTrimmed(1), "") << "both screens cleared at the end";
  EXPECT_EQ(caller_screen.At(1, 0).Attr, 0x0F) << "the sysop's text in @0F@ until the caller types";
  EXPECT_EQ(caller_screen.At(2, 0).Attr, 0x0B) << "the caller's colour";
  EXPECT_EQ(caller_screen.At(3, 6).Attr, 0x0E) << "the sysop's colour after the caller's";
}

TEST_F(ChatTest, LinesWrapAtAWord) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> logged, rows;
  };
  const std::string seventy_five(75, 'x');
  const std::string words = "The quick brown fox jumps over the lazy dog and keeps running far away into the night";
  const std::vector<Case> cases = {
      {"75 characters without a blank", seventy_five + "y\r", {seventy_five, "y"}, {seventy_five, "y"}},
      {"the last word goes to the next line",
       words + "\r",
       {"The quick brown fox jumps over the lazy dog and keeps running far away ", "into the night"},
       {"The quick brown fox jumps over the lazy dog and keeps running far away", "into the night"}},
      {"a tab at column 70 fills to 74", std::string(70, 'x') + "\tyz\r",
       {std::string(70, 'x') + "    ", "yz"}, {std::string(70, 'x'), "yz"}},
      {"backspace", "\babc\bd\b\b\bq\r", {"q"}, {"q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs.Delete(kLog);
    line->sent.clear();
    snapshots.clear();
    line->Type(c.typed);
    Run(clock.MonotonicMs() + 1000);
    EXPECT_EQ(Logged(), c.logged);
    ExpectCallerSawTheMirror(1);
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(CallerRow(static_cast<int>(i) + 1), c.rows[i]);
  }
}

TEST_F(ChatTest, SplitScreenRegionsScrollApartAndMatchTheCaller) {
  Visit().MqConfig.MqFlags |= mqPreferredChatMode;
  std::string sysop;
  for (int i = 1; i <= 10; ++i) sysop += "sysop line " + std::to_string(i) + "\r";
  SysopTypes(sysop);
  line->Type("caller one\rcaller two");
  SysopTypes("!", 500);
  Run();
  ExpectCallerSawTheMirror(1);
  EXPECT_NE(MirrorRow(0).find("<ALT>[F6] = No Split Screen"), std::string::npos);
  // Nine rows for the sysop: line 10 took row 2 again, and the two rows
  // after it were cleared; the sysop's "!" after the caller's lines went on
  // in the sysop's region.
  EXPECT_EQ(CallerRow(1), "sysop line 10");
  EXPECT_EQ(CallerRow(2), "!");
  EXPECT_EQ(CallerRow(3), "");
  EXPECT_EQ(CallerRow(4), "sysop line 4");
  EXPECT_EQ(CallerRow(9), "sysop line 9");
  const std::string divider = MirrorRow(10);
  EXPECT_EQ(divider.substr(0, 10), std::string(9, '\xB0') + "\x18");
  EXPECT_NE(divider.find("\x18SYSOP\x18"), std::string::npos) << "no sysop's record: SYSOP";
  EXPECT_NE(divider.find("\x19JOHN SMITH\x19"), std::string::npos);
  EXPECT_EQ(divider.size(), 78u);
  EXPECT_EQ(CallerRow(11), "caller one");
  EXPECT_EQ(CallerRow(12), "caller two");
  const std::vector<std::string> logged = Logged();
  EXPECT_EQ(logged.front(), "sysop line 1");
  EXPECT_EQ(logged.back(), "!") << "an unfinished line is logged at the end";
}

TEST_F(ChatTest, ChatKeysWorkAndAltF6SwitchesScreens) {
  Visit().MqConfig.MqFlags |= mqPreferredChatMode;
  Sysop().Keys.ProcessSysop = true;
  console.PushKeyAt(0, platform::KeyF(2));  // the keyboard switch
  console.PushKeyAt(0, platform::KeyF(7));
  console.PushKeyAt(0, platform::KeyF(10));
  console.PushKeyAt(0, platform::KeyF(1));  // no exclusion inside the chat
  console.PushKeyAt(0, platform::kKeyAltF6);
  SysopTypes("shared now", 100);
  Run();
  const TNodeInfo n = OnDisk();
  EXPECT_EQ(+n.nFlags, niScreenWrite | niKybd | niBringDown | niSysopNext);
  EXPECT_EQ(+n.TimeOff.T, 12 * 3600 + 50 * 60);
  EXPECT_EQ(Logged(), std::vector<std::string>{"shared now"});
  EXPECT_TRUE(MirrorShowed("<ALT>[F6] = No Split Screen"));
  EXPECT_TRUE(MirrorShowed("<ALT>[F6] = Use ANSI Split Screen")) << "Alt-F6 set up the shared screen";
  EXPECT_FALSE(MirrorShowed("Remote user does not have ANSI support"));
  EXPECT_NE(line->sent.find("shared now"), std::string::npos);
}

TEST_F(ChatTest, NoAnsiNoSplitScreenAndTheSysopIsTold) {
  Out().Display.AnsiEnable = false;
  Out().Stream.AtColorAction = acStrip;
  Visit().User.ScreenDisplay = sdNoColor;
  Visit().MqConfig.MqFlags |= mqPreferredChatMode;
  console.PushKeyAt(0, platform::kKeyAltF6);  // refused: no ANSI at the other end
  SysopTypes("plain", 10);
  Run();
  EXPECT_EQ(line->sent.find("\x1b["), std::string::npos) << "no ANSI sequence for this caller";
  EXPECT_TRUE(MirrorShowed("Remote user does not have ANSI support, unable to use split screen mode."));
  EXPECT_EQ(line->sent.find("Remote user"), std::string::npos);
  EXPECT_EQ(Logged(), std::vector<std::string>{"plain"});
}

TEST_F(ChatTest, AChatWithoutALogOrWithoutTheCaller) {
  ASSERT_EQ(fs.WriteAll(kLog, std::string("kept\r\n")), 0);
  ASSERT_EQ(fs.SetReadOnly(kLog, true), 0);
  line->Type("lost words\r");
  Run();
  EXPECT_EQ(fs.ReadText(kLog), "kept\r\n");
  EXPECT_NE(line->sent.find("lost words"), std::string::npos) << "the chat ran without its log";

  ASSERT_EQ(fs.SetReadOnly(kLog, false), 0);
  line->online = false;
  LocalChat();  // returns at once; no F6 needed
  EXPECT_NE(fs.ReadText(kLog).find("Exited chat with JOHN SMITH"), std::string::npos);
}

TEST_F(ChatTest, AltMinusInTheChatLogsTheCallerOff) {
  console.PushKeyAt(0, platform::kKeyAltMinus);
  LocalChat();
  EXPECT_EQ(Visit().LogOff, loSysopForce);
  EXPECT_FALSE(line->online);
  EXPECT_NE(fs.ReadText(kLog).find("Exited chat"), std::string::npos);
}

}  // namespace
}  // namespace qv
