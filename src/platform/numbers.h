// Numbers as text: decimal output and the BBS's number notations on input.
//
// Input accepts decimal with an optional sign, or hexadecimal written with a
// leading "$", a leading "0x" or a trailing "H" (digits and markers in either
// case); blanks before and after the number are ignored. On failure the
// result holds the 1-based position of the first offending character, the
// way the BBS reports a bad entry. Values are never silently clipped except
// where Str2Word says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

std::string Long2Str(std::int32_t value);
// A 32-bit number; hexadecimal takes up to 8 digits as the bit pattern
// ("$FFFFFFFF" is -1), decimal must fit -2147483648..2147483647.
bool Str2Long(std::string_view s, std::int32_t& value);
// As Str2Long, keeping only the low 16 bits ("70000" is 4464, "-1" is 65535).
// On failure `value` holds the offending position.
bool Str2Word(std::string_view s, std::uint16_t& value);
// Two upper-case hexadecimal digits.
std::string HexB(std::uint8_t b);

}  // namespace qv::platform
