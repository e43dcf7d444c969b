// The mirror against a real terminal emulator: the bytes the caller receives,
// rendered by libvterm on an 80x50 screen, must show what the virtual screen
// shows, cell for cell (characters, colours, blink) and cursor.
//
// A few inputs render differently by the mirror's own definition (DOS ANSI
// rules where a VT100 differs); those cases assert the difference, so that a
// change to either side is noticed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output_fixture.h"
#include "output/rip_filter.h"
#include "testsupport/vterm_terminal.h"

namespace qv {
namespace {

#define ESC "\x1b"

struct Case {
  const char* name;
  std::vector<std::string> chunks;  // write statements of the door
  TAtColorAction action = acDisplay;
  bool same = true;  // false: the mirror is defined to differ here
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"colour codes shown", {"@0E@Yellow @1F@on blue @8C@blink@07@ plain\r\n", "@4A@x@70@y"}},
      {"colour codes stripped", {"@0E@Yellow @1F@on blue\r\n"}, acStrip},
      {"colour codes passed through", {"@0E@Yellow @1F@on blue\r\n"}, acPassThru},
      {"SGR sequences", {ESC "[1;33;44mA" ESC "[0mB" ESC "[31m" ESC "[42mC" ESC "[5mD" ESC "[0;7mE"}},
      {"cursor moves",
       {"start" ESC "[5;10Hat 5,10" ESC "[2Aup" ESC "[3Cright" ESC "[12Dleft" ESC "[Bdown" ESC "[fhome"}},
      {"moves clamp at the edges",
       {ESC "[30;70H" ESC "[40C" ESC "[Dr" ESC "[99B" ESC "[3Db" ESC "[99A" ESC "[99Dd"}},
      {"clears",
       {"line one\r\nline two\r\nline three", ESC "[2;5H" ESC "[K" ESC "[1;3H" ESC "[J", "\r\n@1F@blue",
        ESC "[H" ESC "[2Jnew screen"}},
      {"erase with colour",
       {"@1F@" ESC "[H" ESC "[2J"
        "x" ESC "[K\r\n" ESC "[J"}},
      {"wrapping at column 80", {std::string(85, 'w') + "|", std::string(79, 'v') + "\r\nnext"}},
      {"scrolling past row 50",
       {[] {
          std::string s;
          for (int i = 0; i < 60; ++i)
            s += "@0" + std::string(1, "123456789ABCDEF"[i % 15]) + "@row " + std::to_string(i) + "\r\n";
          return s.substr(0, 1000);
        }(),
        "tail"}},
      {"backspaces", {"abcdef\b\bX\r\b\bY", "\r\n" ESC "[5C\b\b\bZ"}},
      {"hidden RIP text",
       {"Menu: \x12"
        "1QQuit\x12 \x13"
        "3ABCAbout\x13 \x14"
        "0Go\x14\r\n",
        "\x12"
        "2X",
        "YNext\x12."}},
      {"escape sequence split over writes", {"ab" ESC "[", "3;", "7H*" ESC, "[1;31mred"}},
      {"bell and carriage return", {"one\atwo\rTWO"}},
      // The mirror's own rules:
      {"form feed clears the mirror",
       {"text\r\n\fafter"},
       acDisplay,
       false},  // a VT100 takes it as a line feed
      {"80 characters then CR LF",
       {std::string(80, 'x') + "\r\nnext"},
       acDisplay,
       false},  // DOS wraps at once
      {"column 80 then a cursor move", {ESC "[1;80Hx" ESC "[Ay"}, acDisplay, false},
      {"private sequence shows its tail", {ESC "[?25hvisible"}, acDisplay, false},
      {"zero or off-screen position ignored", {"ab" ESC "[0;0Hc" ESC "[5;90Hd"}, acDisplay, false},
      {"empty SGR keeps the colour", {ESC "[31mred" ESC "[mstill"}, acDisplay, false},
      {"clear screen homes the cursor", {"abc" ESC "[2Jx"}, acDisplay, false},
      {"erase line ignores its parameter", {"abcdef" ESC "[1;4H" ESC "[1K"}, acDisplay, false},
      {"tab is a character", {"a\tb"}, acDisplay, false},
  };
  return cases;
}

class VtermMirrorTest : public test::OutputFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(VtermMirrorTest, TerminalShowsWhatTheMirrorShows) {
  const Case& c = GetParam();
  Out().Stream.AtColorAction = c.action;
  Feed(c.chunks);
  test::Terminal term;
  term.Feed(caller);
  const std::vector<std::string> diffs = test::MirrorDifferences(term);
  if (c.same) {
    EXPECT_TRUE(diffs.empty()) << ::testing::PrintToString(diffs);
  } else {
    EXPECT_FALSE(diffs.empty()) << "expected the mirror's own rule to show";
    for (std::size_t i = 0; i < diffs.size() && i < 3; ++i)
      std::cout << "  [" << c.name << "] " << diffs[i] << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Mirror, VtermMirrorTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string n;
  for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

}  // namespace
}  // namespace qv
