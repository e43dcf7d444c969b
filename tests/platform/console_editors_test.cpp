// The pick list, the line editor and key reading, driven by scripted keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_memory.h"

namespace qv::platform {
namespace {

PickWindow Items(int count, ScreenRect area, int columns) {
  PickWindow pw;
  pw.area = area;
  pw.columns = columns;
  pw.item_count = count;
  pw.item_text = [](int i) { return " Item" + std::to_string(i); };
  pw.normal_attr = 0x1F;
  pw.selected_attr = 0x70;
  return pw;
}

TEST(PickBar, VerticalListScrollsToKeepTheSelectionInView) {
  MemoryConsole con;
  // Up at item 1 stays there, and three Downs reach item 4. With rows 5 to 7 showing three items,
  // the list must start at item 2 to show it, and PickBar leaves that start in pw.first_item.
  // Items count from 1.
  PickWindow pw = Items(10, ScreenRect{20, 5, 31, 7}, 1);  // three rows visible
  con.PushKeys({kKeyUp, kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
  const PickResult r = con.PickBar(pw, 1);
  EXPECT_EQ(r.item, 4);
  EXPECT_EQ(r.key, kKeyEnter);
  EXPECT_EQ(pw.first_item, 2);
  EXPECT_EQ(con.RowText(5, 20, 31), " Item2      ");
  EXPECT_EQ(con.RowText(7, 20, 31), " Item4      ");
  EXPECT_EQ(con.CellAt(7, 25).attr, 0x70);
  EXPECT_EQ(con.CellAt(6, 25).attr, 0x1F);
}

TEST(PickBar, KeysMoveAndEndTheChoice) {
  struct Case {
    const char* name;
    int count, columns, initial;
    std::vector<KeyWord> keys;
    PickResult expected;
  };
  // The area below spans rows 9 to 11, so a page in one column is three items: PgDn goes from 1 to
  // 4, and PgUp from 2 clamps to 1. Nine items four to a row fill rows 1-4, 5-8 and 9: Right then
  // Down goes 1, 2, 6, while Down from 6 would need item 10 and so stays. When the keys run out,
  // the choice ends with kNoKey and the item reached so far.
  const Case cases[] = {
      {"End then Esc", 10, 1, 3, {kKeyEnd, kKeyEsc}, {10, kKeyEsc}},
      {"Home", 10, 1, 7, {kKeyHome, kKeyEnter}, {1, kKeyEnter}},
      {"Up stops at the top", 10, 1, 1, {kKeyUp, kKeyUp, kKeyEnter}, {1, kKeyEnter}},
      {"Down stops at the bottom", 3, 1, 2, {kKeyDown, kKeyDown, kKeyEnter}, {3, kKeyEnter}},
      {"PgDn by a page", 10, 1, 1, {kKeyPgDn, kKeyEnter}, {4, kKeyEnter}},
      {"PgUp clamps", 10, 1, 2, {kKeyPgUp, kKeyEnter}, {1, kKeyEnter}},
      {"other keys do nothing", 10, 1, 2, {KeyWordForChar('x'), kKeyF1, kKeyEnter}, {2, kKeyEnter}},
      {"Left/Right ignored in one column", 10, 1, 2, {kKeyRight, kKeyEnter}, {2, kKeyEnter}},
      {"four to a row", 9, 4, 1, {kKeyRight, kKeyDown, kKeyEnter}, {6, kKeyEnter}},
      {"down past the last row stays", 9, 4, 6, {kKeyDown, kKeyEnter}, {6, kKeyEnter}},
      {"initial out of range clamps", 5, 1, 99, {kKeyEnter}, {5, kKeyEnter}},
      {"exit key", 10, 1, 2, {kKeyF10}, {2, kKeyF10}},
      {"script runs dry", 10, 1, 2, {kKeyDown}, {3, kNoKey}},
  };
  for (const Case& c : cases) {
    MemoryConsole con;
    PickWindow pw = Items(c.count, ScreenRect{17, 9, 64, 11}, c.columns);
    // Set for every case, so F10 ends the choice without moving it, while F1, which is not listed,
    // is ignored.
    pw.exit_keys = {kKeyF10};
    for (const KeyWord k : c.keys) con.PushKey(k);
    const PickResult r = con.PickBar(pw, c.initial);
    EXPECT_EQ(r.item, c.expected.item) << c.name;
    EXPECT_EQ(r.key, c.expected.key) << c.name;
  }
}

TEST(PickBar, EmptyListReturnsAtOnceAndCursorShapeIsKept) {
  MemoryConsole con;
  PickWindow empty = Items(0, ScreenRect{1, 1, 10, 3}, 1);
  // The empty list must return item 0 without taking this key. It stays queued, and the second
  // PickBar below ends on it.
  con.PushKey(kKeyEnter);
  EXPECT_EQ(con.PickBar(empty, 1).item, 0);
  EXPECT_EQ(con.KeysLeft(), 1u);

  PickWindow pw = Items(3, ScreenRect{1, 1, 10, 3}, 1);
  con.NormalCursor();
  EXPECT_EQ(con.PickBar(pw, 1).key, kKeyEnter);
  EXPECT_FALSE(con.CursorHidden());
}

// One editing script and its expected result. escaped is true for Esc and also when the keys run
// out before Enter; in both cases text still holds what was typed.
struct EditCase {
  const char* name;
  std::string initial;
  int max_len;
  bool upper_case;
  std::vector<KeyWord> keys;
  std::string text;
  bool escaped;
};

std::vector<KeyWord> Text(const std::string& s) {
  std::vector<KeyWord> keys;
  // The cast keeps characters from 0x80 up as byte values; where char is signed they would
  // otherwise turn negative.
  for (const char c : s) keys.push_back(KeyWordForChar(static_cast<unsigned char>(c)));
  return keys;
}

// Joins runs of keys in order, so a table row can mix typed text with editing keys.
std::vector<KeyWord> Cat(std::initializer_list<std::vector<KeyWord>> parts) {
  std::vector<KeyWord> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ReadString, EditingKeys) {
  // Editing starts with the cursor after the initial text, which is why Del on "ab" finds nothing
  // to remove. Typing inserts: after "abc", two Lefts put the cursor behind the a, Backspace
  // removes it and X lands before the b, giving "Xbc". A full field drops further characters, so
  // "abcdef" in a field of 3 stays "abc". Ctrl-Left from the end of "one two" stops before the t,
  // hence "one Xtwo".
  const EditCase cases[] = {
      {"typed then Enter", "", 20, false, Cat({Text("abc"), {kKeyEnter}}), "abc", false},
      {"Home Del insert", "hello", 20, false, Cat({{kKeyHome, kKeyDel}, Text("J"), {kKeyEnter}}), "Jello",
       false},
      {"Left Left Backspace", "", 20, false,
       Cat({Text("abc"), {kKeyLeft, kKeyLeft, kKeyBackspace}, Text("X"), {kKeyEnter}}), "Xbc", false},
      {"Backspace at start does nothing", "ab", 20, false, {kKeyHome, kKeyBackspace, kKeyEnter}, "ab", false},
      {"Del at end does nothing", "ab", 20, false, {kKeyDel, kKeyEnter}, "ab", false},
      {"Right stops at the end", "ab", 20, false,
       Cat({{kKeyHome, kKeyRight, kKeyRight, kKeyRight}, Text("c"), {kKeyEnter}}), "abc", false},
      {"End after Home", "ab", 20, false, Cat({{kKeyHome, kKeyEnd}, Text("c"), {kKeyEnter}}), "abc", false},
      {"max length holds", "", 3, false, Cat({Text("abcdef"), {kKeyEnter}}), "abc", false},
      {"initial cut to max length", "abcdef", 4, false, {kKeyEnter}, "abcd", false},
      {"Esc reports and keeps the text", "", 20, false, Cat({Text("ab"), {kKeyEsc}}), "ab", true},
      {"upper case", "", 15, true, Cat({Text("pass1"), {kKeyEnter}}), "PASS1", false},
      {"Ctrl-Left to the word start", "", 20, false,
       Cat({Text("one two"), {kKeyCtrlLeft}, Text("X"), {kKeyEnter}}), "one Xtwo", false},
      {"Ctrl-Right to the next word", "one two", 20, false,
       Cat({{kKeyHome, kKeyCtrlRight}, Text("X"), {kKeyEnter}}), "one Xtwo", false},
      {"extended keys insert nothing", "", 20, false, Cat({{kKeyF1, kKeyUp}, Text("a"), {kKeyEnter}}), "a",
       false},
      {"CP437 characters are text", "", 20, false, {MakeKeyWord(0, 0x82), kKeyEnter}, "\x82", false},
      {"keyboard runs dry", "", 20, false, Text("ab"), "ab", true},
  };
  for (const EditCase& c : cases) {
    MemoryConsole con;
    for (const KeyWord k : c.keys) con.PushKey(k);
    ReadStringOptions opt;
    opt.upper_case = c.upper_case;
    const ReadStringResult r = con.ReadString("> ", 5, 1, c.max_len, c.initial, opt);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.escaped, c.escaped) << c.name;
  }
}

TEST(ReadString, PasswordFieldShowsStarsAndRestoresTheCursor) {
  MemoryConsole con;
  // A cursor place and shape unlike those the editor uses, so the last three checks show that both
  // are put back.
  con.GotoXYAbs(3, 4);
  con.HiddenCursor();
  con.PushText("secret");
  con.PushKey(kKeyBackspace);
  con.PushKey(kKeyEnter);
  ReadStringOptions opt;
  opt.hidden = true;
  opt.upper_case = true;
  opt.prompt_attr = 0x1F;
  opt.field_attr = 0x1E;
  const ReadStringResult r = con.ReadString("Password : ", 13, 28, 15, "", opt);
  EXPECT_EQ(r.text, "SECRE");
  EXPECT_FALSE(r.escaped);
  EXPECT_EQ(con.RowText(13, 28, 38), "Password : ");
  // The prompt takes 11 columns, 28 to 38, so the 15-column field runs from 39 to 53: five stars
  // for "SECRE", then ten blanks that still carry the field's colour.
  EXPECT_EQ(con.RowText(13, 39, 53), "*****          ");
  EXPECT_EQ(con.CellAt(13, 28).attr, 0x1F);
  EXPECT_EQ(con.CellAt(13, 53).attr, 0x1E);
  EXPECT_EQ(con.CellAt(13, 54).ch, ' ');  // nothing past max_len
  EXPECT_EQ(con.WhereXAbs(), 3);
  EXPECT_EQ(con.WhereYAbs(), 4);
  EXPECT_TRUE(con.CursorHidden());
}

TEST(ReadString, FieldIsCutAtTheRightEdge) {
  MemoryConsole con;
  con.PushText("abcdefgh");
  con.PushKey(kKeyEnter);
  // From column 75 only six columns are left up to 80, so the limit of 20 becomes 6: g and h are
  // dropped and nothing wraps to the next row.
  const ReadStringResult r = con.ReadString("", 2, 75, 20, "");
  EXPECT_EQ(r.text, "abcdef");
  EXPECT_EQ(con.RowText(2, 75, 80), "abcdef");
  EXPECT_EQ(con.CellAt(3, 1).ch, ' ');
  // A 13-character prompt from column 75 ends beyond column 80 and leaves no column for the field.
  EXPECT_TRUE(con.ReadString("too far right", 2, 75, 5, "x").escaped);
}

TEST(ConsoleKeys, ReadKeySplitsExtendedKeysAndCheckKbdPeeks) {
  MemoryConsole con;
  con.PushKeys({KeyF(7), KeyWordForChar('a')});
  KeyWord k = 0;
  ASSERT_TRUE(con.CheckKbd(k));
  EXPECT_EQ(k, KeyF(7));
  ASSERT_TRUE(con.CheckKbd(k));  // still waiting
  // An extended key takes two reads, a 0 and then its scan code, whereas 'a' takes one. The two
  // peeks above must not have used up either half.
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_EQ(con.ReadKey(), 65);  // F7's scan code
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_FALSE(con.KeyPressed());
  // With the queue empty, a read returns kNoKey instead of blocking.
  EXPECT_EQ(con.ReadKeyWord(), kNoKey);
}

TEST(ConsoleKeys, TimedKeysArriveWithTheFakeClock) {
  FakeClock clock;
  // The console is given no clock of its own, so the fake must be the current one for the timed
  // keys to follow it.
  ScopedClock scope(clock);
  MemoryConsole con;
  const std::int64_t t0 = clock.MonotonicMs();
  con.PushKeyAt(t0 + 5000, kKeyF6);
  con.PushKeyAt(t0 + 20000, kKeyEsc);
  const WaitSource src = con.KeyWaitSource();
  EXPECT_FALSE(con.KeyPressed());
  // This wait ends at t0 + 1000, before F6 is due. The next one could run to t0 + 11000, so it
  // meets F6 at 5000 but not Esc at 20000.
  EXPECT_EQ(clock.WaitReadable(std::span(&src, 1), 1000), WaitResult::kTimeout);
  EXPECT_EQ(clock.WaitReadable(std::span(&src, 1), 10000), WaitResult::kReady);
  EXPECT_EQ(con.ReadKeyWord(), kKeyF6);
  // A blocking read lets the fake time run to the next key.
  EXPECT_EQ(con.ReadKeyWord(), kKeyEsc);
  EXPECT_GE(clock.MonotonicMs(), t0 + 20000);
}

}  // namespace
}  // namespace qv::platform
