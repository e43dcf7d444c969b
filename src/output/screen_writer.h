// The screen writer: every flushed piece of caller output passes here, byte
// by byte. It honours colour codes, expands @-variables, keeps the 50-line
// virtual screen by interpreting the same ANSI sequences the caller's
// terminal gets, and passes the caller-bound bytes on to the caller-bound
// buffer.
//
// It is re-entered through the hooks it calls (an @-variable's handler, the
// line-feed hook), which write output of their own through the same path; so
// its cursor, attribute and parser state are stored in the output state
// before each hook and reloaded after it. Between calls the escape parser
// keeps its place, so a sequence split over two writes reaches the mirror as
// one, as it reaches the caller's terminal.
//
// Must never: send a byte to the caller other than through the caller-bound
// buffer, touch the physical screen other than through the refresh, or nest
// @-variable expansion.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

void ScreenWrite(const unsigned char* p, std::size_t len);
inline void ScreenWrite(std::string_view s) {
  ScreenWrite(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Moves all 50 virtual lines into the history (the blank bottom of the
// screen is not kept).
void AddScrollBackScreen();

}  // namespace qv
