// Setting up the display and taking it apart: the history, the local
// screen, the standard output stream bound to the output device with its
// hooks; and binding that stream to the local console alone (while a DOS
// shell runs, at shutdown, on fatal errors) and back.
//
// Must never: lose the capture file while the stream is rebound; capture
// goes on after ReInitDisplay.
#pragma once

#include <string_view>

namespace qv {

// Once, at door start-up; the caller's screen and the mirror start cleared
// with the cursor at the top left. A history that cannot be created is fatal
// ("initializing scrollback", code 8).
void InitDisplayScreen();
// Standard output to the local console only; ReInitDisplay back to the
// output device with its 1025-byte buffer.
void UnHookDisplay();
void ReInitDisplay();
// One line of the program's standard output through the output stream:
// false, and nothing written, while the stream is not open for output (the
// support layer's WriteLnStdOut then writes to the console).
bool WriteLnThroughOutput(std::string_view line);
// Stop and resume sending to the caller (the screens keep going).
void UnHookSerialPort();
void ReInitSerialPort();

// The scrollback history is never made smaller than this (kilobytes).
inline constexpr unsigned kMinScrollBackKB = 3;
inline constexpr int kNotEnoughMemory = 8;

}  // namespace qv
