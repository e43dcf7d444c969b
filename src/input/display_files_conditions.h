// The conditional blocks of display files: text shown only to callers of
// one security profile, or to everyone else.
//
//   @IFSEC=NAME@     opens a block for profile NAME (the closing "@" at
//                    positions 8 to 19; the rest of the line is ignored)
//   @ELSE@           the part for every other caller
//   @ENDIF@          closes the block
//
// A directive stands at the very start of its line and is never shown; an
// @IFSEC= line without its closing "@" in place is swallowed and opens
// nothing. Blocks do not nest: inside a block, an @IFSEC= line is ordinary
// text. Names are compared exactly (stored profile names are upper case).
//
// Pure: line in, decision out; the viewer keeps the state per display.
//
// Must never: show a directive line, or show a block's text to a caller
// the block is not meant for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t MaxIfSecName = 10;

struct TIfSecBlock {
  std::uint8_t Level = 0;  // 0 outside a block, 1 inside
  bool ElseState = false;  // inside the block's else part
  std::string SecLevel;    // the block's profile name, at most 10 characters

  bool operator==(const TIfSecBlock&) const = default;
};

// Whether Line is shown to a caller of profile UserSecLevel; follows the
// directives in Block.
bool OkToDisplay(std::string_view Line, std::string_view UserSecLevel, TIfSecBlock& Block);

// The block state as a page key of at most 11 characters and back, so that
// a page shown again starts inside the block it started in. A key that is
// not one of ours reads as "outside a block".
std::string IfSecBlockKey(const TIfSecBlock& Block);
TIfSecBlock IfSecBlockFromKey(std::string_view Key);

}  // namespace qv
