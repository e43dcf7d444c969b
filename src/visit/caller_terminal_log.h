// What the activity log tells of a remote caller's terminal: at the start
// of the visit the character set it is spoken to in (when it is not plain
// code page 437 by default), at its end the terminal type and window size
// its telnet client reported during the visit (those answers come in while
// the visit runs, often after the line has opened).
//
// Must never: log for a local visit, or log a line with nothing to tell.
#pragma once

#include <string>

#include "platform/caller_device.h"

namespace qv {

// "Caller's charset: UTF-8" and how it was chosen; empty when the line is
// code page 437 and no probe chose it.
std::string CallerCharsetLogText(const platform::CallerTerminal& t);
// "Caller's terminal: <type>, <columns>x<rows>" with what was reported;
// empty when nothing was.
std::string CallerTerminalLogText(const platform::CallerTerminal& t);

// The lines above in the activity log, for the caller on the open line.
void LogCallerCharset();
void LogCallerTerminal();

}  // namespace qv
