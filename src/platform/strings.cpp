// String helpers; see strings.h.
#include "platform/strings.h"

#include <array>

namespace qv::platform {
namespace {

// The CP437 lower-case letters with an upper-case form in the code page.
struct CasePair {
  unsigned char lower;
  unsigned char upper;
};
// Upcase and LoCase both scan this table, one from each side, so a new row changes both directions
// at once.
constexpr std::array<CasePair, 8> kCp437Cases = {{
    {0x81, 0x9A},  // u umlaut
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a umlaut
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o umlaut
    {0xA4, 0xA5},  // n tilde
}};

// The cast matters where char is signed: 0x84 would otherwise be negative, compare below 32 and be
// trimmed as a blank.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

// Repeated members set the same bit again, and no members give an empty set, under which WordCount
// sees any non-empty text as one word.
CharSet MakeCharSet(std::string_view members) {
  CharSet set;
  for (char c : members) set.set(static_cast<unsigned char>(c));
  return set;
}

std::string Pad(std::string_view s, std::size_t width) {
  std::string out(s);
  // Without the test, resize would cut a longer string down to the width.
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

std::string LeftPad(std::string_view s, std::size_t width) {
  // The early return also keeps the unsigned subtraction below from wrapping to a huge count.
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), ' ') + std::string(s);
}

std::string Center(std::string_view s, std::size_t width) {
  if (s.size() >= width) return std::string(s);
  // Rounds down: "abc" in width 10 gets 3 blanks here, and Pad adds the other 4 on the right.
  const std::size_t left = (width - s.size()) / 2;
  return Pad(std::string(left, ' ') + std::string(s), width);
}

std::string CharStr(char ch, std::size_t count) { return std::string(count, ch); }

std::string Trim(std::string_view s) {
  std::size_t first = 0;
  while (first < s.size() && IsTrimmed(s[first])) ++first;
  // Text of nothing but blanks leaves first equal to the size, which substr accepts, giving an
  // empty result.
  return TrimTrail(s.substr(first));
}

std::string TrimTrail(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  return std::string(s.substr(0, end));
}

char Upcase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  for (const CasePair& p : kCp437Cases) {
    if (static_cast<unsigned char>(c) == p.lower) return static_cast<char>(p.upper);
  }
  return c;
}

char LoCase(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  for (const CasePair& p : kCp437Cases) {
    if (static_cast<unsigned char>(c) == p.upper) return static_cast<char>(p.lower);
  }
  return c;
}

std::string StUpcase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upcase(c);
  return out;
}

std::size_t WordCount(std::string_view s, const CharSet& delims) {
  std::size_t count = 0;
  bool in_word = false;
  for (char c : s) {
    const bool delim = InCharSet(delims, c);
    // A word counts at its first character, so runs of delimiters add nothing: with blank as
    // delimiter, " a  b " gives 2.
    if (!delim && !in_word) ++count;
    in_word = !delim;
  }
  return count;
}

std::string ExtractWord(std::size_t n, std::string_view s, const CharSet& delims) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && InCharSet(delims, s[i])) ++i;
    // Trailing delimiters end the search here instead of counting as an empty word.
    if (i == s.size()) break;
    const std::size_t start = i;
    while (i < s.size() && !InCharSet(delims, s[i])) ++i;
    // With comma as delimiter, word 2 of "a,,b" has start 3 and i 4, giving "b"; n of 0 never
    // matches, as the count is already 1 at the first test.
    if (++count == n) return std::string(s.substr(start, i - start));
  }
  return {};
}

}  // namespace qv::platform
