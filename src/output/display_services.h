// Module qvscreen.
// Display services on top of the output path: clearing both screens,
// writing prompts and codes, sending straight to the caller, the bell, the
// local status line and the goodbye.
//
// Everything here that writes for the caller goes through the standard
// output stream (so both screens show it), except StringOut and the bell,
// which go to the caller alone.
//
// Must never: end the program; the goodbye hangs up and leaves ending to
// its caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/qvtype_basic.h"

namespace qv {

// Clears the caller's and the local screen and starts a new page (keeping
// non-stop output non-stop).
void ClearWholeScreen();
// ESC[Y;Xf: row first.
void AnsiPosition(std::uint8_t X, std::uint8_t Y);
// S with colour codes and @-variables shown as text, or with colour codes
// removed; for echoing what the caller typed.
void WriteShowAt(std::string_view S);
void WriteStripAt(std::string_view S);
// The language prompt, and the language prompt with a line end.
void WritePrompt(std::uint16_t Prompt);
void WriteLnPrompt(std::uint16_t Prompt);
// Sends S to the caller, past the screen writer, while the caller is online.
void StringOut(std::string_view S);
// The bell to the caller, and locally when the node's bell switch is on.
void Beep();
// S, cut to 52 characters and centred, on the local status line (row 17,
// column 25).
void DisplayStatus(std::string_view S);
// The goodbye: the time-left and thank-you prompts (not for a sysop's
// Alt-minus or an @LOGOFF@), then the output drained and the line dropped.
// LogOff holds the reason afterwards.
void SayBye(TLogOff LfMethod);

inline constexpr std::size_t MaxStatusSize = 52;

}  // namespace qv
