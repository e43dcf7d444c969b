// The screen writer: every flushed piece of caller output passes here. The
// output path's tokenizer splits it into tokens; the writer honours colour
// codes, expands @-variables, keeps the 50-line virtual screen by acting on
// the same ANSI sequences the caller's terminal gets, and passes the
// caller-bound bytes on to the caller-bound buffer with the tokens they came
// from, which the RIP filter reads when the buffer is sent.
//
// It is re-entered through the hooks it calls (an @-variable's handler, the
// line-feed hook), which write output of their own through the same path; so
// its cursor, attribute and the tokenizer's place are stored in the output
// state before each hook and reloaded after it. Between calls the tokenizer
// keeps its place in an escape sequence, so a sequence split over two writes
// reaches the mirror as one, as it reaches the caller's terminal.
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
