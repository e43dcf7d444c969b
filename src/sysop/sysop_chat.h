// Module syschat.
// The sysop chat (F6): the sysop and the caller type to each other, on one
// shared screen or, when the caller has ANSI and the configuration prefers
// it, on a split screen (the sysop's lines in rows 2-10, the caller's in
// rows 12-23, each region scrolling on its own). Lines wrap at a word near
// column 75; every line is appended to the chat log LCHAT.<node> in the
// current directory; the chat's length is given back to the caller's time.
//
// The caller's terminal and the local screen show the same, except the
// help line at the top (and the note under it) that only the sysop sees.
//
// Must never: charge the chat's time, check the log-off time while the chat
// runs, or stop for lack of a chat log.
#pragma once

#include <cstdint>

namespace qv {

// Runs a chat until F6 (or Alt-minus) at the local keyboard, or until the
// caller is gone.
void LocalChat();
// 1 adds, 0 removes five minutes of the caller's time.
void ChangeTime(std::uint8_t Flag);
// Flips a node flag (none of the after-call exclusions).
void ToggleNodeInfo(std::int32_t Flag);
// ESC [ row ;1f ESC [K to both screens: column 1 of Row, cleared to its end.
void AnsiClrEol(std::uint8_t Row);

// The split screen's regions.
inline constexpr int kSysopFirstRow = 2, kSysopLastRow = 10;
inline constexpr int kDividerRow = 11;
inline constexpr int kCallerFirstRow = 12, kCallerLastRow = 23;
// A chat line's length; lines wrap when they reach it.
inline constexpr std::size_t kChatLineMax = 75;
inline constexpr std::size_t kChatTabLimit = 74;

}  // namespace qv
