// The field editor driven by a remote caller's keys: the exact bytes the
// caller receives with and without ANSI, and the text that comes back; and,
// rendered by a terminal emulator, that the caller's screen and the local
// mirror show the field as it is, wherever on the row it starts.
#include "input/field_editor.h"

#include <gtest/gtest.h>

#include <tuple>

#include "input/char_sets.h"
#include "input/field_editor_text.h"
#include "input/input_fixture.h"
#include "platform/console_key_words.h"
#include "input/input_state.h"
#include "testsupport/scoped_env.h"
#include "testsupport/vterm_terminal.h"
#include "output/output_state.h"

namespace qv {
namespace {

using test::Line;
using test::NowMs;
using test::Sgr;

constexpr std::uint16_t kNoColor =
    static_cast<std::uint16_t>(DefEdit & ~efAutoColor);  // trim, limits, end, ln
const std::string kEsc = "\x1b";
const std::string kField = Sgr(0x1F);  // prompt 2, the field colour
constexpr int kAddrFieldLen = 23;       // the address prompt's field

struct EditCase {
  const char* name;
  bool ansi;
  std::string picture;
  std::uint16_t options;
  std::string initial;
  std::string keys;  // from the caller, all at once
  std::string result;
  std::string bytes;
};

class EditorTest : public test::InputFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditorTest, SendsExactlyThisAndReturnsTheField) {
  const EditCase& c = GetParam();
  SetAnsi(c.ansi);
  Type(c.keys);
  std::string s = c.initial;
  EditStringPrim("N: ", c.picture, c.options, AnyCharSet, s);
  EXPECT_EQ(s, c.result);
  EXPECT_EQ(Sent(), c.bytes);
}

const EditCase kCases[] = {
    {"PlainBackspaceIsRubout", false, "XXXXX", kNoColor, "", "abc\b\b\bx\r", "x",
     "N: abc\b \b\b \b\b \bx\r\n"},
    {"PlainEchoesSkippedLiterals", false, "(999)999-9999", efDisplayLimits | efWriteLn, "", "5551234567\r",
     "(555)123-4567", "N: (555)123-4567\r\n"},
    {"PlainIgnoresCursorKeys", false, "XXXX", kNoColor, "",
     "ab\x13\x04"
     "c\r",
     "abc", "N: abc\r\n"},
    {"AnsiStartsAfterTheInitialValue", true, "999", kNoColor, "12", "3\r", "123",
     "N: [12 ]" + kEsc + "[2D" + kField + "3\r\n"},
    {"AnsiMovesOverLiteralsOnlyWhenSkipping", true, "(999)999-9999", efDisplayLimits | efWriteLn, "",
     "5551234567\r", "(555)123-4567",
     "N: [(   )   -    ]" + kEsc + "[13D" + kField + "555" + kEsc + "[C123" + kEsc + "[C4567\r\n"},
    {"AnsiCursorAfterTheValueStartsPastTheLiteral", true, "(999)999-9999",
     efDisplayLimits | efCursorEndField | efWriteLn, "555", "1234567\r", "(555)123-4567",
     "N: [(555)   -    ]" + kEsc + "[9D" + kField + "123" + kEsc + "[C4567\r\n"},
    {"ClearFirstCharBlanksTheField", true, "999", efClearFirstChar, "12", "7\r", "7  ",
     "N: " + kField + "12" + kEsc + "[2D" + "   " + kEsc + "[3D7" + kEsc + "[3C"},
    {"AnsiBackspaceRedrawsTheRest", true, "XXXXX", kNoColor, "abc", kEsc + "[D\b\r", "ac",
     "N: [abc  ]" + kEsc + "[3D" + kField + kEsc + "[D" + kEsc + "[Dc " + kEsc + "[2D\r\n"},
    {"InsertModeShiftsRight", true, "XXXXX", kNoColor, "abc", kEsc + "[H\x16x\r", "xabc",
     "N: [abc  ]" + kEsc + "[3D" + kField + kEsc + "[3Dxabc" + kEsc + "[3D\r\n"},
    {"DeleteShiftsLeft", true, "XXXXX", kNoColor, "abc", kEsc + "[H" + kEsc + "[3~\r", "bc",
     "N: [abc  ]" + kEsc + "[3D" + kField + kEsc + "[3Dbc   " + kEsc + "[5D\r\n"},
    {"EndFromRightOfTheTextMovesLeft", true, "XXXXXX", kNoColor, "ab",
     kEsc + "[C" + kEsc + "[C" + kEsc + "[K\r", "ab",
     "N: [ab    ]" + kEsc + "[5D" + kField + kEsc + "[C" + kEsc + "[C" + kEsc + "[2D\r\n"},
    {"CtrlYClearsTheField", true, "XXXX", kNoColor, "ab", "\x19z\r", "z",
     "N: [ab  ]" + kEsc + "[3D" + kField + kEsc + "[2D    " + kEsc + "[4Dz\r\n"},
    {"TrimBlanksOnBothSides", true, "XXXXXXXX", efTrimBlanks, "", "  ab  \r", "ab",
     "N: " + kField + "  ab  " + kEsc + "[3C"},
    {"SecurityMasksEcho", true, "XXXX", efSecurity | efCursorEndField, "ab", "c\r", "abc ",
     "N: " + kField + "**" + "*" + kEsc + "[2C"},
    {"StackCommandsUpcaseAndTakeAnything", true, "99", efStackCommands, "", "a;\r", "A;",
     "N: " + kField + "A;" + kEsc + "[C"},
    {"PictureRefusesWrongKeys", true, "99", 0, "", "a1b2c\r", "12", "N: " + kField + "12" + kEsc + "[C"},
    {"EscapeEatsTheKeyAfterIt", true, "XX", 0, "", kEsc + "q\r", "  ", "N: " + kField + kEsc + "[3C"},
    {"DeleteInAPictureOfLiteralsOnlyNeverMovesBack", true, "()", 0, "", "\x07\x07\r", "()",
     "N: " + kField + "()" + kEsc + "[4C"},
};

INSTANTIATE_TEST_SUITE_P(Keys, EditorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class EditorBehaviourTest : public test::InputFixture {};

TEST_F(EditorBehaviourTest, OneCharacterYesNoFieldRefusesEnterUntilAnswered) {
  Type("\rx");
  Type("y\r", 5000);  // after a pause; lower case is taken as the language's Y
  std::string s;
  EditStringPrim("", "Y", 0, AnyCharSet, s);
  EXPECT_EQ(s, "Y");
  EXPECT_TRUE(Line().in.empty());
  // The field stays one character: the cursor goes back over each echo.
  EXPECT_EQ(Sent(), kField + "Y" + kEsc + "[D" + kEsc + "[2C");
}

TEST_F(EditorBehaviourTest, ExtendedKeyAtARefusedFieldIsNeverTypedAsItsScanCode) {
  Visit().NInfo.nFlags |= niKybd;
  gfFlagOn(gfFullScreenEd);
  console.PushKeys({platform::kKeyLeft, platform::kKeyEnter});  // Left is scan code 75, "K"
  Type("m\r", 1000);
  std::string s = " ";
  EditStringPrim("", "R", 0, platform::MakeCharSet("KM"), s);
  EXPECT_EQ(s, "M");
}

TEST_F(EditorBehaviourTest, HotKeyEndsOnTheFirstAcceptedCharacter) {
  Type("x n");
  std::string s = " ";
  EditStringPrim("", "Y", efHotKey, AnyCharSet, s);
  EXPECT_EQ(s, "N");
  EXPECT_TRUE(Line().in.empty());
}

TEST_F(EditorBehaviourTest, EscapeWaitsOnlyFourTicksForTheRest) {
  Type(kEsc);
  Type("[Da\r", 1000);  // too late to be part of the escape sequence
  std::string s;
  EditStringPrim("", "XXXX", 0, AnyCharSet, s);
  // "[" and "D" arrive as ordinary characters.
  EXPECT_EQ(s, "[Da ");
  EXPECT_EQ(Sent(), kField + "[Da" + kEsc + "[2C");
}

TEST_F(EditorBehaviourTest, SecurityFieldStaysMaskedWhenRedrawn) {
  // A sysop function that changed the screen asks for a redraw.
  KeyReaderHooks().IsSysopFunc = [](std::uint8_t scan) { return scan == 65 ? SysopKeyReDraw : NotSysopKey; };
  console.PushKey(platform::KeyF(7));
  Type("\r", 1000);
  std::string s = "pw";
  EditStringPrim("P: ", "XXXX", efSecurity | efDisplayLimits | efCursorEndField, AnyCharSet, s);
  EXPECT_EQ(s, "pw  ");
  const std::string draw = "P: [**  ]" + kEsc + "[3D" + kField;
  // The caller's cursor goes back before the field, then it is drawn again.
  EXPECT_EQ(Sent(), draw + kEsc + "[3D" + draw + kEsc + "[3C");
}

TEST_F(EditorBehaviourTest, PlainRedrawKeepsTypingWhereTheLineEnds) {
  SetAnsi(false);
  KeyReaderHooks().IsSysopFunc = [](std::uint8_t) { return SysopKeyReDraw; };
  Type("ab");
  console.PushKeyAt(NowMs() + 1000, platform::KeyF(7));
  Type("c\r", 2000);
  std::string s;
  EditStringPrim("N: ", "XXXX", kNoColor, AnyCharSet, s);
  // The redrawn line ends after "ab", so "c" goes after it in the field too.
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(Sent(), "N: abN: abc\r\n");
}

TEST_F(EditorBehaviourTest, RipFieldIsAMouseRegionAndTheClickCrIsDropped) {
  Out().Display.RipEnable = true;
  Type("y\r");
  std::string s;
  EditStringPrim("", "Y", DefEdit | efHotKey, AnyCharSet, s);
  EXPECT_EQ(s, "Y");
  EXPECT_TRUE(Line().in.empty());
  const std::string sent = Sent();
  EXPECT_EQ(sent.find('\x12'), std::string::npos);  // the region markers never reach the caller
  const std::size_t region = sent.find("\x01|1M00");
  const std::size_t echo = sent.find('Y', sent.find("\r\n", region));
  const std::size_t kill = sent.find("\x01|1K\r\n");
  ASSERT_NE(region, std::string::npos);
  ASSERT_NE(kill, std::string::npos);
  EXPECT_LT(region, echo);
  EXPECT_LT(echo, kill);
}

TEST_F(EditorBehaviourTest, LocalExtendedKeysMoveByWords) {
  Visit().NInfo.nFlags |= niKybd;
  gfFlagOn(gfFullScreenEd);  // no scrollback viewer in the way
  console.PushKeys({platform::kKeyCtrlLeft, platform::kKeyCtrlLeft, platform::kKeyCtrlRight,
                    platform::kKeyDel, platform::kKeyEnter});
  std::string s = "ab cd";
  EditStringPrim("", "XXXXX", efCursorEndField, AnyCharSet, s);
  EXPECT_EQ(s, "ab d ");
  EXPECT_EQ(Sent(), kField + "ab cd" + kEsc + "[2D" + kEsc + "[3D" + kEsc + "[3C" + "d " + kEsc + "[2D" +
                        kEsc + "[3C");
}

TEST_F(EditorBehaviourTest, CallerGoneReturnsTheFieldAsTyped) {
  Type("ab");
  Line().events.push_back({NowMs() + 2000, [] { Line().online = false; }});
  std::string s = "zz";
  EditStringPrim("", "XXXX", DefEditUpCase, AnyCharSet, s);
  EXPECT_EQ(s, "ZZAB");
}

TEST_F(EditorBehaviourTest, FieldsWithNothingToEditTakeOnlyEnter) {
  for (bool ansi : {true, false}) {
    SetAnsi(ansi);
    for (const auto& [picture, result] : {std::pair{"", ""}, {"---", "---"}, {"EE", "  "}}) {
      ClearSent();
      Type("ab\b\x1b[D\x19\x7f\r");
      std::string s;
      EditStringPrim("", picture, efDisplayLimits | efCursorEndField, AnyCharSet, s);
      EXPECT_EQ(s, result) << picture << ansi;
      EXPECT_TRUE(Line().in.empty());
      // Nothing was echoed or erased.
      EXPECT_EQ(Sent().find('\b'), std::string::npos);
      EXPECT_EQ(Sent().find('a'), std::string::npos);
    }
  }
}

TEST_F(EditorBehaviourTest, ResultIsCutToTheCallersString) {
  Type("abcdef\r");
  PString<3> s;
  EditStringPrim("", "XXXXXX", 0, AnyCharSet, s);
  EXPECT_EQ(s, "abc");
}

TEST_F(EditorBehaviourTest, AutoColorFramesTheField) {
  Type("\r");
  std::string s = "a";
  EditStringPrim("Q: ", "XX", DefEdit, AnyCharSet, s);
  EXPECT_EQ(Sent(), Sgr(0x0B) + "Q: [" + kField + "a " + Sgr(0x0B) + "]" + kEsc + "[2D" + kField + "\r\n" +
                        Sgr(0x07));
}

// --- what the caller's screen shows ------------------------------------------

const std::string kLeft = kEsc + "[D";
const std::string kHome = kEsc + "[H";
const std::string kEnd = kEsc + "[K";
const std::string kDel = kEsc + "[3~";  // the Delete key
const std::string kInsert = "\x16";  // Ctrl-V
const std::string kClear = "\x19";   // Ctrl-Y
std::string Times(int n, const std::string& key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// The bytes the caller received, rendered: they must show what the mirror
// shows (and the local screen what the mirror shows).
struct Rendered {
  std::vector<std::string> rows;  // the first three, 80 columns each
  std::string shown;              // after the prompt, as the terminal wraps it, blanks at both ends cut
};
Rendered RenderAfterPrompt(const platform::MemoryConsole& console, const std::string& prompt_text,
                           int prompt_cols) {
  test::Terminal term;
  term.Feed(Line().SentText());
  const std::vector<std::string> diffs = test::MirrorDifferences(term);
  EXPECT_TRUE(diffs.empty()) << ::testing::PrintToString(diffs);
  Rendered out;
  std::string text;
  for (int r = 0; r < 3; ++r) {
    out.rows.push_back(term.Row(r));
    text += term.Row(r);
    EXPECT_EQ(console.RowTextTrimmed(r + 1), TrimTrailBlanks(term.Row(r))) << "local screen row " << r + 1;
  }
  EXPECT_EQ(text.substr(0, prompt_cols), prompt_text);
  out.shown = TrimBlanks(text.substr(prompt_cols));
  return out;
}

struct Script {
  const char* name;
  std::uint16_t options;
  std::string initial;
  std::string keys;
  std::string result;
  std::string shown;  // the field on the screen, markers included

  friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

const Script kScripts[] = {
    // The address prompt's field: Left five times, then a digit.
    {"LeftAndRetype", DefEditNoLimitUpper, "", "1:100/1" + Times(5, kLeft) + "2\r", "1:200/1", "1:200/1"},
    {"HomeDeleteInsertEndBackspace", DefEdit, "", "1:100/1" + kHome + kDel + kInsert + "25" + kEnd + "\b9\r",
     "25:100/9", "[25:100/9               ]"},
    {"CtrlYAndInsert", DefEditUpCase, "2:234/5", kClear + "1:100/1" + Times(3, kLeft) + kInsert + "0\r",
     "1:1000/1", "[1:1000/1               ]"},
};

// Columns the prompt takes: the field fits behind it up to 56; 74 is the
// English address prompt that was too long; 80 fills the row.
const int kPromptCols[] = {0, 3, 56, 57, 70, 74, 79, 80};

class EditorScreenTest : public test::InputFixture,
                         public ::testing::WithParamInterface<std::tuple<int, Script>> {};

TEST_P(EditorScreenTest, ScreenShowsTheFieldWhereverItStarts) {
  const auto& [cols, script] = GetParam();
  const std::string prompt = cols == 0 ? "" : std::string(cols - 2, 'p') + "? ";
  Type(script.keys);
  std::string s = script.initial;
  EditStringPrim(prompt, std::string(kAddrFieldLen, 'X'), script.options, AnyCharSet, s);
  EXPECT_EQ(s, script.result);
  const Rendered screen = RenderAfterPrompt(console, prompt, cols);
  EXPECT_EQ(screen.shown, script.shown);
  // On one row: behind the prompt while it fits there with the cursor after
  // it, otherwise on the next.
  const int width = (script.options & efDisplayLimits) != 0 ? kAddrFieldLen + 2 : kAddrFieldLen;
  const int row = cols + width <= 79 ? 0 : 1;
  EXPECT_NE(screen.rows[row].find(script.shown), std::string::npos) << "not on row " << row;
}

INSTANTIATE_TEST_SUITE_P(Columns, EditorScreenTest,
                         ::testing::Combine(::testing::ValuesIn(kPromptCols), ::testing::ValuesIn(kScripts)),
                         [](const auto& info) {
                           return std::string(std::get<1>(info.param).name) + "_after_" +
                                  std::to_string(std::get<0>(info.param));
                         });

// The keys of today's terminals, and sequences the field has no use for.
struct TerminalKeyCase {
  const char* name;
  bool ansi;
  std::string initial;
  std::string keys;
  std::string result;
  std::string shown;

  friend void PrintTo(const TerminalKeyCase& c, std::ostream* os) { *os << c.name; }
};

const TerminalKeyCase kTerminalKeys[] = {
    {"HomeAndDelete", true, "abc", kEsc + "[1~" + kEsc + "[3~\r", "bc", "[bc      ]"},
    {"EndAfterHome", true, "abc", kHome + kEsc + "[4~d" + kEsc + "[H" + kEsc + "[Fe\r", "abcde", "[abcde   ]"},
    {"InsertToggles", true, "abc", kEsc + "[1~" + kEsc + "[2~x" + kEsc + "[2~y\r", "xybc", "[xybc    ]"},
    {"Ss3Arrows", true, "abc",
     kEsc + "OD" + kEsc + "OD" + kEsc + "OCx" + kEsc + "OA" + kEsc + "OB" + kEsc + "OH" + kEsc + "OFz\r",
     "abxz", "[abxz    ]"},
    {"CtrlArrowsMoveByWords", true, "ab cd",
     kEsc + "[1;5D" + kEsc + "[1;5D" + kEsc + "[1;5C" + kEsc + "[3~\r", "ab d", "[ab d    ]"},
    {"UnknownSequencesDroppedWhole", true, "",
     kEsc + "[15~" + kEsc + "[200~" + kEsc + "[1;2P" + kEsc + "OP" + kEsc + "[[A" + kEsc + "[?1;2c" + kEsc +
         "[A" + kEsc + "[B" + kEsc + "[" + std::string(40, '1') + "~ok\r",
     "ok", "[ok      ]"},
    {"EscapeBeforeASequence", true, "abc", kEsc + kEsc + "[Dx\r", "abx", "[abx     ]"},
    {"PlainTerminalKeysDoNothing", false, "",
     "ab" + kEsc + "[D" + kEsc + "[3~" + kEsc + "OD" + kEsc + "[1~c\r", "abc", "abc"},
};

class TerminalKeyTest : public test::InputFixture, public ::testing::WithParamInterface<TerminalKeyCase> {};

TEST_P(TerminalKeyTest, KeysActAndNoneIsTyped) {
  const TerminalKeyCase& c = GetParam();
  SetAnsi(c.ansi);
  Type(c.keys);
  std::string s = c.initial;
  EditStringPrim("N: ", "XXXXXXXX", DefEdit, AnyCharSet, s);
  EXPECT_EQ(s, c.result);
  EXPECT_TRUE(Line().in.empty());
  EXPECT_EQ(RenderAfterPrompt(console, "N: ", 3).shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyTest, ::testing::ValuesIn(kTerminalKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalKeyTest, ARemoteCallersDelIsBackspaceUnlessTheSysopKeepsItAsDelete) {
  SetAnsi(true);
  const struct {
    std::optional<std::string> setting;
    std::string result;
  } cases[] = {{std::nullopt, "ad"}, {"backspace", "ad"}, {"delete", "abd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(unset)"));
    test::ScopedEnv del_key("QVDELKEY", c.setting);
    // Typed at the end of "abc": two DELs, then d. As Delete at the cursor
    // the DELs find nothing to delete there; Left first makes one count.
    Type(c.setting == std::optional<std::string>("delete") ? kEsc + "[D\x7F" + kEsc + "[Fd\r" : "\x7F\x7F" "d\r");
    std::string s = "abc";
    EditStringPrim("N: ", "XXXXXXXX", DefEdit, AnyCharSet, s);
    EXPECT_EQ(s, c.result);
  }
}

}  // namespace
}  // namespace qv
