#include "platform/console_keys.h"

#include "platform/cp437.h"

namespace qv::platform {
namespace {

constexpr unsigned char kEsc = 0x1B;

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

// The key of a plain byte below 80h outside any sequence.
KeyWord ByteKey(unsigned char b) {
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

// The meta bit's Alt key for a byte from 80h; kNoKey for none.
KeyWord MetaKey(unsigned char b) { return AltKeyWordForChar(static_cast<unsigned char>(b & 0x7F)); }

void Emit(KeyWord k, std::vector<KeyWord>& out) {
  if (k != kNoKey) out.push_back(k);
}

}  // namespace

void KeyDecoder::Reset() { *this = KeyDecoder{}; }

void KeyDecoder::Feed(std::span<const unsigned char> bytes, std::vector<KeyWord>& out) {
  for (unsigned char b : bytes) Step(b, out);
}

void KeyDecoder::Flush(std::vector<KeyWord>& out) {
  switch (state_) {
    case State::kEsc:
      Emit(kKeyEsc, out);
      break;
    case State::kEscEsc:  // two quick presses of Esc
      Emit(kKeyEsc, out);
      Emit(kKeyEsc, out);
      break;
    case State::kCsi:
      // ESC [ alone is Alt-[; a sequence cut short is dropped.
      if (length_ == 0 && !alt_prefix_) Emit(AltKeyWordForChar('['), out);
      break;
    case State::kSs3:
      if (length_ == 0 && !alt_prefix_) Emit(AltKeyWordForChar('O'), out);
      break;
    case State::kUtf8:
      if (meta_bit_ && utf8_lead_ != 0) Emit(MetaKey(utf8_lead_), out);
      break;
    default:
      break;  // partial sequences and UTF-8 are dropped
  }
  state_ = State::kGround;
  alt_prefix_ = false;
}

void KeyDecoder::StartSequence(State s, bool alt) {
  state_ = s;
  alt_prefix_ = alt;
  private_ = false;
  length_ = 0;
  param_count_ = 0;
  param_digit_ = false;
  for (int& p : params_) p = 0;
}

void KeyDecoder::Ground(unsigned char b, std::vector<KeyWord>& out) {
  state_ = State::kGround;
  if (b == kEsc) {
    state_ = State::kEsc;
    return;
  }
  if (b < 0x80) {
    Emit(ByteKey(b), out);
    return;
  }
  // UTF-8 lead bytes; overlong leads (C0, C1) and those beyond U+10FFFF drop.
  utf8_lead_ = b;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_value_ = b & 0x1F;
    utf8_need_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_value_ = b & 0x0F;
    utf8_need_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_value_ = b & 0x07;
    utf8_need_ = 3;
  } else {
    if (meta_bit_) Emit(MetaKey(b), out);
    return;
  }
  state_ = State::kUtf8;
}

void KeyDecoder::Step(unsigned char b, std::vector<KeyWord>& out) {
  switch (state_) {
    case State::kGround:
      Ground(b, out);
      return;

    case State::kEsc:
      if (b == '[') return StartSequence(State::kCsi, false);
      if (b == 'O') return StartSequence(State::kSs3, false);
      if (b == kEsc) {
        state_ = State::kEscEsc;
        return;
      }
      if (b < 0x80) {
        if (const KeyWord alt = AltKeyWordForChar(b); alt != kNoKey && b != ' ') {
          state_ = State::kGround;
          Emit(alt, out);
          return;
        }
      }
      Emit(kKeyEsc, out);
      Ground(b, out);
      return;

    case State::kEscEsc:
      if (b == '[') return StartSequence(State::kCsi, true);
      if (b == 'O') return StartSequence(State::kSs3, true);
      // The first ESC was a key of its own; the second starts afresh.
      Emit(kKeyEsc, out);
      state_ = State::kEsc;
      Step(b, out);
      return;

    case State::kCsi:
      if (length_ == 0 && b == '[') {  // Linux console F1-F5: ESC [ [ A..E
        state_ = State::kLinuxF;
        return;
      }
      if (b < 0x20 || b >= 0x7F) {  // a control byte breaks the sequence off
        state_ = State::kGround;
        Step(b, out);
        return;
      }
      if (++length_ > kMaxSequenceBytes) {
        state_ = State::kSkipCsi;
        return;
      }
      if (b >= '0' && b <= '9') {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ <= 4) {
          int& p = params_[param_count_ - 1];
          if (p < 10000) p = p * 10 + (b - '0');
        }
        param_digit_ = true;
        return;
      }
      if (b == ';') {
        if (param_count_ == 0) param_count_ = 1;
        ++param_count_;
        param_digit_ = false;
        return;
      }
      if (b == '$') return FinishCsi(b, out);  // rxvt: Shift with a ~ key
      if (b >= 0x3A && b <= 0x3F) {            // ':' and private markers < = > ?
        private_ = true;
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {  // intermediates: never a key
        private_ = true;
        return;
      }
      FinishCsi(b, out);
      return;

    case State::kSkipCsi:
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kGround;
      } else if (b < 0x20 || b >= 0x7F) {
        state_ = State::kGround;
        Step(b, out);
      }
      return;

    case State::kSs3:
      if (b >= '1' && b <= '9' && length_ == 0) {  // ESC O 5 P: a modifier first
        params_[1] = b - '0';
        param_count_ = 2;
        length_ = 1;
        return;
      }
      if (b < 0x20 || b >= 0x7F) {
        state_ = State::kGround;
        Step(b, out);
        return;
      }
      FinishSs3(b, out);
      return;

    case State::kLinuxF:
      state_ = State::kGround;
      if (b >= 'A' && b <= 'E') {
        Mods m;
        m.alt = alt_prefix_;
        Emit(FunctionKey(b - 'A' + 1, m), out);
      } else if (b < 0x20) {
        Step(b, out);
      }
      return;

    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {  // malformed: drop what was held
        if (meta_bit_ && utf8_lead_ != 0) Emit(MetaKey(utf8_lead_), out);
        state_ = State::kGround;
        Step(b, out);
        return;
      }
      utf8_lead_ = 0;
      utf8_value_ = (utf8_value_ << 6) | (b & 0x3F);
      if (--utf8_need_ > 0) return;
      state_ = State::kGround;
      if (const auto c = UnicodeToCp437(utf8_value_); c && *c >= 0x20) Emit(MakeKeyWord(0, *c), out);
      return;
  }
}

void KeyDecoder::FinishCsi(unsigned char final_byte, std::vector<KeyWord>& out) {
  state_ = State::kGround;
  if (private_) return;
  const int p0 = param_count_ >= 1 ? params_[0] : 0;
  Mods m = ModsFromParam(param_count_ >= 2 ? params_[1] : 1);
  m.alt = m.alt || alt_prefix_;

  Base base = Base::kNone;
  int fkey = 0;
  switch (final_byte) {
    case 'A':
      base = Base::kUp;
      break;
    case 'B':
      base = Base::kDown;
      break;
    case 'C':
      base = Base::kRight;
      break;
    case 'D':
      base = Base::kLeft;
      break;
    case 'H':
      base = Base::kHome;
      break;
    case 'F':
      base = Base::kEnd;
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      base = Base::kF;
      fkey = final_byte - 'P' + 1;
      break;
    case 'Z':
      Emit(kKeyShiftTab, out);
      return;
    // rxvt shifted arrows: ESC [ a..d
    case 'a':
      base = Base::kUp;
      break;
    case 'b':
      base = Base::kDown;
      break;
    case 'c':
      base = Base::kRight;
      break;
    case 'd':
      base = Base::kLeft;
      break;
    case '~':
    case '$':  // rxvt: Shift
    case '^':  // rxvt: Ctrl
    case '@':  // rxvt: Ctrl-Shift
      if (final_byte == '$' || final_byte == '@') m.shift = true;
      if (final_byte == '^' || final_byte == '@') m.ctrl = true;
      switch (p0) {
        case 1:
        case 7:
          base = Base::kHome;
          break;
        case 2:
          base = Base::kIns;
          break;
        case 3:
          base = Base::kDel;
          break;
        case 4:
        case 8:
          base = Base::kEnd;
          break;
        case 5:
          base = Base::kPgUp;
          break;
        case 6:
          base = Base::kPgDn;
          break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          base = Base::kF, fkey = p0 - 10;
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          base = Base::kF, fkey = p0 - 11;
          break;
        case 23:
        case 24:
          base = Base::kF, fkey = p0 - 12;
          break;
        // VT220/rxvt F13-F20 are Shift-F3..Shift-F10.
        case 25:
        case 26:
          base = Base::kF, fkey = p0 - 22, m.shift = true;
          break;
        case 28:
        case 29:
          base = Base::kF, fkey = p0 - 23, m.shift = true;
          break;
        case 31:
        case 32:
        case 33:
        case 34:
          base = Base::kF, fkey = p0 - 24, m.shift = true;
          break;
        default:
          return;
      }
      break;
    default:
      return;
  }
  Emit(Compose(base, fkey, m), out);
}

void KeyDecoder::FinishSs3(unsigned char final_byte, std::vector<KeyWord>& out) {
  state_ = State::kGround;
  Mods m = ModsFromParam(param_count_ >= 2 ? params_[1] : 1);
  m.alt = m.alt || alt_prefix_;
  switch (final_byte) {
    case 'A':
      return Emit(CursorKey(Base::kUp, m), out);
    case 'B':
      return Emit(CursorKey(Base::kDown, m), out);
    case 'C':
      return Emit(CursorKey(Base::kRight, m), out);
    case 'D':
      return Emit(CursorKey(Base::kLeft, m), out);
    case 'H':
      return Emit(CursorKey(Base::kHome, m), out);
    case 'F':
      return Emit(CursorKey(Base::kEnd, m), out);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Emit(FunctionKey(final_byte - 'P' + 1, m), out);
    // rxvt Ctrl-arrows: ESC O a..d
    case 'a':
      return Emit(kKeyCtrlUp, out);
    case 'b':
      return Emit(kKeyCtrlDown, out);
    case 'c':
      return Emit(kKeyCtrlRight, out);
    case 'd':
      return Emit(kKeyCtrlLeft, out);
    // Keypad in application mode.
    case 'M':
      return Emit(kKeyEnter, out);
    case 'X':
      return Emit(KeyWordForChar('='), out);
    default:
      break;
  }
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    Emit(KeyWordForChar(static_cast<unsigned char>(kKeypad[final_byte - 'j'])), out);
  }
}

}  // namespace qv::platform
