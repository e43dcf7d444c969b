#include "platform/console_keys.h"

#include <array>

#include "platform/console_key_names.h"
#include "platform/cp437.h"

namespace qv::platform {
namespace {

// The meta bit's Alt key for a byte from 80h; kNoKey for none.
KeyWord MetaKey(unsigned char b) { return AltKeyWordForChar(static_cast<unsigned char>(b & 0x7F)); }

void Emit(KeyWord k, std::vector<KeyWord>& out) {
  if (k != kNoKey) out.push_back(k);
}

// How the decoder tells bytes apart.
enum ByteClass : std::uint8_t {
  kControl,       // below 20h, but ESC
  kEscByte,       // 1Bh
  kDel,           // 7Fh
  kDigit,         // 0-9
  kSemicolon,     // ;
  kPrivate,       // : < = > ?
  kIntermediate,  // 20h-2Fh, but $
  kDollar,        // $: rxvt Shift with a ~ key, a final byte
  kBracket,       // [
  kLetterO,       // O
  kLinuxFinal,    // A-E: after ESC [ [, the Linux console's F1-F5
  kFinal,         // the rest of 40h-7Eh
  kContinuation,  // 80h-BFh: UTF-8 continuation
  kLead2,         // C2h-DFh
  kLead3,         // E0h-EFh
  kLead4,         // F0h-F4h
  kBadLead,       // C0h C1h F5h-FFh: never in UTF-8
  kByteClasses
};

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    ByteClass c = kFinal;
    if (b < 0x20) {
      c = kControl;
    } else if (b <= 0x2F) {
      c = kIntermediate;
    } else if (b <= 0x39) {
      c = kDigit;
    } else if (b <= 0x3F) {
      c = kPrivate;
    } else if (b == 0x7F) {
      c = kDel;
    } else if (b >= 0x80 && b <= 0xBF) {
      c = kContinuation;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = kLead2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = kLead3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = kLead4;
    } else if (b >= 0xC0) {
      c = kBadLead;
    }
    t[b] = c;
  }
  t[0x1B] = kEscByte;
  t[';'] = kSemicolon;
  t['$'] = kDollar;
  t['['] = kBracket;
  t['O'] = kLetterO;
  for (int b = 'A'; b <= 'E'; ++b) t[b] = kLinuxFinal;
  return t;
}();

// What a byte does besides moving to the table's next state.
enum Action : std::uint8_t {
  aNone,        // held (a skipped sequence byte) or dropped
  aKey,         // a plain byte: its key
  aUtf8Lead,    // the first byte of a UTF-8 character
  aUtf8More,    // a continuation byte
  aAltOrEsc,    // after ESC: Alt with the key, or Esc and then the byte
  aEscAgain,    // after ESC ESC: the first was Esc; the rest starts afresh
  aCsi,         // ESC [ (Alt when ESC ESC [)
  aSs3,         // ESC O
  aCsiParam,    // a parameter byte of ESC [ ...
  aCsiNotKey,   // a private marker or intermediate: the sequence is no key
  aCsiBracket,  // ESC [ [ is the Linux console's F-key form; later a final
  aCsiFinal,    // the final byte of ESC [ ...
  aSs3Byte,     // after ESC O: a modifier digit or the final byte
  aLinuxF,      // ESC [ [ A..E
  aBreak,       // a byte that breaks a sequence off: read afresh
};

struct Transition {
  std::uint8_t next;  // KeyDecoder::State
  Action action;
};

}  // namespace

// The transitions, by state and byte class (a member so that it sees the
// decoder's states).
struct KeyDecoder::Table {
  static constexpr int kStates = static_cast<int>(State::kUtf8) + 1;
  using Rows = std::array<std::array<Transition, kByteClasses>, kStates>;
  static constexpr Rows Make();
  static const Rows kRows;
};

constexpr KeyDecoder::Table::Rows KeyDecoder::Table::Make() {
  Rows t{};
  const auto row = [&t](State s, State next, Action a) {
    for (Transition& e : t[static_cast<int>(s)]) e = {static_cast<std::uint8_t>(next), a};
  };
  const auto set = [&t](State s, ByteClass c, State next, Action a) {
    t[static_cast<int>(s)][c] = {static_cast<std::uint8_t>(next), a};
  };
  const auto breaks = [&set](State s) {
    for (ByteClass c : {kControl, kEscByte, kDel, kContinuation, kLead2, kLead3, kLead4, kBadLead})
      set(s, c, State::kGround, aBreak);
  };
  using enum State;
  row(kGround, kGround, aKey);
  set(kGround, kEscByte, kEsc, aNone);
  for (ByteClass c : {kLead2, kLead3, kLead4}) set(kGround, c, kUtf8, aUtf8Lead);
  set(kGround, kContinuation, kGround, aNone);  // malformed: dropped
  set(kGround, kBadLead, kGround, aNone);

  row(kEsc, kGround, aAltOrEsc);
  set(kEsc, kBracket, kCsi, aCsi);
  set(kEsc, kLetterO, kSs3, aSs3);
  set(kEsc, kEscByte, kEscEsc, aNone);

  row(kEscEsc, kEsc, aEscAgain);
  set(kEscEsc, kBracket, kCsi, aCsi);
  set(kEscEsc, kLetterO, kSs3, aSs3);

  row(kCsi, kGround, aCsiFinal);
  set(kCsi, kDigit, kCsi, aCsiParam);
  set(kCsi, kSemicolon, kCsi, aCsiParam);
  set(kCsi, kPrivate, kCsi, aCsiNotKey);
  set(kCsi, kIntermediate, kCsi, aCsiNotKey);
  set(kCsi, kBracket, kGround, aCsiBracket);
  breaks(kCsi);

  row(kSkipCsi, kSkipCsi, aNone);
  for (ByteClass c : {kBracket, kLetterO, kLinuxFinal, kFinal}) set(kSkipCsi, c, kGround, aNone);
  breaks(kSkipCsi);

  row(kSs3, kGround, aSs3Byte);
  breaks(kSs3);

  row(kLinuxF, kGround, aNone);  // anything else: dropped
  set(kLinuxF, kLinuxFinal, kGround, aLinuxF);
  set(kLinuxF, kControl, kGround, aBreak);
  set(kLinuxF, kEscByte, kGround, aBreak);

  row(kUtf8, kGround, aBreak);  // malformed: drop what was held
  set(kUtf8, kContinuation, kUtf8, aUtf8More);
  return t;
}
constinit const KeyDecoder::Table::Rows KeyDecoder::Table::kRows = Make();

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

void KeyDecoder::Step(unsigned char b, std::vector<KeyWord>& out) {
  const State from = state_;
  // With the meta bit, a byte from 80h that starts no UTF-8 character is an
  // Alt key.
  if (meta_bit_ && from == State::kGround && (kByteClass[b] == kContinuation || kByteClass[b] == kBadLead)) {
    Emit(MetaKey(b), out);
    return;
  }
  const Transition t = Table::kRows[static_cast<int>(from)][kByteClass[b]];
  state_ = static_cast<State>(t.next);
  switch (t.action) {
    case aNone:
      return;
    case aKey:
      Emit(ByteKeyWord(b), out);
      return;
    case aUtf8Lead:
      utf8_lead_ = b;
      // Overlong leads (C0, C1) and those beyond U+10FFFF are never leads.
      utf8_need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      utf8_value_ = b & (0x3F >> utf8_need_);
      return;
    case aUtf8More:
      utf8_lead_ = 0;
      utf8_value_ = (utf8_value_ << 6) | (b & 0x3F);
      if (--utf8_need_ > 0) return;
      state_ = State::kGround;
      if (const auto c = UnicodeToCp437(utf8_value_); c && *c >= 0x20) Emit(MakeKeyWord(0, *c), out);
      return;
    case aAltOrEsc:
      if (b < 0x80) {
        if (const KeyWord alt = AltKeyWordForChar(b); alt != kNoKey && b != ' ') {
          Emit(alt, out);
          return;
        }
      }
      Emit(kKeyEsc, out);
      Step(b, out);
      return;
    case aEscAgain:
      Emit(kKeyEsc, out);
      Step(b, out);
      return;
    case aCsi:
    case aSs3:
      StartSequence(state_, from == State::kEscEsc);
      return;
    case aBreak:
      // A UTF-8 lead that nothing followed: with the meta bit, an Alt key.
      if (from == State::kUtf8 && meta_bit_ && utf8_lead_ != 0) Emit(MetaKey(utf8_lead_), out);
      Step(b, out);
      return;
    case aCsiBracket:
      if (length_ == 0) {  // Linux console F1-F5: ESC [ [ A..E
        state_ = State::kLinuxF;
        return;
      }
      break;
    case aSs3Byte:
      if (b >= '1' && b <= '9' && length_ == 0) {  // ESC O 5 P: a modifier first
        state_ = State::kSs3;
        params_[1] = b - '0';
        param_count_ = 2;
        length_ = 1;
        return;
      }
      FinishSs3(b, out);
      return;
    case aLinuxF:
      Emit(LinuxFKeyWord(b, alt_prefix_), out);
      return;
    default:
      break;
  }
  // The bytes of ESC [ ...: a sequence too long is skipped to its end.
  if (++length_ > kMaxSequenceBytes) {
    state_ = State::kSkipCsi;
    return;
  }
  switch (t.action) {
    case aCsiParam:
      if (b == ';') {
        if (param_count_ == 0) param_count_ = 1;
        ++param_count_;
        param_digit_ = false;
        return;
      }
      if (param_count_ == 0) param_count_ = 1;
      if (param_count_ <= 4) {
        int& p = params_[param_count_ - 1];
        if (p < 10000) p = p * 10 + (b - '0');
      }
      param_digit_ = true;
      return;
    case aCsiNotKey:
      private_ = true;
      return;
    default:
      FinishCsi(b, out);
      return;
  }
}

void KeyDecoder::FinishCsi(unsigned char final_byte, std::vector<KeyWord>& out) {
  state_ = State::kGround;
  if (!private_) Emit(CsiKeyWord(final_byte, params_, param_count_, alt_prefix_), out);
}

void KeyDecoder::FinishSs3(unsigned char final_byte, std::vector<KeyWord>& out) {
  state_ = State::kGround;
  Emit(Ss3KeyWord(final_byte, param_count_ >= 2 ? params_[1] : 1, alt_prefix_), out);
}

}  // namespace qv::platform
