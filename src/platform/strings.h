// String helpers of the BBS on code page 437 text held in std::string.
//
// Padding never truncates; trimming removes every byte up to 32 (controls and
// blanks) but never a byte above 127, which is a CP437 letter or frame
// character. Case mapping knows a-z and the accented CP437 letters that have
// an upper-case form in the code page; nothing here depends on the locale.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// A set of byte values, as the BBS's character sets.
using CharSet = std::bitset<256>;
CharSet MakeCharSet(std::string_view members);
inline bool InCharSet(const CharSet& set, char c) { return set.test(static_cast<unsigned char>(c)); }

std::string Pad(std::string_view s, std::size_t width);
std::string LeftPad(std::string_view s, std::size_t width);
// `s` in the middle of `width` blanks (the odd blank goes on the right);
// unchanged when it is not shorter.
std::string Center(std::string_view s, std::size_t width);
std::string CharStr(char ch, std::size_t count);

std::string Trim(std::string_view s);
std::string TrimTrail(std::string_view s);

char Upcase(char c);
char LoCase(char c);
std::string StUpcase(std::string_view s);

// Words are maximal runs of characters outside `delims`; numbered from 1.
std::size_t WordCount(std::string_view s, const CharSet& delims);
// The n-th word, empty when there are fewer words.
std::string ExtractWord(std::size_t n, std::string_view s, const CharSet& delims);

}  // namespace qv::platform
