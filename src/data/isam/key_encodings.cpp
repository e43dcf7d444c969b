// Key encodings; see key_encodings.h. The byte layouts are embedded in index
// files that other programs write: never change a result.
#include "data/isam/key_encodings.h"

#include <algorithm>
#include <array>

#include "platform/strings.h"

namespace qv {
namespace {

// The 6-bit code of one character of a packed name key.
std::uint8_t SixBitCode(unsigned char c) {
  if (c >= 0x21 && c <= 0x5F) return static_cast<std::uint8_t>(c - 0x20);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 0x40);
  return 0;  // blank, control characters, 60h and 7Bh..FFh
}

}  // namespace

std::string WordToKey(std::uint16_t w) {
  return std::string{static_cast<char>(w >> 8), static_cast<char>(w & 0xFF)};
}

std::string LongToKey(std::int32_t l) {
  const std::uint32_t v = static_cast<std::uint32_t>(l) ^ 0x80000000u;
  return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                     static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string CStyleNumKey(std::string_view s) {
  const std::size_t n = s.size();
  if (n == 0 || n > kCStyleNumKeyMaxInput) return {};

  // B: a zero byte, S, a zero byte, and one more zero so that the window
  // B[p], B[p+1] never leaves the buffer.
  std::array<std::uint8_t, kCStyleNumKeyMaxInput + 3> b{};
  for (std::size_t i = 0; i < n; ++i) b[i + 1] = static_cast<std::uint8_t>(s[i]);

  const std::size_t m = (n - 1) / 7 + 1 + n;
  std::string out(m, '\0');
  std::size_t p = 0;
  unsigned shift = (n == 4) ? 4 : 1;
  for (std::size_t k = 0; k < m; ++k) {
    const unsigned w = (static_cast<unsigned>(b[p]) << 8) | b[p + 1];
    out[k] = static_cast<char>(((w >> shift) & 0xFF) | 0x80);
    if (shift < 7) {
      ++shift;
      ++p;
    } else {
      shift = 0;
    }
  }
  if (n == 4) {
    const unsigned r = static_cast<unsigned char>(out[0]);
    out[0] = static_cast<char>(((r << 4) & 0xFF) | 1);
  }
  return out;
}

std::string Word2Key(std::uint16_t w) { return CStyleNumKey(WordToKey(w)); }

std::string Long2Key(std::int32_t l) { return CStyleNumKey(LongToKey(l)); }

std::string Pack6BitKeyUC(std::string_view s, std::size_t len) {
  std::string out(len, '\0');
  // Characters are taken while fewer than `len` bytes are complete; the last
  // one taken may straddle the end, and only its leading bits are kept.
  std::uint32_t acc = 0;  // pending bits in the low `bits` bits
  unsigned bits = 0;
  std::size_t o = 0;  // complete bytes
  for (std::size_t i = 0; i < s.size() && o < len; ++i) {
    acc = (acc << 6) | SixBitCode(static_cast<unsigned char>(s[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // S used up in the middle of a byte: the byte is completed with zeros.
  if (bits > 0 && o < len) out[o] = static_cast<char>((acc << (8 - bits)) & 0xFF);
  return out;
}

std::string Unpack6BitKeyUC(std::string_view packed) {
  const std::size_t chars = 8 * packed.size() / 6;
  std::string out(chars, ' ');
  std::size_t bit = 0;
  for (std::size_t i = 0; i < chars; ++i) {
    unsigned code = 0;
    for (int j = 0; j < 6; ++j, ++bit) {
      const unsigned byte = static_cast<unsigned char>(packed[bit / 8]);
      code = (code << 1) | ((byte >> (7 - bit % 8)) & 1);
    }
    if (code != 0) out[i] = static_cast<char>(code + 0x20);
  }
  return out;
}

std::string SwitchLast(std::string_view name) {
  const std::size_t x = name.rfind(' ');
  if (x == std::string_view::npos) return std::string(name);
  std::string out(name.substr(x + 1));
  out += ' ';
  out += name.substr(0, x);
  return out;
}

std::string BuildUserNameKey(std::string_view name, std::int32_t user_id) {
  std::string key = platform::StUpcase(SwitchLast(name));
  if (key.size() < kUserNamePadLen) key.resize(kUserNamePadLen, ' ');
  key += Long2Key(user_id);
  if (key.size() > kUserNameKeyLen) key.resize(kUserNameKeyLen);
  return key;
}

std::string BuildUserIDKey(std::int32_t user_id) { return Long2Key(user_id); }

}  // namespace qv
