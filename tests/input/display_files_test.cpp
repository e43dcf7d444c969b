// Display files: which variant is found for a terminal and a language, the
// @IFSEC= blocks, nested displays, paging back at the more prompt with a
// scripted caller, and the entry points' fallbacks and seams.
#include "input/display_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/default_more.h"
#include "input/display_files_conditions.h"
#include "input_fixture.h"
#include "output/prompt_file.h"
#include "platform/fault_file_system.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "testsupport/recording_reporter.h"
#include "door/wiring.h"
#include "input/input_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

// Runs the display code against an in-memory disk and a fake environment. The display and prompt
// state is reached through global accessors, so it is reset both before and after each test.
class DisplayFileTest : public test::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    Input().DisplayFiles.Reset();
    Out().Prompts.Reset();
    ASSERT_EQ(mem.MakeDirs("C:\\DISP\\ENGLISH"), 0);
    Comm().AnsiDetected = true;
    WireProgram();
    // The prompt offering P and the help message get texts of their own, so that the bytes sent
    // show which one was used.
    prompts[10] = "More (C,N,P,S)? ";
    prompts[11] = "More (C,N,P)? ";
    prompts[16] = "No help";
  }
  void TearDown() override {
    Input().DisplayFiles.Reset();
    Out().Prompts.Reset();
    InputFixture::TearDown();
  }

  void File(const std::string& name, const std::string& text = "x") {
    ASSERT_EQ(mem.WriteAll(name, text), 0);
  }
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
  }

  platform::MemoryFileSystem mem;
  // Declared after mem, which it refers to: members are destroyed in reverse order, so the
  // override ends while the file system still exists.
  platform::ScopedFs scoped_fs{mem};
  platform::FakeEnvironment env;
  platform::ScopedEnvironment scoped_env{env};
  test::RecordingReporter reporter;
};

// The language directory is searched through before the plain one, so its SCR beats a RIP outside
// it. Within a directory the order is RIP, SCR, BBS, as far as the caller's settings allow the
// first two. An extension in the name asked for is replaced (HELP.TXT finds HELP.BBS), while a
// name without a dot gets BBS alone.
TEST_F(DisplayFileTest, LocateOrderByLanguageAndTerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    TScrnDisplay screen;
    bool ansi, rip;
    const char* language;
    const char* asked;
    const char* found;
  } cases[] = {
      {"language directory first",
       {"C:\\DISP\\ENGLISH\\HELP.SCR", "C:\\DISP\\HELP.RIP"},
       sdColor,
       true,
       true,
       "ENGLISH",
       "C:\\DISP\\HELP.BBS",
       "C:\\DISP\\ENGLISH\\HELP.SCR"},
      {"RIP before SCR before BBS",
       {"C:\\DISP\\HELP.RIP", "C:\\DISP\\HELP.SCR", "C:\\DISP\\HELP.BBS"},
       sdColor,
       true,
       true,
       "ENGLISH",
       "C:\\DISP\\HELP.BBS",
       "C:\\DISP\\HELP.RIP"},
      {"RIP not enabled",
       {"C:\\DISP\\HELP.RIP", "C:\\DISP\\HELP.SCR"},
       sdColor,
       true,
       false,
       "",
       "C:\\DISP\\HELP.BBS",
       "C:\\DISP\\HELP.SCR"},
      {"no dot: BBS only",
       {"C:\\DISP\\HELP.RIP", "C:\\DISP\\HELP.SCR", "C:\\DISP\\HELP.BBS"},
       sdColor,
       true,
       true,
       "",
       "C:\\DISP\\HELP",
       "C:\\DISP\\HELP.BBS"},
      {"no colour: never RIP or SCR",
       {"C:\\DISP\\ENGLISH\\HELP.RIP", "C:\\DISP\\ENGLISH\\HELP.SCR", "C:\\DISP\\HELP.BBS"},
       sdNoColor,
       true,
       true,
       "ENGLISH",
       "C:\\DISP\\HELP.BBS",
       "C:\\DISP\\HELP.BBS"},
      {"language lacks it",
       {"C:\\DISP\\HELP.BBS"},
       sdColor,
       true,
       false,
       "ENGLISH",
       "C:\\DISP\\HELP.TXT",
       "C:\\DISP\\HELP.BBS"},
      {"nothing found: unchanged",
       {},
       sdColor,
       true,
       true,
       "ENGLISH",
       "C:\\DISP\\HELP.TXT",
       "C:\\DISP\\HELP.TXT"},
      {"relative name",
       {"C:\\ENGLISH\\WELCOME.BBS"},
       sdColor,
       true,
       false,
       "ENGLISH",
       "WELCOME",
       "ENGLISH\\WELCOME.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new disk for each case, so that no file of an earlier case can be found. The inner
    // override lasts until the end of the iteration.
    platform::MemoryFileSystem fresh;
    platform::ScopedFs scoped(fresh);
    ASSERT_EQ(fresh.MakeDirs("C:\\DISP\\ENGLISH"), 0);
    // For the relative name: C:\ENGLISH\WELCOME.BBS must be reported as ENGLISH\WELCOME.BBS,
    // without the drive and root.
    ASSERT_EQ(fresh.MakeDirs("C:\\ENGLISH"), 0);
    for (const std::string& f : c.files) ASSERT_EQ(fresh.WriteAll(f, "x"), 0);
    Visit().User.ScreenDisplay = c.screen;
    Out().Display.AnsiEnable = c.ansi;
    Out().Display.RipEnable = c.rip;
    Visit().LangInfo.Language = c.language;
    // The name goes in and out through one variable; when nothing is found it must come back
    // untouched.
    std::string name = c.asked;
    LocateDispFile(name);
    EXPECT_EQ(name, c.found);
  }
}

// Lines, the profile's view of them: every directive line is hidden.
TEST(OkToDisplayTest, BlocksByProfile) {
  // The long name's closing "@" comes too late, so that line is hidden but opens no block: the
  // line after it is shown to everyone and its @ENDIF@ is plain text. The block with the empty
  // name belongs to the empty profile alone. A second @ELSE@ switches nothing and is shown or
  // hidden with the part it stands in.
  const std::vector<std::string> file = {
      "top",
      "@IFSEC=NORMAL@ rest ignored",
      "normal 1",
      "normal 2",
      "@ELSE@",
      "others",
      "@ENDIF@",
      "@IFSEC=VERYLONGNAME12@",
      "after a swallowed line",
      "@ENDIF@",
      "@IFSEC=@",
      "empty name",
      "@ELSE@",
      "not empty",
      "@ELSE@ second else is text",
      "@ENDIF@",
      " @IFSEC=NORMAL@ not at the start",
  };
  struct Case {
    std::string sec;
    std::vector<std::string> shown;
  } cases[] = {
      {"NORMAL",
       {"top", "normal 1", "normal 2", "after a swallowed line", "@ENDIF@", "not empty",
        "@ELSE@ second else is text", " @IFSEC=NORMAL@ not at the start"}},
      {"SYSOP",
       {"top", "others", "after a swallowed line", "@ENDIF@", "not empty", "@ELSE@ second else is text",
        " @IFSEC=NORMAL@ not at the start"}},
      {"normal",  // exact comparison
       {"top", "others", "after a swallowed line", "@ENDIF@", "not empty", "@ELSE@ second else is text",
        " @IFSEC=NORMAL@ not at the start"}},
      {"",
       {"top", "others", "after a swallowed line", "@ENDIF@", "empty name",
        " @IFSEC=NORMAL@ not at the start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("profile '" + c.sec + "'");
    // Carries the open block from line to line, so each profile starts with a new one and gets the
    // lines in file order.
    TIfSecBlock block;
    std::vector<std::string> shown;
    for (const std::string& line : file)
      if (OkToDisplay(line, c.sec, block)) shown.push_back(line);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(OkToDisplayTest, ClosingAtPositions) {
  // The closing "@" at position 19 opens a block of the first ten
  // characters; at position 20 the line is swallowed and opens nothing.
  TIfSecBlock block;
  // "@IFSEC=" fills positions 1 to 7 and the eleven letters 8 to 18, which puts the closing "@" at
  // 19. The K is accepted in the line but not kept in the name.
  EXPECT_FALSE(OkToDisplay("@IFSEC=ABCDEFGHIJK@", "X", block));
  EXPECT_EQ(block, (TIfSecBlock{1, false, "ABCDEFGHIJ"}));
  block = {};
  EXPECT_FALSE(OkToDisplay("@IFSEC=ABCDEFGHIJKL@", "X", block));
  EXPECT_EQ(block, TIfSecBlock{});

  // A block turned into its key and back must be unchanged, whether none is open or the name has
  // the full ten letters. A key that cannot be read gives the state with no block open.
  for (const TIfSecBlock& b :
       {TIfSecBlock{}, TIfSecBlock{1, false, "SYSOP"}, TIfSecBlock{1, true, "ABCDEFGHIJ"}}) {
    EXPECT_EQ(IfSecBlockFromKey(IfSecBlockKey(b)), b);
  }
  EXPECT_EQ(IfSecBlockFromKey("garbage"), TIfSecBlock{});
}

TEST_F(DisplayFileTest, ShowsTheCallersPartAndNothingForAMissingFile) {
  File("C:\\DISP\\SEC.BBS", Lines({"@IFSEC=NORMAL@", "one", "two", "@ELSE@", "other", "@ENDIF@", "end"}));
  // TWIT is named by no block in the file, so it gets the @ELSE@ part.
  for (const char* sec : {"NORMAL", "TWIT"}) {
    SCOPED_TRACE(sec);
    Visit().User.SecLevel = sec;
    ClearSent();
    EXPECT_TRUE(DisplayFile("C:\\DISP\\SEC.BBS", true));
    EXPECT_EQ(Sent(), std::string(sec) == "NORMAL" ? Lines({"one", "two", "end"}) : Lines({"other", "end"}));
  }
  EXPECT_EQ(Input().DisplayFiles.LastDispFile, "SEC.BBS");
  EXPECT_FALSE(gfFlagSet(gfInFileDisp));

  // A missing file and an empty name both fail without output, and the nesting index must be back
  // at 0 or later displays would start a level too deep.
  ClearSent();
  EXPECT_FALSE(DisplayFile("C:\\DISP\\NONE.BBS", true));
  EXPECT_FALSE(DisplayFile("", true));
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Input().DisplayFiles.TextFilePageArrayIndex, 0);
}

// Each level's file sits inside a block of its own; a line of it shows the
// next level through @XX@ (whose prompt text the test makes show a file).
TEST_F(DisplayFileTest, NestsToFourLevelsWithTheirOwnBlocks) {
  std::vector<int> depths;
  // Captured by reference, so raising it to 5 further down changes what the hook does.
  int levels = 4;
  // Looking up the prompt for @XX@ lands here. The hook shows the next file from inside the lookup
  // and returns an empty text, so nothing but that file appears in the line.
  DisplaySourceHooks().GetText = [&](std::uint16_t n) {
    if (n == tfDefPromptColor) {
      depths.push_back(Input().DisplayFiles.TextFilePageArrayIndex);
      const int next = Input().DisplayFiles.TextFilePageArrayIndex + 1;
      if (next <= levels) DisplayFile("C:\\DISP\\L" + std::to_string(next) + ".BBS", false);
    }
    return std::string();
  };
  for (int n = 1; n <= 5; ++n) {
    File("C:\\DISP\\L" + std::to_string(n) + ".BBS",
         Lines({"@IFSEC=NORMAL@", "in" + std::to_string(n) + "@XX@", "@ELSE@", "hidden", "@ENDIF@",
                "out" + std::to_string(n)}));
  }
  EXPECT_TRUE(DisplayFile("C:\\DISP\\L1.BBS", true));
  // Each deeper file starts in the middle of its parent's line, hence "in1in2in3in4". On the way
  // back every level must still be in its own block: "hidden" does not appear and the out lines
  // come in reverse order.
  EXPECT_EQ(Sent(), "in1in2in3in4\r\nout4\r\nout3\r\nout2\r\nout1\r\n");
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Input().DisplayFiles.TextFilePageArrayIndex, 0);
  EXPECT_FALSE(gfFlagSet(gfInFileDisp));

  // The fifth level is one too many and must end in a fatal error rather than a display left out.
  levels = 5;
  const auto report = reporter.ExpectFatal([] { DisplayFile("C:\\DISP\\L1.BBS", true); });
  EXPECT_EQ(report.text, "Too many simultaneous text files displayed");
}

// The caller's screen as a sequence of tokens: lines, prompts, clears and
// the colour restored.
std::vector<std::string> Transcript(const std::string& sent) {
  // M is the prompt without P, MP the one that offers it; c7 and cE are the sequences for colours
  // 07 and 0E.
  const std::vector<std::pair<std::string, std::string>> tokens = {{"More (C,N,S)? ", "M"},
                                                                   {"More (C,N,P,S)? ", "MP"},
                                                                   {"\x1b[2J", "CLS"},
                                                                   {test::Sgr(0x07), "c7"},
                                                                   {test::Sgr(0x0E), "cE"}};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < sent.size();) {
    bool matched = false;
    for (const auto& [text, token] : tokens) {
      if (sent.compare(i, text.size(), text) == 0) {
        out.push_back(token);
        i += text.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // Any L is taken with the two bytes after it as one line, which is why the paging files use
    // names such as L01. Whatever matches no token, line breaks included, is skipped.
    if (sent[i] == 'L' && i + 2 < sent.size()) {
      out.push_back(sent.substr(i, 3));
      i += 3;
    } else {
      ++i;
    }
  }
  return out;
}

class PagingBackTest : public DisplayFileTest {
 protected:
  void SetUp() override {
    DisplayFileTest::SetUp();
    Visit().User.UFlags = ufHotKey;
    Visit().User.LinesPerPage = 4;  // three lines, then the more prompt
    ResetPage();
    // No prompt colours: every colour change on the line is the display's.
    prompts[1] = prompts[3] = "";
    Out().Display.MorePromptProc = DefaultMorePromptProc;
    std::string text;
    // Nine lines make three full pages. The change to colour 0E opens the second page, so going
    // back to the first has to restore 07.
    for (int n = 1; n <= 9; ++n) text += (n == 4 ? "@0E@L0" : "L0") + std::to_string(n) + "\r\n";
    File("C:\\DISP\\PAGES.BBS", text);
  }
};

TEST_F(PagingBackTest, PreviousPageFromTheSecondPageOn) {
  // P at the first prompt is refused (not offered); P at the second goes
  // back to the first page, in its own colour.
  Type(
      "PC"
      "P"
      "CCC");
  EXPECT_TRUE(DumpColor("C:\\DISP\\PAGES"));
  // After each prompt the display's colour is put back (c7, cE); going
  // back a page clears the screen and restores the first page's colour.
  const std::vector<std::string> expected = {
      "L01", "L02", "L03", "M",  "c7",  "cE",  "L04", "L05", "L06", "MP",  "cE",  "CLS", "c7", "L01", "L02",
      "L03", "M",   "c7",  "cE", "L04", "L05", "L06", "MP",  "cE",  "L07", "L08", "L09", "MP", "cE",
  };
  EXPECT_EQ(Transcript(Sent()), expected);
  // Everything the display changed is back as it was.
  EXPECT_EQ(*Out().Display.MorePromptProc.target<void (*)()>(), &DefaultMorePromptProc);
  EXPECT_TRUE(Input().DisplayFiles.AllowPrevious);
  EXPECT_FALSE(Input().DisplayFiles.AllowAtLogoff);
  EXPECT_FALSE(Out().Display.DisplayStopped);
  EXPECT_EQ(Input().DisplayFiles.TextFilePageArrayIndex, 0);
}

// Page 2 begins inside a block that ends on it; going back to page 2 from
// page 3 must not show the block's other part.
TEST_F(PagingBackTest, PageBackIntoABlockKeepsItsOtherPartHidden) {
  // Directive lines take no row, so page 1 is L01 to L03 and page 2 begins at L04 with the block
  // still open. The block state has to be restored along with the file position: read from L04
  // with no block open, @ELSE@ and X99 would be shown as text.
  File("C:\\DISP\\PAGES.BBS", Lines({"L01", "L02", "@IFSEC=NORMAL@", "L03", "L04", "@ELSE@", "X99", "@ENDIF@",
                                     "L05", "L06", "L07", "L08", "L09"}));
  Type(
      "CC"
      "P"
      "CC");
  EXPECT_TRUE(DumpColor("C:\\DISP\\PAGES.BBS"));
  // P at the third prompt goes back one page, to L04, and not to the start of the file.
  const std::vector<std::string> expected = {
      "L01", "L02", "L03", "M",   "c7",  "L04", "L05", "L06", "MP",  "c7",  "L07", "L08", "L09",
      "MP",  "c7",  "CLS", "L04", "L05", "L06", "MP",  "c7",  "L07", "L08", "L09", "MP",  "c7",
  };
  EXPECT_EQ(Transcript(Sent()), expected);
  // Transcript() skips text without an L, so X99 would vanish there unnoticed; the raw output is
  // searched instead.
  EXPECT_EQ(Sent().find("X99"), std::string::npos);
  EXPECT_EQ(Sent().find("@ELSE@"), std::string::npos);
}

TEST_F(PagingBackTest, NoPreviousAfterNOPREVAndStopEndsTheFile) {
  // With @NOPREV@ in its first line the file gets the prompt without P on the second page too. S
  // ends the display before L07, and no colour is restored after that last prompt.
  File("C:\\DISP\\PAGES.BBS", "@NOPREV@L01\r\nL02\r\nL03\r\nL04\r\nL05\r\nL06\r\nL07\r\n");
  Type(
      "C"
      "PS");  // P refused at the second prompt too; S stops
  EXPECT_TRUE(DumpColor("C:\\DISP\\PAGES.BBS"));
  const std::vector<std::string> expected = {"L01", "L02", "L03", "M", "c7", "L04", "L05", "L06", "M"};
  EXPECT_EQ(Transcript(Sent()), expected);
  EXPECT_TRUE(Input().DisplayFiles.AllowPrevious);  // restored for the next display
  // The stop holds for this file only; left set, it would carry over to whatever is shown next.
  EXPECT_FALSE(Out().Display.DisplayStopped);
}

TEST_F(DisplayFileTest, DumpPromptLeavesTheCursorAtTheEndOfTheLastLine) {
  File("C:\\WELCOME.BBS", "Hello\r\nWorld");
  ASSERT_EQ(mem.MakeDirs("C:\\PRM"), 0);
  // Builds a prompt file of three fixed-size records, each a length byte followed by the text.
  // Prompt 3 is the record at 2 * PromptRecSize; the first two are zero bytes and thus empty. The
  // blanks around WELCOME must not become part of the file name.
  File("C:\\PRM\\QUORVEL.PRM", [] {
    std::string bytes(3 * PromptRecSize, '\0');
    const std::string text = "<<  WELCOME  ";
    bytes[2 * PromptRecSize] = static_cast<char>(text.size());
    bytes.replace(2 * PromptRecSize + 1, text.size(), text);
    return bytes;
  }());
  Visit().MqConfig.LanguagePath = "C:\\PRM\\";
  OpenTextPrompts(false);
  // Through the prompt file's "<<" seam: shown, and the prompt is empty.
  EXPECT_EQ(GetText(3), "");
  EXPECT_EQ(Sent(), "Hello\r\nWorld");
  // No line break follows "World", so the cursor stands right behind its five letters.
  EXPECT_EQ(Out().Mirror.x, 5);

  ClearSent();
  EXPECT_FALSE(DumpPrompt("C:\\NONE"));
  EXPECT_EQ(Sent(), "");
}

TEST_F(DisplayFileTest, DumpHelpWithoutAFileSaysSo) {
  Visit().User.Xpert = elExpert;  // no pause after the message
  DumpHelp("NMAIL");
  EXPECT_EQ(Sent(), "No help\r\n");

  File("C:\\NMAIL.BBS", "Help text\r\n");
  ClearSent();
  DumpHelp("NMAIL");
  EXPECT_EQ(Sent(), "Help text\r\n");
}

TEST_F(DisplayFileTest, DirectDisplayFileUsesThePlainMorePrompt) {
  Visit().User.UFlags = ufHotKey;
  // Two lines and then the prompt, so the four lines make two pages.
  Visit().User.LinesPerPage = 3;
  ResetPage();
  prompts[1] = prompts[3] = "";
  File("C:\\DISP\\BANNER.BBS", "L01\r\nL02\r\nL03\r\nL04\r\n");
  Input().DisplayFiles.ConfDisplayPath = "C:\\DISP\\";
  Type("CC");
  EXPECT_TRUE(DirectDisplayFile("BANNER"));
  // The second prompt is M again, where DumpColor would offer P from the second page on.
  EXPECT_EQ(Transcript(Sent()), (std::vector<std::string>{"L01", "L02", "M", "c7", "L03", "L04", "M", "c7"}));
}

TEST_F(DisplayFileTest, ReadErrorEndsTheDisplayQuietly) {
  platform::FaultFileSystem faults(mem);
  platform::ScopedFs scoped(faults);
  std::string text;
  // Comes to 9,890 bytes, so that the file takes more than one read and the second can be made to
  // fail.
  for (int n = 0; n < 200; ++n) text += "line " + std::to_string(n) + std::string(40, '.') + "\r\n";
  File("C:\\DISP\\BIG.BBS", text);
  faults.FailNth(platform::FsOp::kRead, 2, platform::kDosReadFault);
  // Still true, because the file was found and its display begun. What the first read delivered is
  // shown, the rest is dropped, and the nesting level is released as after a normal end.
  EXPECT_TRUE(DisplayFile("C:\\DISP\\BIG.BBS", true));
  EXPECT_TRUE(faults.fired());
  EXPECT_NE(Sent().find("line 0."), std::string::npos);
  EXPECT_EQ(Sent().find("line 199."), std::string::npos);
  EXPECT_EQ(Input().DisplayFiles.TextFilePageArrayIndex, 0);
}

TEST_F(DisplayFileTest, CallerGoneShowsNothingMore) {
  File("C:\\DISP\\A.BBS", "one\r\n");
  test::Line().online = false;
  // True although nothing is sent: the result tells that the file was there, not that the caller
  // saw it.
  EXPECT_TRUE(DisplayFile("C:\\DISP\\A.BBS", true));
  EXPECT_EQ(Sent(), "");
}

}  // namespace
}  // namespace qv
