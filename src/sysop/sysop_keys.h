// Module syswin: the sysop's function keys.
// While the door waits for the caller, the key reader hands every extended
// key of the node's own keyboard to IsSysopFunc: F1-F10 and the Alt keys
// change the caller's time, chat, hang up, lock the caller out, send a
// prepared screen, open a DOS shell and switch the node's flags (keyboard,
// printer, paging, bell, local screen, capture, what happens after the
// call). Remote callers never reach these functions.
//
// Invariants:
//   1. Every change of the node record is a locked read-modify-write
//      (UpdateNInfo): a flag another program changed since the last refresh
//      is never lost.
//   2. At most one sysop function runs at a time (ProcessSysop); a sysop key
//      pressed meanwhile is an ordinary key.
//   3. gfCaptureActive is set exactly while the capture file CAPTURE.<node>
//      is open as the output's echo file.
//
// Must never: act on a key the console password refused, or write the user
// record (Alt-0's lock-out goes back with the hand-off files).
#pragma once

#include <cstdint>
#include <string_view>

#include "input/input_hooks.h"

namespace qv {

// The title of the password window; chat's asks in capitals.
inline constexpr std::string_view kSecurityCheckTitle = " Security Check ";
inline constexpr std::string_view kChatSecurityCheckTitle = " SECURITY CHECK ";

// NotSysopKey unless Ch is a key of the table, no sysop function runs and
// the console allows it; otherwise HandleSysopFunc's result.
SysopFuncType IsSysopFunc(std::uint8_t Ch);
// Runs the key's function: SysopKey, or SysopKeyReDraw when the screen
// changed under the prompt.
SysopFuncType HandleSysopFunc(std::uint8_t Ch);
// The configuration's ConsoleSec: allowed, refused, or the console password
// asked for in a window (scrambled and compared with ConsolePassword).
bool CheckConsoleAccess(std::string_view title = kSecurityCheckTitle);
// Opens or closes CAPTURE.<node> in the home directory so that the capture
// follows the node's niCapture flag; opening appends to an existing file.
void ToggleCaptureFile();
// Flips the bits of Flag in the node record (locked); Display refreshes the
// status window.
void ToggleNodeStatus(std::int32_t Flag, bool Display);
// The three after-call choices (niSysopNext, niLocalNext, niBringDown)
// exclude each other: the other two are cleared, Flag flipped.
void ToggleLocalFlags(std::int32_t Flag);
// The next status window style, from the big window back to none.
void IncrementWindow();
// Five minutes more (true) or less (false) before the caller's log-off.
void UpdateTime(bool UpOrDown);

// Scan codes of the table.
inline constexpr std::uint8_t kScanAltS = 31;
inline constexpr std::uint8_t kScanAltX = 45;
inline constexpr std::uint8_t kScanAltL = 38;
inline constexpr std::uint8_t kScanAltU = 22;
inline constexpr std::uint8_t kScanAltV = 47;
inline constexpr std::uint8_t kScanAltW = 17;
inline constexpr std::uint8_t kScanAltC = 46;
inline constexpr std::uint8_t kScanAltD = 32;
inline constexpr std::uint8_t kScanAlt1 = 120;  // to Alt-9, 128
inline constexpr std::uint8_t kScanAlt0 = 129;
inline constexpr std::uint8_t kScanAltMinus = 130;
inline constexpr std::uint8_t kScanAltF6 = 109;

}  // namespace qv
