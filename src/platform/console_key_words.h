// PC key words: what the local keyboard delivers, one 16-bit value per key,
// scan code in the high byte and character in the low byte (0 for an extended
// key such as F1 or an arrow). The sysop key tables, the scrollback keys and
// the line editors compare against these values, so they are those of the PC
// keyboard BIOS and must never change.
//
// Ordinary characters carry the scan code of the key that makes them on a US
// keyboard ('a' is 1E61h), as the BIOS reports them; a character typed that
// has no key of its own (a code page 437 letter entered as Unicode) carries
// scan code 0.
#pragma once

#include <cstdint>

namespace qv::platform {

using KeyWord = std::uint16_t;

// "No key": what a read returns on a console that has no keys to give.
inline constexpr KeyWord kNoKey = 0;

constexpr KeyWord MakeKeyWord(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<KeyWord>((scan << 8) | ch);
}
constexpr std::uint8_t KeyScan(KeyWord k) { return static_cast<std::uint8_t>(k >> 8); }
constexpr std::uint8_t KeyChar(KeyWord k) { return static_cast<std::uint8_t>(k & 0xFF); }
constexpr bool IsExtendedKey(KeyWord k) { return k != kNoKey && KeyChar(k) == 0; }
constexpr KeyWord ExtendedKey(std::uint8_t scan) { return MakeKeyWord(scan, 0); }

// Keys with a character.
inline constexpr KeyWord kKeyEsc = 0x011B;
inline constexpr KeyWord kKeyBackspace = 0x0E08;
inline constexpr KeyWord kKeyTab = 0x0F09;
inline constexpr KeyWord kKeyEnter = 0x1C0D;
inline constexpr KeyWord kKeyCtrlEnter = 0x1C0A;
inline constexpr KeyWord kKeySpace = 0x3920;

// Function keys F1-F10: scan codes 59-68; shifted 84-93, with Ctrl 94-103,
// with Alt 104-113. F11 and F12 come from the enhanced keyboard.
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanShiftF1 = 0x54;
inline constexpr std::uint8_t kScanCtrlF1 = 0x5E;
inline constexpr std::uint8_t kScanAltF1 = 0x68;
inline constexpr std::uint8_t kScanF11 = 0x85;       // F12 = 86h
inline constexpr std::uint8_t kScanShiftF11 = 0x87;  // Shift-F12 = 88h
inline constexpr std::uint8_t kScanCtrlF11 = 0x89;   // Ctrl-F12 = 8Ah
inline constexpr std::uint8_t kScanAltF11 = 0x8B;    // Alt-F12 = 8Ch

// n = 1..10.
constexpr KeyWord KeyF(int n) { return ExtendedKey(static_cast<std::uint8_t>(kScanF1 + n - 1)); }
constexpr KeyWord KeyShiftF(int n) { return ExtendedKey(static_cast<std::uint8_t>(kScanShiftF1 + n - 1)); }
constexpr KeyWord KeyCtrlF(int n) { return ExtendedKey(static_cast<std::uint8_t>(kScanCtrlF1 + n - 1)); }
constexpr KeyWord KeyAltF(int n) { return ExtendedKey(static_cast<std::uint8_t>(kScanAltF1 + n - 1)); }

inline constexpr KeyWord kKeyF1 = KeyF(1);
inline constexpr KeyWord kKeyF6 = KeyF(6);
inline constexpr KeyWord kKeyF10 = KeyF(10);
inline constexpr KeyWord kKeyAltF6 = KeyAltF(6);  // 6D00h, scan code 109

// Cursor block.
inline constexpr KeyWord kKeyHome = 0x4700;
inline constexpr KeyWord kKeyUp = 0x4800;
inline constexpr KeyWord kKeyPgUp = 0x4900;
inline constexpr KeyWord kKeyLeft = 0x4B00;
inline constexpr KeyWord kKeyRight = 0x4D00;
inline constexpr KeyWord kKeyEnd = 0x4F00;
inline constexpr KeyWord kKeyDown = 0x5000;
inline constexpr KeyWord kKeyPgDn = 0x5100;
inline constexpr KeyWord kKeyIns = 0x5200;
inline constexpr KeyWord kKeyDel = 0x5300;
inline constexpr KeyWord kKeyShiftTab = 0x0F00;

inline constexpr KeyWord kKeyCtrlLeft = 0x7300;
inline constexpr KeyWord kKeyCtrlRight = 0x7400;
inline constexpr KeyWord kKeyCtrlEnd = 0x7500;
inline constexpr KeyWord kKeyCtrlPgDn = 0x7600;
inline constexpr KeyWord kKeyCtrlHome = 0x7700;
inline constexpr KeyWord kKeyCtrlPgUp = 0x8400;
inline constexpr KeyWord kKeyCtrlUp = 0x8D00;
inline constexpr KeyWord kKeyCtrlDown = 0x9100;
inline constexpr KeyWord kKeyCtrlIns = 0x9200;
inline constexpr KeyWord kKeyCtrlDel = 0x9300;

inline constexpr KeyWord kKeyAltHome = 0x9700;
inline constexpr KeyWord kKeyAltUp = 0x9800;
inline constexpr KeyWord kKeyAltPgUp = 0x9900;
inline constexpr KeyWord kKeyAltLeft = 0x9B00;
inline constexpr KeyWord kKeyAltRight = 0x9D00;
inline constexpr KeyWord kKeyAltEnd = 0x9F00;
inline constexpr KeyWord kKeyAltDown = 0xA000;
inline constexpr KeyWord kKeyAltPgDn = 0xA100;
inline constexpr KeyWord kKeyAltIns = 0xA200;
inline constexpr KeyWord kKeyAltDel = 0xA300;

// Alt-digits: Alt-1 .. Alt-9 are 120-128, Alt-0 is 129; Alt-minus 130.
inline constexpr KeyWord kKeyAlt1 = 0x7800;
inline constexpr KeyWord kKeyAlt0 = 0x8100;
inline constexpr KeyWord kKeyAltMinus = 0x8200;
inline constexpr KeyWord kKeyAltEquals = 0x8300;

// The key word the BIOS gives for a character typed on a US keyboard:
// the key's scan code and the character, Ctrl-letters (1-26) included.
// Characters without a key of their own get scan code 0.
KeyWord KeyWordForChar(unsigned char ch);

// Alt with a character key: Alt-letters (Alt-S is 1F00h), Alt-digits,
// Alt-minus and the few punctuation keys the enhanced keyboard reports.
// kNoKey when Alt with that character gives no key.
KeyWord AltKeyWordForChar(unsigned char ch);

}  // namespace qv::platform
