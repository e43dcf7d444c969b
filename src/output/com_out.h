// The caller-bound buffer: bytes the screen writer has passed for the caller
// collect here, 128 at most, and leave together through the RIP filter to the
// sending hook and, when capture is on, to the capture file. Beside the bytes
// the buffer keeps the tokens they came from (TComOutPieces), so that the
// RIP filter reads tokens, not bytes, where it can.
//
// Invariants: between calls the buffer never holds 128 bytes (it is sent the
// moment it fills); the pieces cover the bytes in order, and each is true to
// its kind (a piece of bytes claims nothing).
//
// Must never: let a byte reach the caller or the capture file without the
// RIP filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "output/output_state.h"

namespace qv {

// Sends the buffer: RIP filter, sending hook, capture file; then empties it.
// Nothing happens on an empty buffer.
void ComOut();
// Empties the buffer without sending.
void ComOutClear();

// Notes what the n bytes just put at the end of the buffer are.
inline void AddPiece(OutputStream& s, PieceKind kind, std::size_t n, unsigned char first) {
  s.ComOutPieces.Add(kind, n, first);
}

// Appends bytes of one kind, sending each time the buffer fills. A token cut
// by a send is no whole token any more; a cut piece of text is still text.
inline void ComOutAppend(OutputState& o, const unsigned char* p, std::size_t n,
                         PieceKind kind = PieceKind::kBytes) {
  TComOutBuffer& b = o.Stream.ComOutBuffer;
  if (n > kComOutBufSize - b.ComOutBufLen && kind != PieceKind::kText) kind = PieceKind::kBytes;
  while (n > 0) {
    const std::size_t room = kComOutBufSize - b.ComOutBufLen;
    const std::size_t m = n < room ? n : room;
    unsigned char* dst = b.ComOutBuf + b.ComOutBufLen;
    // Most pieces are a few bytes: a plain loop beats a library call.
    for (std::size_t i = 0; i < m; ++i) dst[i] = p[i];
    b.ComOutBufLen = static_cast<std::uint8_t>(b.ComOutBufLen + m);
    AddPiece(o.Stream, kind, m, p[0]);
    p += m;
    n -= m;
    if (b.ComOutBufLen == kComOutBufSize) ComOut();
  }
}
// As ComOutAppend, for a short piece whose source may be read 16 bytes far
// (readable >= 16): one fixed-size copy instead of a loop.
inline void ComOutAppendShort(OutputState& o, const unsigned char* p, std::size_t n, std::size_t readable,
                              PieceKind kind) {
  TComOutBuffer& b = o.Stream.ComOutBuffer;
  if (n <= 16 && readable >= 16 && b.ComOutBufLen + 16u <= kComOutBufSize) {
    std::memcpy(b.ComOutBuf + b.ComOutBufLen, p, 16);
    b.ComOutBufLen = static_cast<std::uint8_t>(b.ComOutBufLen + n);
    AddPiece(o.Stream, kind, n, p[0]);
    if (b.ComOutBufLen == kComOutBufSize) ComOut();
    return;
  }
  ComOutAppend(o, p, n, kind);
}
inline void OutChar(OutputState& o, unsigned char ch, PieceKind kind = PieceKind::kBytes) {
  TComOutBuffer& b = o.Stream.ComOutBuffer;
  b.ComOutBuf[b.ComOutBufLen++] = ch;
  AddPiece(o.Stream, kind, 1, ch);
  if (b.ComOutBufLen == kComOutBufSize) ComOut();
}
inline void OutChar(unsigned char ch) { OutChar(Out(), ch); }

// Every colour code of every prompt becomes one of these 256 sequences: they
// are built at compile time, each in 16 readable bytes.
struct TSgrTable {
  unsigned char text[256][16] = {};
  std::uint8_t length[256] = {};
};
inline constexpr TSgrTable kSgrTable = [] {
  TSgrTable t;
  for (int a = 0; a < 256; ++a) {
    char s[kMaxSgrLength] = {};
    const std::size_t n = FullAnsiColor(static_cast<std::uint8_t>(a), s);
    for (std::size_t i = 0; i < n; ++i) t.text[a][i] = static_cast<unsigned char>(s[i]);
    t.length[a] = static_cast<std::uint8_t>(n);
  }
  return t;
}();

// Appends the full SGR sequence for attribute `attr`. The sequence joins the
// pending bytes: they leave in the same order and through the same filter
// as when the pending bytes are sent first, with one send less for every
// colour change.
inline void AppendAnsiColor(OutputState& o, std::uint8_t attr) {
  ComOutAppendShort(o, kSgrTable.text[attr], kSgrTable.length[attr], 16, PieceKind::kSgr);
}
// Sends the full SGR sequence for attribute `new_attr` (old_attr is not
// used): it follows the pending bytes and leaves with the next send.
void SendAnsiColor(std::uint8_t old_attr, std::uint8_t new_attr);

// The expansion of @-variable n with its side effects, at most 80
// characters; the buffer is sent first so that output keeps its order.
// Empty when no expansion hook is installed.
std::string GetAtCode(std::uint16_t n);

// After every line feed: send the buffer, refresh the physical screen on
// every eleventh line feed, run the line-feed hook.
void PostLineFeed();

// The screen writer's current attribute.
std::uint8_t GetColor();

}  // namespace qv
