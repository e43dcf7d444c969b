// Finding the next byte of a text that needs a look, many bytes at a time,
// and the 16-byte vector helpers the output path's parsers share.
//
// The output path's tokenizer spends most of its time on plain text. Every
// byte it stops at is a control byte (below 0x20) or one of two printable
// markers ("@" for colour codes and variables, "!" for RIPscrip command
// lines), so a block of bytes with none of them can be skipped whole:
// sixteen at a time with the 16-byte vectors every x86-64 has
// (QV_HAVE_SSE2), eight at a time in a machine word elsewhere. Every vector
// path has a plain one beside it that gives the same results.
//
// Must never: read past p + n.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QV_HAVE_SSE2 1
#endif

namespace qv {

#if QV_HAVE_SSE2
// Bit i set for every byte v[i] below 0x20.
inline unsigned ControlBytes(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)));
}
// Bit i set for every byte v[i] equal to c.
inline unsigned BytesEqual(__m128i v, unsigned char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
}
// Bit i set for every decimal digit v[i].
inline unsigned DigitBytes(__m128i v) {
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
}
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
#endif

// The first candidate (a bit in `candidates`, lowest address first) whose
// byte is a stop, as an index from p; or -1.
inline std::ptrdiff_t FirstStop(const unsigned char* p, std::uint64_t candidates, int bits_per_byte,
                                const bool* stops) {
  while (candidates != 0) {
    const std::ptrdiff_t at = std::countr_zero(candidates) / bits_per_byte;
    if (stops[p[at]]) return at;
    candidates &= candidates - 1;
  }
  return -1;
}

// Index of the first byte of p[0..n) for which stops[byte] is true, or n.
// Every byte with stops[byte] true must be below 0x20 or equal to `marker`
// or `marker2`; the others of those (a tab, say) are only candidates,
// checked in `stops`.
inline std::size_t FindStopByte(const unsigned char* p, std::size_t n, const bool* stops,
                                unsigned char marker, unsigned char marker2) {
  std::size_t i = 0;
#if QV_HAVE_SSE2
  if (n >= 16) {
    for (; i + 16 <= n; i += 16) {
      const __m128i v = Load16(p + i);
      const std::ptrdiff_t at =
          FirstStop(p + i, ControlBytes(v) | BytesEqual(v, marker) | BytesEqual(v, marker2), 1, stops);
      if (at >= 0) return i + static_cast<std::size_t>(at);
    }
    if (i == n) return n;
    // The last part block: the sixteen bytes that end at p + n, without the
    // ones already looked at.
    const __m128i v = Load16(p + n - 16);
    const unsigned seen = (1u << (16 - (n - i))) - 1;
    const std::ptrdiff_t at =
        FirstStop(p + n - 16, (ControlBytes(v) | BytesEqual(v, marker) | BytesEqual(v, marker2)) & ~seen, 1, stops);
    return at >= 0 ? n - 16 + static_cast<std::size_t>(at) : n;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t marker_word = kOnes * marker, marker2_word = kOnes * marker2;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
    const std::uint64_t m = w ^ marker_word, m2 = w ^ marker2_word;
    const std::uint64_t is_marker = ((m - kOnes) & ~m & kHighs) | ((m2 - kOnes) & ~m2 & kHighs);
    // Candidates, lowest address first (little-endian); most of the time
    // the first one is the stop.
    const std::ptrdiff_t at = FirstStop(p + i, below_space | is_marker, 8, stops);
    if (at >= 0) return i + static_cast<std::size_t>(at);
  }
  while (i < n && !stops[p[i]]) ++i;
  return i;
}

// High bit of every byte of w that equals c, and of no other byte.
inline std::uint64_t ExactByteMatches(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t x = w ^ (0x0101010101010101ull * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace qv
