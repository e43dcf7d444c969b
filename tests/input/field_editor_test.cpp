// The field editor driven by a remote caller's keys: the exact bytes the
// caller receives with and without ANSI, and the text that comes back.
#include "input/field_editor.h"

#include <gtest/gtest.h>

#include "input/char_sets.h"
#include "input/input_fixture.h"
#include "platform/console_key_words.h"
#include "input/input_state.h"

namespace qv {
namespace {

using test::Line;
using test::NowMs;
using test::Sgr;

constexpr std::uint16_t kNoColor =
    static_cast<std::uint16_t>(DefEdit & ~efAutoColor);  // trim, limits, end, ln
const std::string kEsc = "\x1b";
const std::string kField = Sgr(0x1F);  // prompt 2, the field colour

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
    {"ClearFirstCharBlanksTheField", true, "999", efClearFirstChar, "12", "7\r", "7  ",
     "N: " + kField + "12" + kEsc + "[2D" + "   " + kEsc + "[3D7" + kEsc + "[3C"},
    {"AnsiBackspaceRedrawsTheRest", true, "XXXXX", kNoColor, "abc", kEsc + "[D\b\r", "ac",
     "N: [abc  ]" + kEsc + "[3D" + kField + kEsc + "[D" + kEsc + "[Dc " + kEsc + "[2D\r\n"},
    {"InsertModeShiftsRight", true, "XXXXX", kNoColor, "abc", kEsc + "[H\x16x\r", "xabc",
     "N: [abc  ]" + kEsc + "[3D" + kField + kEsc + "[3Dxabc" + kEsc + "[3D\r\n"},
    {"DeleteShiftsLeft", true, "XXXXX", kNoColor, "abc", kEsc + "[H\x7f\r", "bc",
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
  Display().RipEnable = true;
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

}  // namespace
}  // namespace qv
