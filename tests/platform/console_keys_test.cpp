// Golden table for the terminal key decoder: byte chunks (as separate reads,
// with a timeout between some) -> PC key words.
#include "platform/console_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: terminfo's header defines many short macros.
#include <curses.h>
#include <term.h>

namespace qv::platform {
namespace {

// A chunk equal to kTimeout stands for "the escape delay passed".
const std::string kTimeout = "<timeout>";

struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<KeyWord> keys;
};

std::vector<KeyWord> Decode(const std::vector<std::string>& chunks) {
  KeyDecoder d;
  std::vector<KeyWord> out;
  for (const std::string& c : chunks) {
    if (c == kTimeout) {
      d.Flush(out);
    } else {
      d.Feed(std::span(reinterpret_cast<const unsigned char*>(c.data()), c.size()), out);
    }
  }
  return out;
}

const std::vector<Case> kCases = {
    // Function keys in the forms terminals send them.
    {"F1-F4 SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"F1-F4 CSI", {"\x1b[P\x1b[11~\x1b[13~\x1b[14~"}, {0x3B00, 0x3B00, 0x3D00, 0x3E00}},
    {"F5-F10 tilde",
     {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"F11 F12", {"\x1b[23~\x1b[24~"}, {0x8500, 0x8600}},
    {"Linux console F1 F5", {"\x1b[[A\x1b[[E"}, {0x3B00, 0x3F00}},
    {"Shift-F1 Shift-F10", {"\x1b[1;2P\x1b[21;2~"}, {0x5400, 0x5D00}},
    {"Ctrl-F5", {"\x1b[15;5~"}, {0x6200}},
    {"Alt-F1 by modifier", {"\x1b[1;3P"}, {0x6800}},
    {"Alt-F6 by modifier", {"\x1b[17;3~"}, {0x6D00}},
    {"Alt-F6 ESC-prefixed", {"\x1b\x1b[17~"}, {0x6D00}},
    {"Shift-F3 as F13 (VT220)", {"\x1b[25~"}, {0x5600}},
    // Cursor block.
    {"arrows CSI", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"arrows SS3", {"\x1bOA\x1bOD"}, {0x4800, 0x4B00}},
    {"Home End forms",
     {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF"},
     {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
    {"Ins Del PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {0x5200, 0x5300, 0x4900, 0x5100}},
    {"Ctrl-arrows xterm", {"\x1b[1;5D\x1b[1;5C\x1b[1;5A"}, {0x7300, 0x7400, 0x8D00}},
    {"Ctrl-arrows rxvt", {"\x1bOd\x1bOc"}, {0x7300, 0x7400}},
    {"Ctrl-PgUp Ctrl-Home", {"\x1b[5;5~\x1b[1;5H"}, {0x8400, 0x7700}},
    {"Alt-Up Alt-Del", {"\x1b[1;3A\x1b[3;3~"}, {0x9800, 0xA300}},
    {"Shift-arrow is the arrow", {"\x1b[1;2B"}, {0x5000}},
    {"Shift-Tab", {"\x1b[Z"}, {0x0F00}},
    {"keypad Enter", {"\x1bOM"}, {0x1C0D}},
    // Alt with character keys, ESC-prefixed.
    {"Alt-letters",
     {"\x1bs\x1bx\x1bX\x1bl\x1b"
      "d"},
     {0x1F00, 0x2D00, 0x2D00, 0x2600, 0x2000}},
    {"Alt-digits and minus",
     {"\x1b"
      "1\x1b"
      "9\x1b"
      "0\x1b-"},
     {0x7800, 0x8000, 0x8100, 0x8200}},
    {"ESC space is Esc then space", {"\x1b "}, {0x011B, 0x3920}},
    // Plain bytes.
    {"letters digits space", {"aA1 "}, {0x1E61, 0x1E41, 0x0231, 0x3920}},
    {"Enter Tab Backspace forms", {"\r\t\x7f\x08"}, {0x1C0D, 0x0F09, 0x0E08, 0x0E08}},
    {"Ctrl-letters", {"\x01\x03\x1a"}, {0x1E01, 0x2E03, 0x2C1A}},
    {"punctuation", {"-=[;,./"}, {0x0C2D, 0x0D3D, 0x1A5B, 0x273B, 0x332C, 0x342E, 0x352F}},
    // UTF-8 text becomes code page 437 bytes.
    {"UTF-8 letter", {"\xc3\xa9"}, {0x0082}},
    {"UTF-8 frame char", {"\xe2\x95\x90"}, {0x00CD}},
    {"UTF-8 without CP437 form is dropped",
     {"\xe2\x82\xac"
      "a"},
     {0x1E61}},
    {"malformed UTF-8 dropped",
     {"\xc3"
      "a\xff"
      "b"},
     {0x1E61, 0x3062}},
    // Sequences split across reads.
    {"split inside CSI params", {"\x1b[1", "7~"}, {0x4000}},
    {"split after ESC", {"\x1b", "[A"}, {0x4800}},
    {"split after ESC [", {"\x1b[", "B"}, {0x5000}},
    {"split modifier", {"\x1b[1;", "5C"}, {0x7400}},
    {"split Alt-letter", {"\x1b", "s"}, {0x1F00}},
    {"split UTF-8", {"\xc3", "\xa9"}, {0x0082}},
    {"split ESC ESC prefix", {"\x1b\x1b", "[17;", "~"}, {0x6D00}},
    // Timeouts.
    {"lone ESC after timeout", {"\x1b", kTimeout}, {0x011B}},
    {"ESC timeout then letter", {"\x1b", kTimeout, "x"}, {0x011B, 0x2D78}},
    {"two ESC after timeout", {"\x1b\x1b", kTimeout}, {0x011B, 0x011B}},
    {"ESC [ alone is Alt-[", {"\x1b[", kTimeout}, {0x1A00}},
    {"partial sequence at timeout dropped", {"\x1b[1;", kTimeout, "a"}, {0x1E61}},
    {"timeout with nothing held", {kTimeout}, {}},
    {"ESC ESC then letter", {"\x1b\x1bx"}, {0x011B, 0x2D00}},
    // Garbage never leaks as keys.
    {"device reply dropped",
     {"\x1b[?1;2c"
      "a"},
     {0x1E61}},
    {"mouse report dropped",
     {"\x1b[<0;10;5M"
      "a"},
     {0x1E61}},
    {"unknown tilde code dropped",
     {"\x1b[200~"
      "a"},
     {0x1E61}},
    {"overlong sequence skipped", {"\x1b[" + std::string(40, '1') + "~b"}, {0x3062}},
    {"control byte breaks a sequence", {"\x1b[1\r"}, {0x1C0D}},
};

TEST(KeyDecoder, GoldenTable) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.chunks), c.keys) << c.name;
  }
}

// The sysop's keys as the four terminals the sysop console supports send
// them: F1-F10 and Alt-F6 as their terminfo entries name them, and Alt with
// a key (or Esc pressed before it, the Linux console's way to Alt-F6, whose
// own Alt-F-keys switch consoles) as an ESC prefix.
TEST(KeyDecoder, SysopKeysOnEveryTerminal) {
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  int checked = 0;
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux"}) {
    SCOPED_TRACE(term);
    int err = 0;
    if (setupterm(term, null_fd, &err) != OK) {
      ADD_FAILURE() << "no terminfo entry (install ncurses-term)";
      continue;
    }
    const auto cap = [](const char* name) -> std::string {
      const char* s = tigetstr(name);
      return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string() : std::string(s);
    };
    for (int n = 1; n <= 10; ++n) {
      const std::string seq = cap(("kf" + std::to_string(n)).c_str());
      ASSERT_FALSE(seq.empty()) << "kf" << n;
      EXPECT_EQ(Decode({seq}), std::vector<KeyWord>{KeyF(n)}) << "F" << n;
      EXPECT_EQ(Decode({"\x1b" + seq}), std::vector<KeyWord>{KeyAltF(n)}) << "Esc F" << n;
    }
    // Alt-F6 is kf54 where the entry has the modified keys (xterm, tmux).
    if (const std::string alt_f6 = cap("kf54"); !alt_f6.empty()) {
      EXPECT_EQ(Decode({alt_f6}), std::vector<KeyWord>{kKeyAltF6});
    }
    del_curterm(cur_term);
    ++checked;
  }
  close(null_fd);
  EXPECT_EQ(checked, 4);
  // Alt with a character key, the same on all four.
  struct AltCase {
    const char* keys;
    KeyWord key;
  };
  const AltCase alt[] = {{"\x1b" "c", 0x2E00}, {"\x1b" "d", 0x2000}, {"\x1b" "u", 0x1600}, {"\x1b" "v", 0x2F00},
                         {"\x1b" "w", 0x1100}, {"\x1b" "S", 0x1F00}, {"\x1b" "5", 0x7C00}, {"\x1b" "0", 0x8100},
                         {"\x1b-", 0x8200}};
  for (const AltCase& a : alt) EXPECT_EQ(Decode({a.keys}), std::vector<KeyWord>{a.key}) << a.keys;
}

// A terminal whose Alt sets bit 7 (the Linux console in its meta-bit mode).
TEST(KeyDecoder, MetaBitIsAlt) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<KeyWord> keys;
  };
  const std::vector<Case> cases = {
      {"Alt-S Alt-X Alt-U", {"\xf3\xf8\xf5"}, {0x1F00, 0x2D00, 0x1600}},
      {"Alt-1 Alt-0 Alt-minus", {"\xb1\xb0\xad"}, {0x7800, 0x8100, 0x8200}},
      {"Alt-C alone: a UTF-8 lead nothing follows", {"\xe3", kTimeout}, {0x2E00}},
      {"Alt-D then a letter", {"\xe4" "a"}, {0x2000, 0x1E61}},
      {"UTF-8 text stays text", {"\xc3\xa9"}, {0x0082}},
      {"Alt-C Alt-D", {"\xe3\xe4", kTimeout}, {0x2E00, 0x2000}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.SetMetaBit(true);
    std::vector<KeyWord> out;
    for (const std::string& chunk : c.chunks) {
      if (chunk == kTimeout) {
        d.Flush(out);
      } else {
        d.Feed(std::span(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()), out);
      }
    }
    EXPECT_EQ(out, c.keys) << c.name;
  }
}

TEST(KeyDecoder, PendingUntilSequenceEnds) {
  KeyDecoder d;
  std::vector<KeyWord> out;
  const unsigned char esc_bracket[] = {0x1B, '[', '1'};
  d.Feed(esc_bracket, out);
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(out.empty());
  const unsigned char rest[] = {'5', '~'};
  d.Feed(rest, out);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(out, std::vector<KeyWord>{0x3F00});
}

// The decoder's transitions, state by state: the bytes that lead to a state,
// one more byte, the keys that byte completes and whether bytes are still
// held afterwards.
TEST(KeyDecoder, TransitionMatrix) {
  struct Row {
    std::string before;
    unsigned char byte;
    std::vector<KeyWord> keys;
    bool pending;
  };
  const std::string overlong = "\x1b[" + std::string(KeyDecoder::kMaxSequenceBytes, '1');
  const std::vector<Row> rows = {
      // Ground.
      {"", 'a', {0x1E61}, false},
      {"", 0x1B, {}, true},
      {"", 0xC3, {}, true},
      {"", 0x80, {}, false},
      {"", 0xC0, {}, false},
      // ESC and ESC ESC.
      {"\x1b", 'x', {0x2D00}, false},
      {"\x1b", ' ', {0x011B, 0x3920}, false},
      {"\x1b", 0xC3, {0x011B}, true},
      {"\x1b", 0x1B, {}, true},
      {"\x1b\x1b", 'x', {0x011B, 0x2D00}, false},
      {"\x1b\x1b", '[', {}, true},
      // ESC [ ...
      {"\x1b[", '1', {}, true},
      {"\x1b[", ';', {}, true},
      {"\x1b[", '?', {}, true},
      {"\x1b[", ' ', {}, true},
      {"\x1b[", '[', {}, true},
      {"\x1b[1", '[', {}, false},
      {"\x1b[", 'A', {0x4800}, false},
      {"\x1b[2", '$', {0x5200}, false},
      {"\x1b[?1", 'c', {}, false},
      {"\x1b[", '\r', {0x1C0D}, false},
      {"\x1b[", 0x7F, {0x0E08}, false},
      {"\x1b[", 0x1B, {}, true},
      {"\x1b[", 0xC3, {}, true},
      {overlong, '1', {}, true},
      // A sequence too long, skipped to its final byte.
      {overlong + "1", ';', {}, true},
      {overlong + "1", '~', {}, false},
      {overlong + "1", '\r', {0x1C0D}, false},
      // ESC O ...
      {"\x1bO", '5', {}, true},
      {"\x1bO5", 'P', {0x5E00}, false},
      {"\x1bO", '0', {}, false},
      {"\x1bO", 'M', {0x1C0D}, false},
      {"\x1bO", '\r', {0x1C0D}, false},
      // ESC [ [ ...
      {"\x1b[[", 'A', {0x3B00}, false},
      {"\x1b[[", 'x', {}, false},
      {"\x1b[[", '\r', {0x1C0D}, false},
      {"\x1b[[", 0x7F, {}, false},
      // UTF-8.
      {"\xe2", 0x95, {}, true},
      {"\xe2\x95", 0x90, {0x00CD}, false},
      {"\xe2", 'a', {0x1E61}, false},
  };
  for (const Row& r : rows) {
    KeyDecoder d;
    std::vector<KeyWord> before;
    d.Feed(std::span(reinterpret_cast<const unsigned char*>(r.before.data()), r.before.size()), before);
    EXPECT_TRUE(before.empty()) << "after " << ::testing::PrintToString(r.before);
    std::vector<KeyWord> keys;
    d.Feed(std::span(&r.byte, 1), keys);
    EXPECT_EQ(keys, r.keys) << ::testing::PrintToString(r.before) << " + " << int{r.byte};
    EXPECT_EQ(d.Pending(), r.pending) << ::testing::PrintToString(r.before) << " + " << int{r.byte};
  }
}

TEST(KeyWords, AltCharTable) {
  EXPECT_EQ(AltKeyWordForChar('s'), 0x1F00);  // the sysop's Alt-S
  EXPECT_EQ(AltKeyWordForChar('='), 0x8300);
  EXPECT_EQ(AltKeyWordForChar('!'), 0x7800);  // Shift-1's key
  EXPECT_EQ(AltKeyWordForChar(' '), kNoKey);
  EXPECT_EQ(AltKeyWordForChar(0x01), kNoKey);
}

}  // namespace
}  // namespace qv::platform
