#include "output/screen_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "output/ansi_tokenizer.h"
#include "output/byte_scan.h"
#include "output/com_out.h"
#include "output/output_state.h"
#include "output/sgr_memo.h"

namespace qv {

namespace {

using enum TRipState;

constexpr bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// The colour sequences the writer has parsed. A memo, not state: an entry
// holds only what its bytes decide, so it outlives resets of the output
// state without changing any result.

// Blocks of 16, 8 or 4 characters into cells and into the caller-bound
// buffer.
#if QV_HAVE_SSE2
inline void CopyBlock16(TScreenCell* cell, unsigned char* dst, const unsigned char* src, __m128i attr) {
  const __m128i v = Load16(src);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(v, attr));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 8), _mm_unpackhi_epi8(v, attr));
}
inline void CopyBlock8(TScreenCell* cell, unsigned char* dst, const unsigned char* src, __m128i attr) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(v, attr));
}
inline void CopyBlock4(TScreenCell* cell, unsigned char* dst, const unsigned char* src, __m128i attr) {
  std::uint32_t four;
  std::memcpy(&four, src, 4);
  std::memcpy(dst, &four, 4);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cell),
                   _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), attr));
}

// A run of k <= 16 characters, without a branch on k: the text's next 16
// bytes may be read, the caller-bound buffer has room for 16 (bytes past
// the run there are not part of it), and 16 cells of the row follow; the
// cells past the run are written back as they were. ANSI art is short runs
// of random length between colour changes.
inline void CopyShortRun(TScreenCell* cell, unsigned char* dst, const unsigned char* src, std::size_t k,
                         std::uint8_t attr) {
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  const __m128i v = Load16(src);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  const __m128i count = _mm_set1_epi16(static_cast<short>(k));
  const __m128i in_lo = _mm_cmpgt_epi16(count, _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
  const __m128i in_hi = _mm_cmpgt_epi16(count, _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15));
  auto* c = reinterpret_cast<__m128i*>(cell);
  const __m128i old_lo = _mm_loadu_si128(c), old_hi = _mm_loadu_si128(c + 1);
  const __m128i new_lo = _mm_unpacklo_epi8(v, a), new_hi = _mm_unpackhi_epi8(v, a);
  _mm_storeu_si128(c, _mm_or_si128(_mm_and_si128(in_lo, new_lo), _mm_andnot_si128(in_lo, old_lo)));
  _mm_storeu_si128(c + 1, _mm_or_si128(_mm_and_si128(in_hi, new_hi), _mm_andnot_si128(in_hi, old_hi)));
}
#endif

// k characters into cells of one attribute and into the caller-bound
// buffer; the three ranges never overlap. Every shown byte passes here, so
// the cells are made a block at a time by interleaving the characters with
// the attribute. A run that is no whole number of blocks ends with a block
// that overlaps the one before it: those cells are written twice, with the
// same values, and nothing outside the run is touched.
void CopyRun(TScreenCell* __restrict cell, unsigned char* __restrict dst, const unsigned char* __restrict src,
             std::size_t k, std::uint8_t attr) {
#if QV_HAVE_SSE2
  static_assert(sizeof(TScreenCell) == 2 && offsetof(TScreenCell, Ch) == 0);
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  if (k >= 16) {
    for (std::size_t i = 0; i + 16 <= k; i += 16) CopyBlock16(cell + i, dst + i, src + i, a);
    if (k % 16 != 0) CopyBlock16(cell + k - 16, dst + k - 16, src + k - 16, a);
    return;
  }
  if (k >= 8) {
    CopyBlock8(cell, dst, src, a);
    CopyBlock8(cell + k - 8, dst + k - 8, src + k - 8, a);
    return;
  }
  if (k >= 4) {
    CopyBlock4(cell, dst, src, a);
    CopyBlock4(cell + k - 4, dst + k - 4, src + k - 4, a);
    return;
  }
#endif
  for (std::size_t i = 0; i < k; ++i) {
    const unsigned char b = src[i];
    dst[i] = b;
    cell[i] = TScreenCell{b, attr};
  }
}

// One call of the screen writer: the tokens of the text, and of an
// @-variable's expansion within it, act on the mirror and go to the
// caller-bound buffer with their kinds. Cursor, attribute and the
// tokenizer's place live in members of this object during the call and go
// back to the output state before every hook and at the end.
class Writer {
 public:
  explicit Writer(OutputState& o) : o_(o), s_(o.Stream), m_(o.Mirror), vs_(o.Mirror.VirtualScreen) { Load(); }
  void Run(const unsigned char* p, std::size_t len);

 private:
  void Load() {
    x_ = m_.x;
    y_ = m_.y;
    c_ = m_.c;
    hs_ = m_.RipState;
    hcount_ = m_.RipCount;
    tok_.Carry() = s_.Esc;
    action_ = s_.AtColorAction;
    tok_.SetCodes(action_ != acPassThru);
  }
  void Store() {
    m_.x = x_;
    m_.y = y_;
    m_.c = c_;
    m_.RipState = hs_;
    m_.RipCount = hcount_;
    s_.Esc = tok_.Carry();
  }
  bool Visible() const { return hs_ == rsNone || hs_ == rsRegion; }
  bool DisplayStopped() const { return o_.Hooks.DisplayStoppedProc && o_.Hooks.DisplayStoppedProc(); }

  void Text(const Token& t);
  bool PlainRun(const unsigned char*& p, const unsigned char* end);
  void Control(unsigned char b);
  bool Displayable(unsigned char b);
  bool At(const Token& t);
  void Csi(const Token& t);
  void ApplyFinal(unsigned char final_byte, const CsiParams& params);
  void LineFeed();
  void ClearScreen();

  OutputState& o_;
  OutputStream& s_;
  MirrorState& m_;
  TVirtualScreen& vs_;
  int x_ = 0, y_ = 0;
  std::uint8_t c_ = 7;
  TRipState hs_ = rsNone;
  std::uint8_t hcount_ = 0;
  TAtColorAction action_ = acDisplay;
  AnsiTokenizer tok_;

  // The interrupted text while an @-variable's expansion is written.
  bool in_expansion_ = false;
  const unsigned char* resume_text_ = nullptr;
  std::size_t resume_n_ = 0, resume_pos_ = 0;
  unsigned char AtString[80];
};

void Writer::Run(const unsigned char* p, std::size_t len) {
  tok_.Start(p, len);
  Token t;
  for (;;) {
    while (tok_.Next(t)) {
      switch (t.kind) {
        case TokenKind::kText:
          Text(t);
          break;
        case TokenKind::kControl:
          Control(t.p[0]);
          break;
        case TokenKind::kMarker:
          OutChar(o_, t.p[0], PieceKind::kMarker);
          Displayable(t.p[0]);
          break;
        case TokenKind::kAt:
          if (!At(t)) {
            Store();
            return;
          }
          break;
        case TokenKind::kColour:
          if (action_ == acDisplay) {
            c_ = t.attr;
            AppendAnsiColor(o_, c_);
          }
          break;
        case TokenKind::kCsi:
          Csi(t);
          break;
        case TokenKind::kEscape:
          // No effect on the mirror; not shown locally.
          ComOutAppendShort(o_, t.p, t.n, tok_.Readable(t.p), PieceKind::kBytes);
          break;
      }
    }
    if (!in_expansion_) break;
    in_expansion_ = false;
    tok_.Start(resume_text_, resume_n_);
    tok_.SetPos(resume_pos_);
  }
  Store();
}

// Text: shown, unless hot-region markup hides it, and passed on.
void Writer::Text(const Token& t) {
  const unsigned char* p = t.p;
  const unsigned char* const end = p + t.n;
  while (p < end) {
    bool fed = false;
    if (Visible()) {
      fed = PlainRun(p, end);
    } else {
      const unsigned char b = *p++;
      OutChar(o_, b, PieceKind::kText);
      fed = Displayable(b);
    }
    if (fed && p < end) {
      // The line-feed hook may have changed what the rest of the text is
      // (its own output may have left a sequence open): it is read again.
      tok_.SetPos(static_cast<std::size_t>(p - tok_.text()));
      return;
    }
  }
}

// Shown bytes from p up to end: cells are written a row piece at a time and
// the bytes go to the caller-bound buffer as a block. True when the run
// reached column 80 and the line feed ran; p is then just past that column.
bool Writer::PlainRun(const unsigned char*& p, const unsigned char* end) {
  TComOutBuffer& out = s_.ComOutBuffer;
#if QV_HAVE_SSE2
  // A short run with room for a whole block everywhere (see CopyShortRun).
  const std::size_t k = static_cast<std::size_t>(end - p);
  if (k <= 16 && tok_.Readable(p) >= 16 && x_ + 16 <= kScreenCols &&
      out.ComOutBufLen + 16u <= kComOutBufSize) {
    CopyShortRun(&vs_.At(y_, x_), out.ComOutBuf + out.ComOutBufLen, p, k, c_);
    out.ComOutBufLen = static_cast<std::uint8_t>(out.ComOutBufLen + k);
    AddPiece(s_, PieceKind::kText, k, p[0]);
    if (out.ComOutBufLen == kComOutBufSize) ComOut();
    p = end;
    x_ += static_cast<int>(k);
    if (x_ == kScreenCols) {
      x_ = 0;
      LineFeed();
      return true;
    }
    return false;
  }
#endif
  while (p < end) {
    std::size_t k = std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(kScreenCols - x_));
    k = std::min(k, kComOutBufSize - out.ComOutBufLen);
    CopyRun(&vs_.At(y_, x_), out.ComOutBuf + out.ComOutBufLen, p, k, c_);
    out.ComOutBufLen = static_cast<std::uint8_t>(out.ComOutBufLen + k);
    AddPiece(s_, PieceKind::kText, k, p[0]);
    if (out.ComOutBufLen == kComOutBufSize) ComOut();
    p += k;
    x_ += static_cast<int>(k);
    if (x_ == kScreenCols) {
      x_ = 0;
      LineFeed();
      return true;
    }
  }
  return false;
}

void Writer::Control(unsigned char b) {
  switch (b) {
    case 7:
      // Never for the caller: the caller's bell is the explicit beep.
      if (o_.Hooks.LocalBellProc) o_.Hooks.LocalBellProc();
      return;
    case 8:
      OutChar(o_, b, PieceKind::kControl);
      if (x_ > 0) --x_;
      return;
    case 13:
      OutChar(o_, b, PieceKind::kControl);
      x_ = 0;
      return;
    case 12:
      OutChar(o_, b, PieceKind::kControl);
      ClearScreen();
      return;
    case 10:
      OutChar(o_, b, PieceKind::kControl);
      LineFeed();
      return;
    default:
      // Control A and B mean something to a RIP terminal only; the local
      // screen shows them as characters.
      OutChar(o_, b, PieceKind::kControl);
      Displayable(b);
      return;
  }
}

// A byte the mirror shows unless hot-region markup hides it. True when it
// filled column 80 and the line feed ran.
bool Writer::Displayable(unsigned char b) {
  if (IsRipMarker(b)) {
    hs_ = hs_ == rsNone ? rsCount : rsNone;
    return false;
  }
  switch (hs_) {
    case rsCount:
      if (!IsDigit(b)) {
        hs_ = rsNone;
      } else if (b == '0') {
        hs_ = rsRegion;
      } else {
        hs_ = rsIgnore;
        hcount_ = static_cast<std::uint8_t>(b - '0');
      }
      return false;
    case rsIgnore:
      if (--hcount_ == 0) hs_ = rsRegion;
      return false;
    case rsNone:
    case rsRegion:
      vs_.At(y_, x_) = TScreenCell{b, c_};
      if (++x_ == kScreenCols) {
        x_ = 0;
        LineFeed();
        return true;
      }
      return false;
  }
  return false;
}

void Writer::LineFeed() {
  if (y_ < kScreenRows - 1) {
    ++y_;
  } else {
    m_.History.AddScrollbackLine(vs_.Row(0));
    if (m_.ScrollbackLine > 0) --m_.ScrollbackLine;
    vs_.ScrollUp(c_);
  }
  Store();
  PostLineFeed();
  Load();
}

void Writer::ClearScreen() {
  m_.origin = 0;
  AddScrollBackScreen();
  vs_.BlankAll(c_);
  x_ = 0;
  y_ = 0;
}

// A CSI sequence: all its bytes go to the caller as they are; its final
// byte acts on the mirror. A colour sequence seen before is looked up by
// its bytes instead of read.
void Writer::Csi(const Token& t) {
  const std::size_t readable = tok_.Readable(t.p);
  const unsigned char final_byte = t.final_byte();
  const bool memo = final_byte == 'm' && t.whole && t.n <= 16 && readable >= 16;
  SgrMemo::Key key{};
  if (memo) {
    key = SgrMemo::MakeKey(t.p, t.n);
    if (const SgrEffect* e = Out().Sgr.Find(key)) {
      // The attribute first: nothing of the look-up stays live across the
      // send the append may make.
      c_ = static_cast<std::uint8_t>((c_ & e->keep) | e->set);
      ComOutAppendShort(o_, t.p, t.n, readable, PieceKindOf(t));
      return;
    }
  }
  CsiParams params;
  tok_.Params(t, params);
  ComOutAppendShort(o_, t.p, t.n, readable, PieceKindOf(t));
  SgrEffect effect;
  if (memo && ComposeSgr(params.count, params.v, effect)) Out().Sgr.Store(key, effect);
  ApplyFinal(final_byte, params);
}

void Writer::ApplyFinal(unsigned char final_byte, const CsiParams& params) {
  const int n = params.count;
  const int p0 = params.v[0], p1 = params.v[1];
  switch (final_byte) {
    case 'A':
      y_ = std::max(0, y_ - (n == 0 ? 1 : p0));
      break;
    case 'B':
      y_ = std::min(kScreenRows - 1, y_ + (n == 0 ? 1 : p0));
      break;
    case 'C':
      x_ = std::min(kScreenCols - 1, x_ + (n == 0 ? 1 : p0));
      break;
    case 'D':
      x_ = std::max(0, x_ - (n == 0 ? 1 : p0));
      break;
    case 'H':
    case 'f': {
      const int row = (n == 0 ? 1 : p0) - 1;
      const int col = (n < 2 ? 1 : p1) - 1;
      if (row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols) {
        y_ = row;
        x_ = col;
      }
      break;
    }
    case 'J':
      if (p0 == 0) {
        vs_.BlankToEos(y_, x_, c_);
      } else if (p0 == 2) {
        ClearScreen();
      }
      break;
    case 'K':
      vs_.BlankToEol(y_, x_, c_);
      break;
    case 'm':
      for (int i = 0; i < n; ++i) {
        const int p = params.v[i];
        if (p == 7) {  // reverse: the colours swap, bright goes, blink stays
          c_ = static_cast<std::uint8_t>((c_ & 0x80) | (c_ & 0x07) << 4 | (c_ >> 4 & 0x07));
        } else {
          c_ = static_cast<std::uint8_t>((c_ & kSgrEffect[p].keep) | kSgrEffect[p].set);
        }
      }
      break;
    case 's':
      m_.save = TCursorPos{x_, y_};
      break;
    case 'u':
      x_ = m_.save.x;
      y_ = m_.save.y;
      break;
    default:
      break;
  }
}

// An "@" that is no colour code: an @-variable's name may follow. False
// when the variable's handler stopped the display: the rest of the text is
// dropped.
bool Writer::At(const Token& t) {
  if (!in_expansion_) {
    // The name runs to the next "@", at most 8 characters away.
    const unsigned char* at = t.p;
    const std::size_t limit = std::min<std::size_t>(tok_.Readable(at) - 1, kMaxAtNameLength + 1);
    std::size_t len = 0;
    while (len < limit && at[1 + len] != '@') ++len;
    if (len < limit && len >= 1) {
      const std::string_view name(reinterpret_cast<const char*>(at + 1), len);
      int number = FindAtVar(name, NumScreenAtVars);
      if (number < 0 && len >= 5 && len <= 7 && name.starts_with("NODE") &&
          std::all_of(name.begin() + 4, name.end(),
                      [](char d) { return IsDigit(static_cast<unsigned char>(d)); })) {
        int node = 0;
        for (char d : name.substr(4)) node = node * 10 + (d - '0');
        s_.AtNodeAtNumber = static_cast<std::uint16_t>(node);
        number = AtNodeVarNumber;
      }
      if (number >= 0) {
        Store();
        const std::string s = GetAtCode(static_cast<std::uint16_t>(number));
        Load();
        tok_.SetPos(tok_.pos() + len + 1);  // past the name and its "@"
        if (DisplayStopped()) return false;
        if (!s.empty()) {
          const std::size_t m = std::min(s.size(), sizeof AtString);
          std::memcpy(AtString, s.data(), m);
          resume_text_ = tok_.text();
          resume_n_ = tok_.size();
          resume_pos_ = tok_.pos();
          in_expansion_ = true;
          tok_.Start(AtString, m);
        }
        return true;
      }
    }
  }
  OutChar(o_, '@', PieceKind::kText);
  Displayable('@');
  return true;
}

}  // namespace

void ScreenWrite(const unsigned char* p, std::size_t len) {
  Writer w(Out());
  w.Run(p, len);
}

void AddScrollBackScreen() {
  MirrorState& m = Out().Mirror;
  for (int r = 0; r < kScreenRows; ++r) {
    m.History.AddScrollbackLine(m.VirtualScreen.Row(r));
    if (m.ScrollbackLine > 0) --m.ScrollbackLine;
  }
  m.History.EndAddScrollbackLines(false);
}

}  // namespace qv
