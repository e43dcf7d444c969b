// Paging and the stop key: where the more prompt comes, what its answers
// do, and how a stop key ends the output until the next page.
#include "output/paging.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "platform/console.h"
#include "records/flags.h"
#include "output/display_fixture.h"
#include "output/display_services.h"
#include "platform/console_key_words.h"
#include "output/output_state.h"

namespace qv {
namespace {

#define ESC "\x1b"

class PagingTest : public test::DisplayFixture {
 protected:
  // Writes `count` numbered lines, one write statement each; returns after
  // which line feeds the more prompt came.
  std::vector<int> Lines(int count) {
    prompted_after.clear();
    for (int i = 1; i <= count; ++i) {
      written = i;
      Say("line " + std::to_string(i) + "\r\n");
    }
    return prompted_after;
  }
  // A more prompt that notes where it came and answers like the field
  // editor does: reading the answer starts a new page.
  void ScriptMorePrompt() {
    Out().Display.MorePromptProc = [this] {
      prompted_after.push_back(written);
      ResetPage();
    };
  }

  int written = 0;
  std::vector<int> prompted_after;
};

TEST_F(PagingTest, MorePromptComesWhenTheCallersScreenIsFull) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<int> prompts;  // after these line feeds, within 50 lines
  };
  const std::vector<Case> cases = {
      {"remote, 24 lines per page", [] { Visit().User.LinesPerPage = 24; }, {23, 46}},
      {"remote, 0 lines per page never pauses", [] { Visit().User.LinesPerPage = 0; }, {}},
      {"remote, 1 line per page pauses on every line", [] { Visit().User.LinesPerPage = 1; },
       [] {
         std::vector<int> every(50);
         for (int i = 0; i < 50; ++i) every[i] = i + 1;
         return every;
       }()},
      {"local, 25 rows less a two-line window",
       [] {
         gfFlagOn(gfOnLocally);
         Visit().NInfo.SysWindow = swOrigWindow;
       },
       {22, 44}},
      {"local, big window",
       [] {
         gfFlagOn(gfOnLocally);
         Visit().NInfo.SysWindow = swBigWindow;
       },
       {6, 12, 18, 24, 30, 36, 42, 48}},
      {"RIP text window of 20 rows",
       [] {
         Out().Display.RipEnable = true;
         Out().Rip.RipHeight = 20;
       },
       {19, 38}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visit().GlobalFlags = 0;
    Out().Display.RipEnable = false;
    c.setup();
    ScriptMorePrompt();
    ResetPage();
    EXPECT_EQ(Lines(50), c.prompts);
  }
}

// The window height the caller's telnet client reported, as the modem
// driver would tell it.
int reported_rows = 0;
platform::CallerTerminal ReportedTerminal() {
  platform::CallerTerminal t;
  t.rows = reported_rows;
  return t;
}

TEST_F(PagingTest, TerminalPageLengthIsTheReportedWindowFromTheNextPageOn) {
  ModemDriver driver;
  driver.Terminal = ReportedTerminal;
  Comm().Modem = driver;
  Visit().User.LinesPerPage = 10;
  struct Case {
    const char* name;
    bool terminal;
    int rows;
    std::vector<int> prompts;  // within 60 lines
  };
  const Case cases[] = {
      {"the record's length by default", false, 30, {9, 18, 27, 36, 45, 54}},
      {"the reported height", true, 30, {29, 58}},
      {"nothing reported: the record's length", true, 0, {9, 18, 27, 36, 45, 54}},
      {"a window taller than a record holds", true, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visit().TerminalPageLength = c.terminal;
    reported_rows = c.rows;
    ScriptMorePrompt();
    ResetPage();
    EXPECT_EQ(Lines(60), c.prompts);
  }
  ResetPage();
  EXPECT_EQ(Out().Display.LinesRemaining, 254) << "a page of 255 lines";

  // A record that never pauses keeps doing so whatever the window says.
  Visit().User.LinesPerPage = 0;
  Visit().TerminalPageLength = true;
  reported_rows = 30;
  ResetPage();
  EXPECT_EQ(Out().Display.LinesRemaining, -1) << "LinesPerPage 0: never pause";
  Visit().User.LinesPerPage = 10;

  // A resize counts from the next page, not in the middle of this one.
  Visit().TerminalPageLength = true;
  reported_rows = 30;
  ResetPage();
  EXPECT_EQ(Lines(20), std::vector<int>{});
  reported_rows = 20;
  EXPECT_EQ(Lines(15), std::vector<int>{9}) << "the 29th line of the page begun at 30 rows";
  EXPECT_EQ(Lines(40), (std::vector<int>{13, 32})) << "then every 19th";
  Visit().GlobalFlags = 0;
  gfFlagOn(gfOnLocally);
  ResetPage();
  EXPECT_EQ(Out().Display.LinesRemaining, platform::CurrentConsole().ScreenRows() - 1)
      << "a local visit pages by the local screen";
}

TEST_F(PagingTest, NoPauseLastsUntilTheNextPageEvenAcrossAClearScreen) {
  Visit().User.LinesPerPage = 24;
  ScriptMorePrompt();
  ResetPage();
  Say("@NOPAUSE@");
  EXPECT_TRUE(Lines(100).empty());
  ClearWholeScreen();
  EXPECT_TRUE(Lines(100).empty());
  ResetPage();
  EXPECT_EQ(Lines(23), std::vector<int>{23});
}

TEST_F(PagingTest, PlainMorePromptAnswers) {
  Visit().User.LinesPerPage = 3;  // a prompt after every second line
  Out().Display.AnsiEnable = true;
  const std::string stop = "More? \r" ESC "[K\r";
  const std::string no_stop = "More (no stop)? \r" ESC "[K\r";
  struct Case {
    const char* typed;
    bool allow_stop;
    std::string shown;
    bool non_stop;
  };
  const std::vector<Case> cases = {
      {"cC", true, "L1\r\nL2\r\n" + stop + "L3\r\nL4\r\n" + stop + "L5\r\n", false},
      {"\r\r", true, "L1\r\nL2\r\n" + stop + "L3\r\nL4\r\n" + stop + "L5\r\n", false},
      {"n", true, "L1\r\nL2\r\n" + stop + "L3\r\nL4\r\nL5\r\n", true},
      {"xS", true, "L1\r\nL2\r\n" + stop, false},  // x is no answer; S drops the rest
      {"SN", false, "L1\r\nL2\r\n" + no_stop + "L3\r\nL4\r\nL5\r\n", true},  // S not offered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    caller.clear();
    line->incoming.clear();
    line->Type(c.typed);
    Out().Display.AllowStop = c.allow_stop;
    ResetPage();
    for (int i = 1; i <= 5; ++i) Say("L" + std::to_string(i) + "\r\n");
    EXPECT_EQ(caller, c.shown);
    EXPECT_EQ(Out().Display.TempNonStop, c.non_stop);
    EXPECT_TRUE(line->incoming.empty());
  }
}

TEST_F(PagingTest, PlainMorePromptErasesWithBlanksWithoutAnsi) {
  Visit().User.LinesPerPage = 2;
  prompts[8] =
      "@0E@More \x13"
      "1XX\x13?";  // shows "More X?": 7 characters
  ResetPage();
  line->Type("C");
  Say("a\r\n");
  // The prompt, its field and markers blanked; then the text's colour back.
  EXPECT_NE(caller.find("\r" + std::string(10, ' ') + "\r" ESC "[0;40;37m"), std::string::npos) << caller;
}

TEST_F(PagingTest, PlainMorePromptEndsWhenTheCallerIsGoneOrIdle) {
  Visit().User.LinesPerPage = 2;
  ResetPage();
  line->online = false;
  Say("a\r\nb\r\n");
  EXPECT_EQ(clock.waited_ms(), 0);
  // Online but silent: the prompt gives up after the inactivity limit.
  line->online = true;
  Say("c\r\n");
  EXPECT_GE(clock.waited_ms(), 300 * 1000);
  EXPECT_FALSE(Out().Display.DisplayStopped);
}

TEST_F(PagingTest, StopChoiceInsidePauseDropsTheRestOfTheText) {
  line->Type("S");
  Say("before@PAUSE@after\r\nmore");
  Say("next write");
  EXPECT_EQ(caller.find("after"), std::string::npos);
  EXPECT_EQ(caller.find("next"), std::string::npos);
  EXPECT_EQ(caller.substr(0, 6), "before");
  ResetPage();
  Say("again");
  EXPECT_EQ(caller.substr(caller.size() - 5), "again");
}

TEST_F(PagingTest, CallersStopKeyEndsTheOutputUntilTheNextPage) {
  Visit().User.LinesPerPage = 0;
  Out().Display.DisplayOn = true;
  ResetPage();
  Say("one\r\n");
  line->Type(" ");
  Say("two\r\n");
  Say("three\r\n");
  Say("four\r\n");
  EXPECT_TRUE(Out().Display.DisplayStopped);
  EXPECT_EQ(Out().Display.CharStoppedOn, ' ');
  EXPECT_TRUE(line->incoming.empty());  // the stop key was taken
  // The stop: prompt 1 through the output path, the modem's output thrown
  // away, CR LF straight to the caller.
  EXPECT_EQ(line->events, std::vector<std::string>{"ClearBuffer:O"});
  EXPECT_EQ(line->sent, "\r\n");
  EXPECT_EQ(caller.find("three"), std::string::npos);
  EXPECT_EQ(caller.find("four"), std::string::npos);
  EXPECT_EQ(caller.substr(0, 10), "one\r\ntwo\r\n");
  EXPECT_EQ(caller.substr(10), ESC "[0;1;40;36m\r\n");  // prompt 1 (@0B@), the line end
}

TEST_F(PagingTest, OtherKeysAreLeftForTheKeyReader) {
  Visit().User.LinesPerPage = 0;
  ResetPage();
  line->Type("x");
  Say("a\r\nb\r\n");
  EXPECT_FALSE(Out().Display.DisplayStopped);
  EXPECT_EQ(line->incoming.size(), 1u);

  // A local key waiting is looked at first; the caller's stop key behind it
  // waits, and so does the local key that is no stop key.
  line->incoming.clear();
  line->Type(" ");
  console.PushKey(platform::MakeKeyWord(0x2D, 'x'));
  Say("c\r\n");
  EXPECT_FALSE(Out().Display.DisplayStopped);
  EXPECT_EQ(line->incoming.size(), 1u);
  platform::KeyWord waiting = platform::kNoKey;
  EXPECT_TRUE(console.CheckKbd(waiting));
  EXPECT_EQ(platform::KeyChar(console.ReadKeyWord()), 'x');
  line->incoming.clear();

  // A local stop key is taken, but stops only with the keyboard switch on.
  console.PushKey(platform::kKeySpace);
  Say("d\r\n");
  EXPECT_FALSE(Out().Display.DisplayStopped);
  EXPECT_FALSE(console.KeyPressed());
  Visit().NInfo.nFlags = niKybd;
  console.PushKey(platform::kKeySpace);
  Say("e\r\n");
  EXPECT_TRUE(Out().Display.DisplayStopped);
}

TEST_F(PagingTest, NoStopKeyWhileStopIsNotAllowedOrPagingIsOff) {
  Visit().User.LinesPerPage = 2;
  ScriptMorePrompt();
  ResetPage();
  Out().Display.AllowStop = false;
  line->Type(" ");
  Lines(3);
  EXPECT_FALSE(Out().Display.DisplayStopped);
  Out().Display.AllowStop = true;
  Out().Display.DispCheckStop = false;
  EXPECT_TRUE(Lines(5).empty());
  EXPECT_FALSE(Out().Display.DisplayStopped);
}

TEST_F(PagingTest, LineFeedKeepsFlagsTheMorePromptChanged) {
  gfFlagOn(gfAtCmdDisable | gfOnLocally);
  bool at_cmds_off_during_prompt = true;
  Out().Display.MorePromptProc = [&] {
    at_cmds_off_during_prompt = gfFlagSet(gfAtCmdDisable);
    gfFlagOn(gfCaptureActive);  // the sysop switched capture on meanwhile
  };
  Out().Display.LinesRemaining = 1;  // the page is full
  Say("x\r\n");
  EXPECT_FALSE(at_cmds_off_during_prompt);
  EXPECT_TRUE(gfFlagSet(gfAtCmdDisable));
  EXPECT_TRUE(gfFlagSet(gfCaptureActive));
  // The caller gone: the local flag goes with it.
  line->online = false;
  Say("y\r\n");
  EXPECT_FALSE(gfFlagSet(gfOnLocally));
}

TEST_F(PagingTest, MorePromptPutsTheTextColourBack) {
  Out().Display.MorePromptProc = [] { Write(Out().Stream.Output, "@0C@More"); };
  Say("@0A@text");
  caller.clear();
  DisplayMorePrompt();
  EXPECT_EQ(caller, ESC "[0;1;40;31mMore" ESC "[0;1;40;32m");
  EXPECT_EQ(Out().Mirror.c, 0x0A);
}

}  // namespace
}  // namespace qv
