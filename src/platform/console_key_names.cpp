// What the terminal's key sequences name: the tables from final byte and
// parameter to cursor-block and function keys, and the modifiers.
#include "platform/console_key_names.h"

#include <array>

namespace qv::platform {
namespace {

// A decoded cursor-block or function key before its modifiers are applied.
enum class Base { kNone, kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF };

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
Mods ModsFromParam(int m) {
  Mods mods;
  if (m < 2) return mods;
  const int bits = m - 1;
  mods.shift = (bits & 1) != 0;
  mods.alt = (bits & 2) != 0 || (bits & 8) != 0;
  mods.ctrl = (bits & 4) != 0;
  return mods;
}

KeyWord CursorKey(Base b, Mods m) {
  struct Row {
    Base base;
    KeyWord plain, ctrl, alt;
  };
  static constexpr Row kRows[] = {
      {Base::kUp, kKeyUp, kKeyCtrlUp, kKeyAltUp},
      {Base::kDown, kKeyDown, kKeyCtrlDown, kKeyAltDown},
      {Base::kRight, kKeyRight, kKeyCtrlRight, kKeyAltRight},
      {Base::kLeft, kKeyLeft, kKeyCtrlLeft, kKeyAltLeft},
      {Base::kHome, kKeyHome, kKeyCtrlHome, kKeyAltHome},
      {Base::kEnd, kKeyEnd, kKeyCtrlEnd, kKeyAltEnd},
      {Base::kPgUp, kKeyPgUp, kKeyCtrlPgUp, kKeyAltPgUp},
      {Base::kPgDn, kKeyPgDn, kKeyCtrlPgDn, kKeyAltPgDn},
      {Base::kIns, kKeyIns, kKeyCtrlIns, kKeyAltIns},
      {Base::kDel, kKeyDel, kKeyCtrlDel, kKeyAltDel},
  };
  for (const Row& r : kRows) {
    if (r.base != b) continue;
    if (m.alt) return r.alt;
    if (m.ctrl) return r.ctrl;
    return r.plain;  // the PC cursor block has no shifted codes of its own
  }
  return kNoKey;
}

// n = 1..12.
KeyWord FunctionKey(int n, Mods m) {
  if (n >= 1 && n <= 10) {
    if (m.alt) return KeyAltF(n);
    if (m.ctrl) return KeyCtrlF(n);
    if (m.shift) return KeyShiftF(n);
    return KeyF(n);
  }
  if (n == 11 || n == 12) {
    const std::uint8_t i = static_cast<std::uint8_t>(n - 11);
    if (m.alt) return ExtendedKey(kScanAltF11 + i);
    if (m.ctrl) return ExtendedKey(kScanCtrlF11 + i);
    if (m.shift) return ExtendedKey(kScanShiftF11 + i);
    return ExtendedKey(kScanF11 + i);
  }
  return kNoKey;
}

KeyWord Compose(Base b, int fkey, Mods m) {
  if (b == Base::kF) return FunctionKey(fkey, m);
  return CursorKey(b, m);
}

// A cursor-block or function key a sequence names, before its modifiers.
struct NamedKey {
  Base base = Base::kNone;
  std::uint8_t fkey = 0;  // Base::kF: 1..12
  bool shift = false;     // the sequence itself means Shift
};

// ESC [ final and ESC O final, by final byte.
constexpr std::array<NamedKey, 128> MakeFinalKeys(bool ss3) {
  std::array<NamedKey, 128> t{};
  t['A'] = {Base::kUp};
  t['B'] = {Base::kDown};
  t['C'] = {Base::kRight};
  t['D'] = {Base::kLeft};
  t['H'] = {Base::kHome};
  t['F'] = {Base::kEnd};
  for (int f = 0; f < 4; ++f) t['P' + f] = {Base::kF, static_cast<std::uint8_t>(f + 1)};
  if (!ss3) {
    // rxvt shifted arrows: ESC [ a..d (the PC cursor block has no shifted
    // codes of its own).
    t['a'] = {Base::kUp};
    t['b'] = {Base::kDown};
    t['c'] = {Base::kRight};
    t['d'] = {Base::kLeft};
  }
  return t;
}
constexpr std::array<NamedKey, 128> kCsiFinalKeys = MakeFinalKeys(false);
constexpr std::array<NamedKey, 128> kSs3FinalKeys = MakeFinalKeys(true);

// ESC [ n ~ (and the rxvt finals $ ^ @), by n.
constexpr std::array<NamedKey, 35> kTildeKeys = [] {
  std::array<NamedKey, 35> t{};
  t[1] = t[7] = {Base::kHome};
  t[2] = {Base::kIns};
  t[3] = {Base::kDel};
  t[4] = t[8] = {Base::kEnd};
  t[5] = {Base::kPgUp};
  t[6] = {Base::kPgDn};
  for (int n = 11; n <= 15; ++n) t[n] = {Base::kF, static_cast<std::uint8_t>(n - 10)};
  for (int n = 17; n <= 21; ++n) t[n] = {Base::kF, static_cast<std::uint8_t>(n - 11)};
  for (int n = 23; n <= 24; ++n) t[n] = {Base::kF, static_cast<std::uint8_t>(n - 12)};
  // VT220/rxvt F13-F20 are Shift-F3..Shift-F10.
  for (int n = 25; n <= 26; ++n) t[n] = {Base::kF, static_cast<std::uint8_t>(n - 22), true};
  for (int n = 28; n <= 29; ++n) t[n] = {Base::kF, static_cast<std::uint8_t>(n - 23), true};
  for (int n = 31; n <= 34; ++n) t[n] = {Base::kF, static_cast<std::uint8_t>(n - 24), true};
  return t;
}();

}  // namespace

KeyWord ByteKeyWord(unsigned char b) {
  switch (b) {
    case 0x7F:  // most terminals send DEL for the backspace key
    case 0x08:
      return kKeyBackspace;
    case 0x0A:
      return MakeKeyWord(0x24, 0x0A);  // Ctrl-J
    default:
      return KeyWordForChar(b);
  }
}

KeyWord CsiKeyWord(unsigned char final_byte, const int* params, int param_count, bool alt_prefix) {
  const int p0 = param_count >= 1 ? params[0] : 0;
  Mods m = ModsFromParam(param_count >= 2 ? params[1] : 1);
  m.alt = m.alt || alt_prefix;
  NamedKey key;
  switch (final_byte) {
    case 'Z':
      return kKeyShiftTab;
    case '~':
    case '$':  // rxvt: Shift
    case '^':  // rxvt: Ctrl
    case '@':  // rxvt: Ctrl-Shift
      if (final_byte == '$' || final_byte == '@') m.shift = true;
      if (final_byte == '^' || final_byte == '@') m.ctrl = true;
      if (p0 >= 0 && p0 < static_cast<int>(kTildeKeys.size())) key = kTildeKeys[p0];
      break;
    default:
      if (final_byte < kCsiFinalKeys.size()) key = kCsiFinalKeys[final_byte];
      break;
  }
  if (key.base == Base::kNone) return kNoKey;
  m.shift = m.shift || key.shift;
  return Compose(key.base, key.fkey, m);
}

KeyWord Ss3KeyWord(unsigned char final_byte, int modifier, bool alt_prefix) {
  Mods m = ModsFromParam(modifier);
  m.alt = m.alt || alt_prefix;
  if (final_byte < kSs3FinalKeys.size() && kSs3FinalKeys[final_byte].base != Base::kNone) {
    const NamedKey& key = kSs3FinalKeys[final_byte];
    return Compose(key.base, key.fkey, m);
  }
  switch (final_byte) {
    // rxvt Ctrl-arrows: ESC O a..d
    case 'a':
      return kKeyCtrlUp;
    case 'b':
      return kKeyCtrlDown;
    case 'c':
      return kKeyCtrlRight;
    case 'd':
      return kKeyCtrlLeft;
    // Keypad in application mode.
    case 'M':
      return kKeyEnter;
    case 'X':
      return KeyWordForChar('=');
    default:
      break;
  }
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    return KeyWordForChar(static_cast<unsigned char>(kKeypad[final_byte - 'j']));
  }
  return kNoKey;
}

KeyWord LinuxFKeyWord(unsigned char final_byte, bool alt_prefix) {
  Mods m;
  m.alt = alt_prefix;
  return FunctionKey(final_byte - 'A' + 1, m);
}

}  // namespace qv::platform
