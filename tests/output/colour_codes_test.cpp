// Colour codes as SGR sequences, and the @-variable name tables.
#include "output/colour_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Checks the conversion of attribute bytes to SGR sequences, the parsing of colour codes, and the
// lookup of variable names. FullAnsiColor states a colour from nothing, while AnsiColor sends just
// the difference from a current attribute, which it also updates.
#define ESC "\x1b"

TEST(FullAnsiColor, AlwaysResetsAndStatesBothColours) {
  // The low three bits give the foreground, 0x08 bright, 0x70 the background and 0x80 blink.
  // Attribute colours and SGR number red and blue the other way round: 0x41 has background 4 and
  // foreground 1, which become 41 and 34.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {0x07, ESC "[0;40;37m"},     {0x0E, ESC "[0;1;40;33m"}, {0x1E, ESC "[0;1;44;33m"},
      {0x8F, ESC "[0;1;5;40;37m"}, {0x00, ESC "[0;40;30m"},   {0xFF, ESC "[0;1;5;47;37m"},
      {0x41, ESC "[0;41;34m"},
  };
  for (const auto& [attr, want] : cases) {
    EXPECT_EQ(FullAnsiColor(attr), want) << int{attr};
    EXPECT_LE(want.size(), kMaxSgrLength);
  }
}

TEST(AnsiColor, DifferentialSequences) {
  struct Case {
    std::uint8_t from, to;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0xFF, 0x0E, ESC "[0;1;40;33m"},  // nothing sent yet: reset
      {0x0E, 0x0E, ""},
      {0x0E, 0x0F, ESC "[37m"},
      {0x0F, 0x07, ESC "[0;40;37m"},  // leaving bright needs a reset
      {0x1E, 0x9E, ESC "[5m"},
      {0x9E, 0x1E, ESC "[0;1;44;33m"},  // leaving blink too
      {0x07, 0x47, ESC "[41m"},
      {0x07, 0x0F, ESC "[1m"},
      {0x01, 0x72, ESC "[47;32m"},
  };
  for (const Case& c : cases) {
    // A copy, since AnsiColor writes the new attribute back through it.
    std::uint8_t current = c.from;
    EXPECT_EQ(AnsiColor(current, c.to), c.want) << int{c.from} << "->" << int{c.to};
    EXPECT_EQ(current, c.to);
  }
}

TEST(LiveColorCode, OnlyUpperCaseHexBetweenAts) {
  const auto code = [](std::string s) {
    // The length is passed separately, so a code cut short is recognised without reading past the
    // text.
    return LiveColorCode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_EQ(code("@0E@"), 0x0E);
  EXPECT_EQ(code("@8F@x"), 0x8F);
  EXPECT_EQ(code("@0e@"), std::nullopt);
  EXPECT_EQ(code("@G0@"), std::nullopt);
  EXPECT_EQ(code("@0E"), std::nullopt);
  EXPECT_EQ(code("@0EE"), std::nullopt);
}

TEST(AtVarNames, TablesInOrder) {
  // Expansion goes by these positions, so a name inserted in the middle would shift the meaning of
  // those after it.
  EXPECT_EQ(AtVars[0], "ACCBAL");
  EXPECT_EQ(AtVars[39], "NODE");
  EXPECT_EQ(AtVars[59], "USER");
  EXPECT_EQ(AtVars[62], "SUB1");
  EXPECT_EQ(AtVars[71], "SUB10");
  EXPECT_EQ(AtVars[81], "NOCODE");
  EXPECT_EQ(AtVars[85], "CALLID");
  EXPECT_EQ(FindAtVar("YNDEF"), -1);  // only the screen writer knows it
  EXPECT_EQ(FindAtVar("YNDEF", NumScreenAtVars), 86);
  EXPECT_EQ(FindAtVar("FAX", NumScreenAtVars), 87);
  EXPECT_EQ(FindAtVar("user"), -1);
  EXPECT_EQ(FindAtVar(""), -1);
  for (int i = 0; i < NumScreenAtVars; ++i) {
    EXPECT_EQ(FindAtVar(ScreenAtVars[i], NumScreenAtVars), i) << ScreenAtVars[i];  // no duplicates
    EXPECT_LE(ScreenAtVars[i].size(), kMaxAtNameLength);
  }
}

}  // namespace
}  // namespace qv
