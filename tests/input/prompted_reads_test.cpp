// The prompted reads: stacked answers, hot-key and line mode, the pause for
// Enter, the more prompt, and what each read gives when the caller is gone.
#include "input/prompted_reads.h"

#include <gtest/gtest.h>

#include "input/default_more.h"
#include "input/input_fixture.h"
#include "output/com_out.h"
#include "output/output_device.h"
#include "input/input_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

using test::Line;
using test::NowMs;
using test::Sgr;

// Drives the prompted reads against a simulated caller: a test queues keys with Type, calls a
// read, then checks the result, the text sent to the line and what is left in the input or on the
// command stack. The stack, the hot-key flag and the display state are shared, so a stacked answer
// must be in place before the read, and ClearSent must come before a check that is to cover later
// output alone. Line events run when the clock reaches them, which lets a test look in, or hang
// up, in the middle of a read.
const std::string kEsc = "\x1b";

class PromptTest : public test::InputFixture {
 protected:
  static void HotKeys(bool on) {
    if (on) {
      Visit().User.UFlags |= ufHotKey;
    } else {
      Visit().User.UFlags &= ~ufHotKey;
    }
  }
  static int Count(const std::string& text) {
    const std::string s = Sent();
    int n = 0;
    // The search goes on one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (std::size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) ++n;
    return n;
  }
  // The caller hangs up `after_ms` from now.
  static void HangUpAfter(std::int64_t after_ms) {
    Line().events.push_back({NowMs() + after_ms, [] { Line().online = false; }});
  }
};

TEST_F(PromptTest, HotKeyYesNoShowsTheDefaultAndTakesOneKey) {
  HotKeys(true);
  // A bare Enter takes the default, here no. In the text expected below, the cursor goes back two
  // columns, over the closing bracket and the "N".
  Type("\r");
  EXPECT_FALSE(ReadYesNo("Sure? ", false));
  // The field holds the no character; the cursor sits on it.
  EXPECT_EQ(Sent(), Sgr(0x0B) + "Sure? [" + Sgr(0x1F) + "N" + Sgr(0x0B) + "]" + kEsc + "[2D" + Sgr(0x1F) +
                        "\r\n" + Sgr(0x07));

  // "x" is neither yes nor no and is dropped; "y" answers without an Enter. Neither may stay in
  // the input.
  Type("xy");
  EXPECT_TRUE(ReadYesNo("Sure? ", false));
  EXPECT_TRUE(Line().in.empty());
  // The default text exists just while the question is open; the next test looks at it from inside
  // the read.
  EXPECT_EQ(Input().PromptRead.YNDefString, "");
}

TEST_F(PromptTest, YesNoOpenQuestionShowsItsDefaultText) {
  HotKeys(true);
  std::string seen;
  // Enter comes after 1000 ms and the event runs at 500 ms, so the default text is read while the
  // question still waits.
  Type("\r", 1000);
  Line().events.push_back({NowMs() + 500, [&] { seen = Input().PromptRead.YNDefString; }});
  EXPECT_TRUE(ReadYesNo("Sure? ", true));
  EXPECT_EQ(seen, "Yes");
}

TEST_F(PromptTest, LineModeAnswersTheNextPromptsFromTheSameLine) {
  // "y" answers the question and the rest of the line goes on the stack, parted at the semicolon
  // and the space. The two words come back in upper case.
  Type("y;first second\r");
  EXPECT_TRUE(ReadYesNo("Sure? ", false));
  ClearSent();
  std::string a, b;
  ReadString("A: ", 10, DefEdit, a);
  ReadString("B: ", 10, DefEdit, b);
  EXPECT_EQ(a, "FIRST");
  EXPECT_EQ(b, "SECOND");
  EXPECT_EQ(Sent(), "");  // neither was asked
}

TEST_F(PromptTest, StackedAnswerThatDoesNotFitEmptiesTheStack) {
  // "x" is no answer to a yes/no question, so "later" is thrown away with it and the caller is
  // asked after all.
  ParseCommandStack("x later");
  Type("n\r");
  EXPECT_FALSE(ReadYesNo("Sure? ", true));
  EXPECT_NE(Sent().find("Sure? "), std::string::npos);
  EXPECT_TRUE(StackEmpty());

  // "7" is not in the set A to C. The typed "b" is taken as "B".
  ParseCommandStack("7 later");
  char ch = 'A';
  Type("b\r");
  ReadCharacter("Pick: ", DefEdit, platform::MakeCharSet("ABC"), ch);
  EXPECT_EQ(ch, 'B');
  EXPECT_TRUE(StackEmpty());
}

TEST_F(PromptTest, StackedStringIsCutToTheVariableWithoutAPrompt) {
  ParseCommandStack("ABCDEFGHIJ");
  // The read allows ten characters, so the whole answer passes; the cut to "ABCD" comes from the
  // four the variable can hold.
  PString<4> s;
  ReadString("Name: ", 10, DefEdit, s);
  EXPECT_EQ(s, "ABCD");
  EXPECT_EQ(Sent(), "");
}

TEST_F(PromptTest, ReadWordRefusesAboveTheRangeAndEndsOnAnEmptyAnswer) {
  for (bool hot : {false, true}) {
    HotKeys(hot);
    ClearSent();
    std::uint16_t w = 7;
    // 65536 is one above the top of a 16-bit word. Stored before the range test it would wrap to 0
    // and pass as valid.
    Type("65536\r12345\r");
    EXPECT_TRUE(ReadWord("Zone: ", 5, 0, 65535, w)) << hot;
    EXPECT_EQ(w, 12345);
    EXPECT_EQ(Count("Out of range"), 1);
    Type("\r");
    // An empty answer returns false and keeps the number from the read before.
    EXPECT_FALSE(ReadWord("Zone: ", 5, 0, 65535, w));
    EXPECT_EQ(w, 12345);
  }
}

TEST_F(PromptTest, ReadLongTakesAStackedNumberOnlyWhenItFits) {
  std::int32_t v = 0;
  // "-12" is three characters, sign included, which just fits the width of 3.
  ParseCommandStack("-12 rest");
  EXPECT_TRUE(ReadLong("N: ", 3, -20, 20, v));
  EXPECT_EQ(v, -12);
  EXPECT_EQ(PeekCommandStack(), "rest");  // a number answer leaves the rest stacked
  // "rest" is no number: it is refused, the stack is emptied and v is not used as an answer.
  EXPECT_FALSE(ValidateReadLong(3, 0, 99, v));
  EXPECT_TRUE(StackEmpty());
  ParseCommandStack("1234");
  // 1234 lies within 0 to 9999, so it is the width of 3 that refuses it.
  EXPECT_FALSE(ValidateReadLong(3, 0, 9999, v));  // one character too many
}

TEST_F(PromptTest, EnterToContinueInLineModeRefusesAnyWord) {
  // "go" costs one error and a second prompt, which the last Enter satisfies: one "Wrong entry",
  // two "Press Enter".
  Type("go\r\r");
  QvContinue();
  EXPECT_EQ(Count("Wrong entry"), 1);
  EXPECT_EQ(Count("Press Enter"), 2);
  EXPECT_TRUE(Line().in.empty());
}

TEST_F(PromptTest, EnterToContinueWithHotKeysWantsEnter) {
  HotKeys(true);
  // With hot keys, "g" and the space are swallowed without a message and the Enter ends the pause.
  Type("g \r");
  QvContinue();
  EXPECT_EQ(Count("Wrong entry"), 0);
  EXPECT_TRUE(Line().in.empty());
  // With answers stacked nothing is shown or read.
  ClearSent();
  ParseCommandStack("later");
  QvContinue();
  EXPECT_EQ(Sent(), "");
}

TEST_F(PromptTest, SendAndWaitNoviceWaitsOnlyForNovices) {
  Visit().User.Xpert = elExpert;
  SendAndWaitNovice("@0E@Note");
  EXPECT_EQ(Sent(), Sgr(0x0E) + "Note\r\n");
  Input().PromptRead.RipLogon = true;  // never counts as expert
  ClearSent();
  Type("\r");
  SendAndWaitNovice("Note");
  EXPECT_NE(Sent().find("Press Enter"), std::string::npos);
}

TEST_F(PromptTest, MorePromptWithoutStopTakesOnlyContinueAndNonStop) {
  InstallDefaultMore();
  HotKeys(true);
  Out().Display.AllowStop = false;
  // With AllowStop off, "s" is passed over and "n" is the key that counts.
  Type("sn");
  DefaultMorePromptProc();
  EXPECT_TRUE(Out().Display.TempNonStop);
  EXPECT_FALSE(Out().Display.DisplayStopped);
  EXPECT_NE(Sent().find("More (C,N)? "), std::string::npos);
  EXPECT_NE(Sent().find("\r" + kEsc + "[K\r"), std::string::npos);  // the prompt is erased
}

TEST_F(PromptTest, MorePromptStopBlanksThePlainLine) {
  InstallDefaultMore();
  SetAnsi(false);
  // The plain prompt "More (C,N,S)? " is 14 characters, so the erase below writes 14 + 1 + 2 = 17
  // blanks between two carriage returns.
  Type("S\r");
  DefaultMorePromptProc();
  EXPECT_TRUE(Out().Display.DisplayStopped);
  EXPECT_EQ(Out().Display.CharStoppedOn, ' ');
  // Without ANSI the line is blanked: the prompt, the field and two more.
  EXPECT_NE(Sent().find("\r" + std::string(14 + 1 + 2, ' ') + "\r"), std::string::npos);
}

TEST_F(PromptTest, MorePromptPutsTheTextColourBack) {
  InstallDefaultMore();
  // Sets a colour other than the prompt's own, so that the last bytes sent can show it was
  // restored.
  Write(Out().Stream.Output, "@0E@text");
  Type("\r");
  DefaultMorePromptProc();
  EXPECT_FALSE(Out().Display.TempNonStop);
  EXPECT_FALSE(Out().Display.DisplayStopped);
  EXPECT_EQ(GetColor(), 0x0E);
  EXPECT_EQ(Sent().substr(Sent().size() - Sgr(0x0E).size()), Sgr(0x0E));
}

TEST_F(PromptTest, PagingShowsTheMorePromptWhenThePageIsFull) {
  InstallDefaultMore();
  Visit().User.LinesPerPage = 4;
  ResetPage();
  // The answer is queued first because the prompt comes up inside WriteLn, when the fourth line
  // fills the page.
  Type("c\r");
  for (int i = 0; i < 4; ++i) WriteLn(Out().Stream.Output, "line");
  EXPECT_EQ(Count("More (C,N,S)? "), 1);
  EXPECT_TRUE(Line().in.empty());
}

TEST_F(PromptTest, EveryReadEndsAtOnceWhenTheCallerIsGone) {
  Line().online = false;
  std::string s = "keep";
  // The old value is still edited as if Enter had been pressed, so "keep" comes back in upper
  // case.
  ReadString("S: ", 6, DefEditUpCase, s);
  EXPECT_EQ(s, "KEEP");
  ReadStackString("S: ", DefEdit, s);
  // Unlike ReadString, this read does not keep the old value.
  EXPECT_EQ(s, "");
  char ch = 'D';
  ReadCharacter("C: ", DefEdit, platform::MakeCharSet("DE"), ch);
  EXPECT_EQ(ch, 'D');
  EXPECT_TRUE(ReadYesNo("Y: ", true));
  EXPECT_FALSE(ReadYesNo("Y: ", false));
  std::int32_t v = 42;
  EXPECT_TRUE(ReadLong("L: ", 5, 0, 99, v));
  EXPECT_EQ(v, 42);
  QvContinue();
  InstallDefaultMore();
  DefaultMorePromptProc();
  EXPECT_FALSE(Out().Display.TempNonStop);
  EXPECT_FALSE(Out().Display.DisplayStopped);
  // No read may let the clock run, not even for one poll.
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST_F(PromptTest, CallerLeavingAfterARefusedNumberLeavesTheResultAlone) {
  std::int32_t v = 5;
  // 500 is above 99, so the read asks again; the hang-up at 1000 ms ends that second wait. The
  // result is true, with the 5 that v had on entry.
  Type("500\r");
  HangUpAfter(1000);
  EXPECT_TRUE(ReadLong("L: ", 5, 0, 99, v));
  EXPECT_EQ(v, 5);
}

}  // namespace
}  // namespace qv
