// Scan codes of the US keyboard layout, for key words of typed characters.
#include "platform/console_key_words.h"

#include <array>

namespace qv::platform {
namespace {

// Scan code of the key that types each ASCII character (shifted or not).
constexpr std::array<std::uint8_t, 128> MakeScanTable() {
  std::array<std::uint8_t, 128> t{};
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  const std::uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i] != 0; ++i) {
      t[static_cast<unsigned char>(rows[r][i])] = static_cast<std::uint8_t>(first[r] + i);
      t[static_cast<unsigned char>(shifted[r][i])] = static_cast<std::uint8_t>(first[r] + i);
    }
  }
  t[' '] = 0x39;
  // Control characters: Ctrl with the letter's key, and the dedicated keys.
  for (int c = 1; c <= 26; ++c) t[c] = t['a' + c - 1];
  t[0x00] = 0x03;  // Ctrl-@ (Ctrl-2)
  t[0x08] = 0x0E;  // Backspace
  t[0x09] = 0x0F;  // Tab
  t[0x0D] = 0x1C;  // Enter
  t[0x1B] = 0x01;  // Esc
  t[0x1C] = 0x2B;  // Ctrl-backslash
  t[0x1D] = 0x1B;  // Ctrl-]
  t[0x1E] = 0x07;  // Ctrl-^ (Ctrl-6)
  t[0x1F] = 0x0C;  // Ctrl-_ (Ctrl-minus)
  t[0x7F] = 0x0E;  // Ctrl-Backspace
  return t;
}

constexpr std::array<std::uint8_t, 128> kScanOf = MakeScanTable();

}  // namespace

KeyWord KeyWordForChar(unsigned char ch) {
  if (ch >= 0x80) return MakeKeyWord(0, ch);
  return MakeKeyWord(kScanOf[ch], ch);
}

KeyWord AltKeyWordForChar(unsigned char ch) {
  switch (ch) {
    case 0x1B:
      return 0x0100;  // Alt-Esc
    case 0x08:
    case 0x7F:
      return 0x0E00;  // Alt-Backspace
    case 0x0D:
      return 0x1C00;  // Alt-Enter
    case 0x09:
      return 0xA500;  // Alt-Tab
    default:
      break;
  }
  if (ch < 0x20 || ch >= 0x7F || ch == ' ') return kNoKey;
  const std::uint8_t scan = kScanOf[ch];
  // The digit row (1..0, minus, equals) has its own Alt codes, 78h-83h.
  if (scan >= 0x02 && scan <= 0x0D) return ExtendedKey(static_cast<std::uint8_t>(0x76 + scan));
  return ExtendedKey(scan);
}

}  // namespace qv::platform
