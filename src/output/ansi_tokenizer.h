// The output path's tokenizer: splits the bytes bound for the caller into
// tokens (runs of plain text, the control bytes the output path acts on,
// hot-region markers, colour codes and "@" signs, CSI sequences with their
// final byte, and the other escape bytes), for the layers that interpret
// them: the screen writer and its mirror of the caller's screen, and the
// RIP filter. It is the one place that reads the byte stream; the layers
// above read tokens.
//
// Grammar (the mirror's; the RIP filter reads a few sequences differently
// and takes the bytes of those one at a time, see rip_filter.h):
//   - ESC "[" parameters final: parameters are digits and ";", at most five
//     (a sixth, at the fifth ";", abandons the sequence: an escape token
//     ending at that ";"); the final byte is any other byte but ESC. ESC
//     anywhere inside a sequence abandons it (an escape token) and starts a
//     new one.
//   - ESC and any other byte but "[" or ESC: an escape token of two bytes.
//   - Outside sequences: BEL BS LF FF CR and control A and B are control
//     tokens of one byte; 18, 19, 20 marker tokens; with colour codes on,
//     "@XY@" (X, Y in 0-9 and A-F) a colour token and any other "@" an "@"
//     token; "!" begins a text token (so a text token holds a "!" only as
//     its first byte); the rest is text.
// A sequence that goes on in the next text is carried: its bytes so far are
// an escape token, and the rest comes as a CSI token that did not begin in
// this text (`whole` false). Colour codes are looked for within one text
// only.
//
// Invariants: tokens cover the text exactly, in order; every token has at
// least one byte; a text token holds no byte the tokenizer stops at, but a
// "!" first.
//
// Must never: act on a token, or read past the text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "output/byte_scan.h"
#include "output/colour_codes.h"

namespace qv {

// Where an escape sequence stands between texts.
enum class TEscState : std::uint8_t { st_normal, st_esc, st_parm };
inline constexpr int MaxParms = 5;
struct TEscParser {
  TEscState st = TEscState::st_normal;
  std::uint8_t ParmIndex = 0;  // 0..MaxParms-1
  std::array<std::uint8_t, MaxParms> Parms{};
  bool GotDigit = false;  // the current parameter has a digit
};

enum class TokenKind : std::uint8_t {
  kText,     // plain text
  kControl,  // one of BEL BS LF FF CR, control A, control B
  kMarker,   // a hot-region marker: 18, 19 or 20
  kAt,       // "@" that is no colour code (colour codes on)
  kColour,   // "@XY@" (colour codes on); attr holds the attribute
  kCsi,      // ESC "[" parameters final, or the rest of one begun earlier
  kEscape,   // any other escape bytes: no effect on the screen
};

struct Token {
  TokenKind kind = TokenKind::kText;
  std::uint8_t attr = 0;  // kColour
  bool whole = false;     // kCsi: begins with its ESC in this text
  bool gap = false;       // kCsi, whole: two semicolons side by side
  bool carried = false;   // kCsi: the parameters were read into Params()
  const unsigned char* p = nullptr;
  std::size_t n = 0;
  unsigned char final_byte() const { return p[n - 1]; }
};

// The parameters of a CSI sequence as the mirror reads them: at most five,
// one byte each (a value wraps at 256); count is the number given (a
// parameter counts when a ";" follows it or it has a digit).
struct CsiParams {
  int count = 0;
  int v[MaxParms + 1] = {};  // one spare slot: a sixth is counted, then refused
};

// The parameters of a whole CSI token (ESC "[" digits and ";" final).
inline void ReadCsiParams(const Token& t, CsiParams& out) {
  int index = 0;
  unsigned cur = 0;
  int digit = 0;
  // Digits and semicolons without branches on which is which: the mix of
  // the two in colour sequences defeats any prediction.
  for (std::size_t k = 2; k + 1 < t.n; ++k) {
    const unsigned char c = t.p[k];
    const int d = c != ';';
    const unsigned val = d ? ((cur * 10 + (static_cast<unsigned>(c) - '0')) & 0xFF) : cur;
    out.v[index] = static_cast<int>(val);
    index += d ^ 1;
    cur = d ? val : 0;
    digit = d;
  }
  out.count = index + digit;
}

// What a stretch of tokenized bytes is, for a layer that reads them again
// later (the RIP filter reads the caller-bound buffer when it is sent): it
// may take a stretch whole when its kind allows and reads it byte by byte
// otherwise.
enum class PieceKind : std::uint8_t {
  kBytes,    // anything: to be read byte by byte
  kText,     // text tokens or parts of them, and SGR sequences among them;
             // a "!" only as the first byte
  kSgr,      // a whole SGR sequence (final "m") with no two semicolons side
             // by side: kept as part of a text piece
  kControl,  // a control token
  kMarker,   // a marker token
  kCsi,      // any other whole CSI token with no two semicolons side by side
};
// A stretch of len bytes; cols counts the bytes of text tokens in it.
struct TPiece {
  PieceKind kind;
  std::uint8_t len;
  std::uint8_t cols;
};

// The pieces of a buffer, in order. Text and SGR sequences next to text make
// one text piece, and bytes next to bytes one piece of bytes, up to 255
// bytes; a text piece that begins with "!" stays apart (the RIP filter looks
// for a "!" only there).
struct TPieceList {
  static constexpr int kMaxPieces = 128;
  int count = 0;
  std::array<TPiece, kMaxPieces> piece{};

  bool Full() const { return count == kMaxPieces; }
  // Notes n (1..255) more bytes of one kind; the list must not be Full.
  void Add(PieceKind kind, std::size_t n, unsigned char first) {
    const std::size_t cols = kind == PieceKind::kText ? n : 0;
    if (kind == PieceKind::kSgr) kind = PieceKind::kText;
    if (count > 0) {
      TPiece& last = piece[count - 1];
      if (last.kind == kind && last.len + n <= 255 &&
          (kind == PieceKind::kBytes || (kind == PieceKind::kText && first != '!'))) {
        last.len = static_cast<std::uint8_t>(last.len + n);
        last.cols = static_cast<std::uint8_t>(last.cols + cols);
        return;
      }
    }
    piece[count++] = TPiece{kind, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(cols)};
  }
};

constexpr PieceKind PieceKindOf(const Token& t) {
  switch (t.kind) {
    case TokenKind::kText:
    case TokenKind::kAt:
      return PieceKind::kText;
    case TokenKind::kControl:
      return PieceKind::kControl;
    case TokenKind::kMarker:
      return PieceKind::kMarker;
    case TokenKind::kCsi:
      if (!t.whole || t.gap) return PieceKind::kBytes;
      return t.final_byte() == 'm' ? PieceKind::kSgr : PieceKind::kCsi;
    default:
      return PieceKind::kBytes;
  }
}

namespace tokenizer_detail {

// How the tokenizer sees a byte outside any sequence.
enum : std::uint8_t { kClassText, kClassControl, kClassMarker, kClassAt, kClassEsc };
constexpr std::array<std::uint8_t, 256> MakeClasses(bool codes) {
  std::array<std::uint8_t, 256> t{};
  for (int c : {1, 2, 7, 8, 10, 12, 13}) t[c] = kClassControl;
  for (int c : {18, 19, 20}) t[c] = kClassMarker;
  t[27] = kClassEsc;
  if (codes) t['@'] = kClassAt;
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kClassesCodes = MakeClasses(true);
inline constexpr std::array<std::uint8_t, 256> kClassesPlain = MakeClasses(false);
// The bytes that end a text token: those of another class, and "!".
constexpr std::array<bool, 256> MakeStops(bool codes) {
  std::array<bool, 256> t{};
  const std::array<std::uint8_t, 256> classes = MakeClasses(codes);
  for (int c = 0; c < 256; ++c) t[c] = classes[c] != kClassText;
  t['!'] = true;
  return t;
}
inline constexpr std::array<bool, 256> kStopsCodes = MakeStops(true);
inline constexpr std::array<bool, 256> kStopsPlain = MakeStops(false);

}  // namespace tokenizer_detail

class AnsiTokenizer {
 public:
  // Colour codes and "@" signs are tokens only while `codes` is on.
  void SetCodes(bool codes) {
    using namespace tokenizer_detail;
    classes_ = codes ? kClassesCodes.data() : kClassesPlain.data();
    stops_ = codes ? kStopsCodes.data() : kStopsPlain.data();
  }
  TEscParser& Carry() { return esc_; }

  // The text to split next; the carried sequence state goes on.
  void Start(const unsigned char* p, std::size_t n) {
    text_ = p;
    n_ = n;
    pos_ = 0;
  }
  const unsigned char* text() const { return text_; }
  std::size_t size() const { return n_; }
  std::size_t pos() const { return pos_; }
  // Where the next token begins: the layer above may take bytes itself
  // (a variable's name) or hand back part of a token it did not use.
  void SetPos(std::size_t pos) { pos_ = pos; }
  // Bytes of the text from p on.
  std::size_t Readable(const unsigned char* p) const { return n_ - static_cast<std::size_t>(p - text_); }

  // The next token; false at the end of the text.
  bool Next(Token& t) {
    using namespace tokenizer_detail;
    if (pos_ == n_) return false;
    const unsigned char* p = text_ + pos_;
    const std::size_t avail = n_ - pos_;
    t.p = p;
    if (esc_.st != TEscState::st_normal) {
      if (*p != 27) {
        Sequence(t);
        pos_ += t.n;
        return true;
      }
      esc_.st = TEscState::st_normal;  // a new sequence: the old one never ended
    }
    switch (classes_[*p]) {
      case kClassText:
        t.kind = TokenKind::kText;
        t.n = 1 + FindStopByte(p + 1, avail - 1, stops_, '@', '!');
        break;
      case kClassControl:
        t.kind = TokenKind::kControl;
        t.n = 1;
        break;
      case kClassMarker:
        t.kind = TokenKind::kMarker;
        t.n = 1;
        break;
      case kClassAt:
        if (const int attr = LiveColorAttr(p, avail); attr >= 0) {
          t.kind = TokenKind::kColour;
          t.attr = static_cast<std::uint8_t>(attr);
          t.n = 4;
        } else {
          t.kind = TokenKind::kAt;
          t.n = 1;
        }
        break;
      default:
        Escape(t, p, avail);
        break;
    }
    pos_ += t.n;
    return true;
  }

  // The parameters of a CSI token: read from its bytes, or as carried.
  void Params(const Token& t, CsiParams& out) const {
    if (!t.carried) {
      ReadCsiParams(t, out);
      return;
    }
    out = carried_;
  }

 private:
  // ESC at p[0], outside any sequence.
  void Escape(Token& t, const unsigned char* p, std::size_t avail) {
#if QV_HAVE_SSE2
    // A colour or cursor sequence fits in sixteen bytes: one look at all of
    // them finds the final byte, the semicolons and so whether a fifth one
    // abandons it.
    if (avail >= 16 && p[1] == '[') {
      const __m128i v = Load16(p);
      const unsigned semis = BytesEqual(v, ';');
      const unsigned j = static_cast<unsigned>(std::countr_one(DigitBytes(v) | semis | 0b11));
      if (j < 16 && p[j] != 27) {
        const unsigned s = semis & ((1u << j) - 1);
        unsigned beyond_four = s;
        for (int k = 0; k < 4; ++k) beyond_four &= beyond_four - 1;
        if (beyond_four == 0) {
          t.kind = TokenKind::kCsi;
          t.n = j + 1;
          t.whole = true;
          t.gap = (s & s >> 1) != 0;
          t.carried = false;
          return;
        }
      }
    }
#endif
    Sequence(t);
  }
  // Any escape bytes that the look above did not settle: byte by byte, the
  // state carried in esc_. Starts at an ESC outside any sequence or inside
  // a sequence begun in an earlier text.
  void Sequence(Token& t);

  const std::uint8_t* classes_ = tokenizer_detail::kClassesCodes.data();
  const bool* stops_ = tokenizer_detail::kStopsCodes.data();
  TEscParser esc_;
  CsiParams carried_;
  const unsigned char* text_ = nullptr;
  std::size_t n_ = 0, pos_ = 0;
};

}  // namespace qv
