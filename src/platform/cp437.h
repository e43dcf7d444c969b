// Code page 437, the PC character set the BBS's files, screens and callers
// use, to and from Unicode.
//
// Two views of a byte:
//   - as a screen cell (Cp437ToUnicode): the glyph a PC text screen shows, so
//     0x01 is a smiley and 0xC4 a frame line; 0x00 stays U+0000 (a PC screen
//     shows it blank);
//   - as text (Cp437ToUtf8): the same glyphs, except that the control bytes
//     0x00-0x1F and 0x7F stay control characters, so line ends, tabs and
//     escape sequences survive the conversion.
// Utf8ToCp437 takes either view back and refuses what has no CP437 form.
// Nothing here does I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The glyph of one CP437 byte on a PC text screen.
char32_t Cp437ToUnicode(unsigned char c);

// CP437 text as UTF-8; control bytes pass as themselves. Never fails.
std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 text as CP437 bytes: ASCII (controls included) as itself, and every
// other character through the glyph table (the glyphs of 0x01-0x1F and 0x7F
// included). Empty when the text is not valid UTF-8 or holds a character that
// code page 437 cannot show.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// The CP437 byte of one Unicode character, empty when there is none.
std::optional<unsigned char> UnicodeToCp437(char32_t u);

}  // namespace qv
