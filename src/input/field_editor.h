// Module qvedit.
// The field editor: the one line editor behind every prompt of the door. It
// shows a prompt and then a field described by a picture, and lets the
// caller (or the sysop at the local keyboard) type into it.
//
// Picture characters 9, E, R, X and Y mark editable positions (digits,
// nothing, ReadCharSet, anything, the language's yes and no characters);
// every other picture character is a literal that is shown and kept. With
// ANSI the editor moves the cursor freely and redraws only what changed;
// without ANSI it can only append and backspace, so it never sends a cursor
// sequence there. Neither can cross a row of the screen, so the field is
// drawn on one row: behind the prompt when the rest of the row holds it and
// the cursor after it, otherwise at the start of the next line.
//
// The caller's editing keys arrive as terminal escape sequences, the sysop's
// as extended keys; both are looked up in the tables of field_keys.h. A
// sequence is always read whole, so an unknown one is dropped, never typed.
//
// Invariants, for one call: the working text is exactly as long as the
// picture; once the field has an editable position, StBgn <= CurPos and
// CurPos lies at most one past the picture's end; StLen is the last editable
// position holding a non-blank, or 0. Every position is range-checked, so a
// picture without editable positions (or an empty one) is safe.
//
// Must never: time out on its own (the key reader's limits end the visit),
// interpret what the caller typed (echoes pass colour codes through as
// text), return more than the caller's string can hold, or start a field
// where it would run over the end of the row (unless it is wider than one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pstring.h"
#include "platform/strings.h"

namespace qv {

// Option bits.
inline constexpr std::uint16_t efSecurity = 1;            // non-blanks shown as "*"
inline constexpr std::uint16_t efHotKey = 2;              // the first accepted non-blank ends the input
inline constexpr std::uint16_t efForceUpper = 4;          // the result upper-cased
inline constexpr std::uint16_t efWriteLn = 8;             // a line end after the input
inline constexpr std::uint16_t efClearFirstChar = 16;     // the first accepted character clears the field
inline constexpr std::uint16_t efCursorEndField = 32;     // with ANSI the cursor starts after the text
inline constexpr std::uint16_t efDisplayLimits = 64;      // the field between two markers
inline constexpr std::uint16_t efAutoColor = 128;         // the default prompt colours
inline constexpr std::uint16_t efTrimBlanks = 256;        // leading and trailing blanks removed
inline constexpr std::uint16_t efStackCommands = 1024;    // anything accepted, upper-cased as typed
inline constexpr std::uint16_t efAllowBadChars = 2048;    // prompted reads: any first character answers
inline constexpr std::uint16_t efNoStackCommands = 4096;  // prompted reads: a one-key field, no line

// The combinations callers use.
inline constexpr std::uint16_t DefEdit =
    efTrimBlanks | efAutoColor | efDisplayLimits | efCursorEndField | efWriteLn;
inline constexpr std::uint16_t DefEditClear =
    efTrimBlanks | efAutoColor | efDisplayLimits | efClearFirstChar | efWriteLn;
inline constexpr std::uint16_t DefEditNoCr = DefEdit & ~efWriteLn;
inline constexpr std::uint16_t DefEditUpCase = DefEdit | efForceUpper;
inline constexpr std::uint16_t DefEditSecurity = DefEditUpCase | efSecurity;
inline constexpr std::uint16_t DefEditNoLimit = DefEdit & ~efDisplayLimits;
inline constexpr std::uint16_t DefEditNoLimitUpper = DefEditNoLimit | efForceUpper;
static_assert(DefEdit == 488 && DefEditClear == 472 && DefEditNoCr == 480 && DefEditUpCase == 492);
static_assert(DefEditSecurity == 493 && DefEditNoLimit == 424 && DefEditNoLimitUpper == 428);

// The picture characters of editable positions.
inline constexpr std::string_view PictureChars = "9ERXY";

// The longest string a caller's variable can be.
inline constexpr std::size_t MaxStringLen = 255;

// Edits S (its contents are the initial value) under Picture (at most 255
// characters are used). The result is stored back into S, cut to SMax
// characters. Ends on Enter, on a hot key, or when the caller is gone; S
// then holds the field as typed so far, trimmed and upper-cased as the
// options say.
void EditStringPrim(std::string_view Prompt, std::string_view Picture, std::uint16_t Options,
                    const platform::CharSet& ReadCharSet, std::string& S, std::size_t SMax = MaxStringLen);

template <std::size_t N>
void EditStringPrim(std::string_view Prompt, std::string_view Picture, std::uint16_t Options,
                    const platform::CharSet& ReadCharSet, PString<N>& S) {
  std::string s = S.str();
  EditStringPrim(Prompt, Picture, Options, ReadCharSet, s, N);
  S = s;
}

// Cursor moves for ANSI callers, to both screens: nothing for 0, ESC[D or
// ESC[C for 1, ESC[nD or ESC[nC otherwise.
void MoveCursorLeft(std::uint8_t Spaces);
void MoveCursorRight(std::uint8_t Spaces);

}  // namespace qv
