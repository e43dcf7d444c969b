// Number parsing and formatting; the notations are described in numbers.h.
#include "platform/numbers.h"

namespace qv::platform {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses s; on failure returns false with `error_pos` the 1-based position
// of the offending character.
bool ParseNumber(std::string_view s, std::int32_t& value, std::int32_t& error_pos) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  std::size_t i = 0;
  while (i < end && s[i] == ' ') ++i;
  // Positions count from the start of s, skipped blanks included, so "  x" fails at 3.
  auto fail = [&](std::size_t pos) {
    error_pos = static_cast<std::int32_t>(pos + 1);
    return false;
  };
  // Blank input has already been trimmed to end == 0, so both "" and "   " fail at position 1.
  if (i == end) return fail(i);
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  bool hex = false;
  std::size_t digits_end = end;
  if (i < end && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < end && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (s[end - 1] == 'H' || s[end - 1] == 'h') {
    hex = true;
    digits_end = end - 1;
  }
  // A sign or marker without digits ends up here: "$" fails at 2, just past the marker, and a lone
  // "H" at 1.
  if (i >= digits_end) return fail(i);
  // Decimal may reach 2147483648 only as a negative number; hexadecimal is a
  // 32-bit pattern.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  std::uint64_t acc = 0;
  for (; i < digits_end; ++i) {
    const int d = hex ? HexDigit(s[i]) : ((s[i] >= '0' && s[i] <= '9') ? s[i] - '0' : -1);
    if (d < 0) return fail(i);
    acc = acc * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    // Checking after each digit keeps acc within 32 bits before the next multiplication, so the
    // 64-bit accumulator cannot wrap however long the input is. The position is that of the digit
    // that crossed the limit: "2147483648" fails at 10.
    if (acc > limit) return fail(i);
  }
  std::uint32_t bits = static_cast<std::uint32_t>(acc);
  // Negating as unsigned avoids signed overflow: for "-2147483648" bits stays 0x80000000, which is
  // the lowest int32. The sign works on hexadecimal too, so "-$1" gives -1.
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

}  // namespace

std::string Long2Str(std::int32_t value) { return std::to_string(value); }

bool Str2Long(std::string_view s, std::int32_t& value) {
  std::int32_t pos = 0;
  if (ParseNumber(s, value, pos)) return true;
  value = pos;
  return false;
}

bool Str2Word(std::string_view s, std::uint16_t& value) {
  std::int32_t parsed = 0;
  std::int32_t pos = 0;
  if (!ParseNumber(s, parsed, pos)) {
    value = static_cast<std::uint16_t>(pos);
    return false;
  }
  value = static_cast<std::uint16_t>(static_cast<std::uint32_t>(parsed) & 0xFFFFu);
  return true;
}

std::string HexB(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // High nibble first: 0xA7 gives "A7".
  return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

}  // namespace qv::platform
