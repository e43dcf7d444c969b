// Finding the next byte of a text that needs a look, eight bytes at a time.
//
// The output path's parsers spend most of their time on plain text. Every
// byte they act on is a control byte (below 0x20) or one printable marker
// ("@" for the screen writer, "!" for the RIP filter), so a word of eight
// bytes with neither can be skipped whole.
//
// Must never: read past p + n.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {

// Index of the first byte of p[0..n) for which stops[byte] is true, or n.
// Every byte with stops[byte] true must be below 0x20 or equal to `marker`.
inline std::size_t FindStopByte(const unsigned char* p, std::size_t n, const bool* stops,
                                unsigned char marker) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t marker_word = kOnes * marker;
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
    const std::uint64_t m = w ^ marker_word;
    const std::uint64_t is_marker = (m - kOnes) & ~m & kHighs;
    // Candidates, lowest address first (little-endian); most of the time
    // the first one is the stop.
    std::uint64_t candidates = below_space | is_marker;
    while (candidates != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(candidates) >> 3);
      if (stops[p[at]]) return at;
      candidates &= candidates - 1;
    }
    i += 8;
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
