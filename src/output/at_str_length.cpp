/*
 * Counts the characters of a string that remain once its "@" codes and the hidden text after
 * region markers are passed over. One pass drives a small state machine; at an "@" it looks ahead
 * to decide whether a code opens, and an "@" that opens none is counted as an ordinary character.
 */
#include "output/at_str_length.h"

#include "output/colour_codes.h"
#include "output/rip_filter.h"

namespace qv {

namespace {

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// An "@" at i that opens a colour code: two colour digits, then "@".
bool OpensColorCode(std::string_view S, std::size_t i) {
  return i + 3 < S.size() && IsColorChar(static_cast<unsigned char>(S[i + 1])) &&
         IsColorChar(static_cast<unsigned char>(S[i + 2])) && S[i + 3] == '@';
}

// An "@" at i that opens @SUBn@: "SUB", then the closing "@" two or three
// places after the "B".
bool OpensSubText(std::string_view S, std::size_t i) {
  if (S.substr(i + 1, 3) != "SUB") return false;
  // With "@SUB1@" at i = 0, b is 3 and the closing "@" is at b + 2; with "@SUB12@" it is at b + 3.
  const std::size_t b = i + 3;
  return (b + 2 < S.size() && S[b + 2] == '@') || (b + 3 < S.size() && S[b + 3] == '@');
}

}  // namespace

std::uint8_t AtStrLength(std::string_view S) {
  using enum TAtState;
  TAtState state = atNone;
  bool in_region = false;
  int hidden = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < S.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(S[i]);
    switch (state) {
      case atNone:
        if (c == '@') {
          if (OpensColorCode(S, i) || OpensSubText(S, i)) {
            state = atAt;
          } else {
            ++count;
          }
        } else if (IsRipMarker(c)) {
          // A marker inside a region only closes it, even when a digit follows, so that digit is
          // counted.
          if (in_region) {
            in_region = false;
          } else if (i + 1 < S.size() && IsDigit(static_cast<unsigned char>(S[i + 1]))) {
            state = atRipLen;
          }
        } else {
          ++count;
        }
        break;
      case atAt:
        if (c == '@') state = atNone;
        break;
      case atRipLen:
        if (IsDigit(c)) {
          hidden = c - '0';
          in_region = true;
          // A zero must skip atRipText, where the decrement comes before the test and would pass
          // zero. With a digit of 2, the next two characters are hidden whatever they are, and
          // counting then resumes inside the region.
          state = hidden > 0 ? atRipText : atNone;
        } else {
          state = atNone;
        }
        break;
      case atRipText:
        if (--hidden == 0) state = atNone;
        break;
    }
  }
  // Capped because the cast alone would turn 256 into 0.
  return static_cast<std::uint8_t>(count > 255 ? 255 : count);
}

}  // namespace qv
