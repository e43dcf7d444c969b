// Paging and the stop key: after every line feed the page counter counts
// down and shows the more prompt when the caller's screen is full, and a
// stop key typed while output scrolls stops it. A stopped display discards
// all output until the next page starts.
//
// Must never: read a key it does not act on (other keys stay waiting for
// the key reader), or stop the output on a local key while the node's
// keyboard switch is off.
#pragma once

namespace qv {

// Starts a new page: non-stop and stopped end, and the lines left before
// the next more prompt come from the caller's screen (the local screen
// less the sysop window for a local visit, the RIP text window, or the
// caller's lines per page, which QVPAGELENGTH=terminal takes from the window
// height the caller's telnet client reported; -1 never pauses).
void ResetPage();
// After a line feed: counts the line, shows the more prompt when the page
// is full, looks for a stop key. False when the output has been stopped.
bool ProcessLF();
// ProcessLF as the output path's line-feed hook.
void ProcessLFHook();
// Looks for a stop key, local keyboard first, then the caller.
void CheckForStop();
// Shows the more prompt now; restores the output colour it changed.
void DisplayMorePrompt();

}  // namespace qv
