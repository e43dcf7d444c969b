// Module convert.
// Colour codes and their ANSI forms.
//
// A colour code is "@", two hexadecimal digits, "@": the first digit is the
// high half of a PC text attribute (background, blink), the second the low
// half (foreground, bright). This module turns attributes into SGR sequences,
// the full one every caller gets on the live path and the differential one
// of the whole-string translator, and holds the @-variable name tables.
//
// Must never: touch the output path, the caller or any file; it is pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// PC colour number (blue 1, green 2, red 4) to ANSI colour number (red 1,
// green 2, blue 4), and back (the table is its own inverse).
inline constexpr std::array<std::uint8_t, 8> ColorTable = {0, 4, 2, 6, 1, 5, 3, 7};

// ColorChars: the digits of a colour code on the live path, 0-9 and A-F
// (upper case only).
constexpr bool IsColorChar(unsigned char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }
constexpr std::uint8_t ColorCharValue(unsigned char ch) {
  return static_cast<std::uint8_t>(ch <= '9' ? ch - '0' : ch - 'A' + 10);
}
// ColorCharValue of every byte, 0xFF for the bytes not in ColorChars.
inline constexpr std::array<std::uint8_t, 256> kColorCharValues = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = IsColorChar(c) ? ColorCharValue(c) : 0xFF;
  return t;
}();

// Whether colour codes are honoured, removed or left as text.
enum TAtColorAction : std::uint8_t { acDisplay = 0, acStrip = 1, acPassThru = 2 };

// The attribute of a live-path colour code at p[0..3] ("@XY@" with X and Y
// in ColorChars), or -1 when the four bytes are not one. Inline and without
// an optional: the screen writer asks at every "@" of every prompt.
inline int LiveColorAttr(const unsigned char* p, std::size_t avail) {
  if (avail < 4 || p[0] != '@' || p[3] != '@') return -1;
  const unsigned hi = kColorCharValues[p[1]], lo = kColorCharValues[p[2]];
  return (hi | lo) > 0x0F ? -1 : static_cast<int>(hi << 4 | lo);
}
// The same attribute, empty when the four bytes are no colour code.
inline std::optional<std::uint8_t> LiveColorCode(const unsigned char* p, std::size_t avail) {
  const int attr = LiveColorAttr(p, avail);
  if (attr < 0) return std::nullopt;
  return static_cast<std::uint8_t>(attr);
}

// Longest SGR sequence either builder produces: ESC[0;1;5;40;37m.
inline constexpr std::size_t kMaxSgrLength = 15;

// The full SGR sequence for attribute A: it resets first and always states
// background and foreground (7 gives ESC[0;40;37m). Writes it to `out`
// (room for kMaxSgrLength bytes) and returns its length.
constexpr std::size_t FullAnsiColor(std::uint8_t A, char* out) {
  char* p = out;
  *p++ = 27;
  *p++ = '[';
  *p++ = '0';
  *p++ = ';';
  if (A & 0x08) {
    *p++ = '1';
    *p++ = ';';
  }
  if (A & 0x80) {
    *p++ = '5';
    *p++ = ';';
  }
  *p++ = '4';
  *p++ = static_cast<char>('0' + ColorTable[(A >> 4) & 7]);
  *p++ = ';';
  *p++ = '3';
  *p++ = static_cast<char>('0' + ColorTable[A & 7]);
  *p++ = 'm';
  return static_cast<std::size_t>(p - out);
}
std::string FullAnsiColor(std::uint8_t A);

// The differential SGR sequence from attribute `Current` (0xFF: nothing sent
// yet, which forces a reset) to `NewAttr`; empty when nothing changes.
// `Current` becomes `NewAttr`.
std::string AnsiColor(std::uint8_t& Current, std::uint8_t NewAttr);

// The @-variable names, numbers 0 to 85, in table order.
inline constexpr int NumAtVars = 86;
extern const std::array<std::string_view, NumAtVars> AtVars;
// The screen writer's table: AtVars followed by YNDEF (86) and FAX (87).
inline constexpr int NumScreenAtVars = 88;
extern const std::array<std::string_view, NumScreenAtVars> ScreenAtVars;
// The variable number that stands for @NODEn@ (n kept in AtNodeAtNumber).
inline constexpr std::uint16_t AtNodeVarNumber = 0xFFFF;
inline constexpr std::string_view AtNode = "@NODE";
inline constexpr std::size_t kMaxAtNameLength = 8;

// Number of `name` in the first `count` entries of ScreenAtVars (exact,
// case-sensitive), or -1.
int FindAtVar(std::string_view name, int count = NumAtVars);

}  // namespace qv
