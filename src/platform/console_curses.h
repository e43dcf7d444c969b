// The real terminal console: the cell model drawn with curses on the
// controlling terminal (/dev/tty, never standard input or output, which may
// belong to the caller), code page 437 shown as Unicode, PC attributes as
// terminal colours, and the terminal's key sequences decoded into PC key
// words.
//
// The keyboard is in raw mode: Ctrl-C and Ctrl-Z arrive as keys (2E03h,
// 2C1Ah), as on the PC, and do not stop the program.
#pragma once

#include <memory>

#include "platform/console.h"

namespace qv::platform {

// The console on the controlling terminal; nullptr when there is none (no
// /dev/tty, or a terminal type curses does not know).
std::unique_ptr<Console> OpenTerminalConsole();

}  // namespace qv::platform
