#include "output/screen_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "output/byte_scan.h"
#include "output/com_out.h"
#include "output/output_state.h"
#include "output/sgr_memo.h"

namespace qv {

namespace {

using enum TEscState;
using enum TRipState;

// Bytes that end a run of plain text: the controls the writer acts on, the
// hot-region markers, and "@" unless colour codes pass through.
constexpr std::array<bool, 256> MakeStops(bool at_stops) {
  std::array<bool, 256> t{};
  for (int c : {7, 8, 10, 12, 13, 27, 18, 19, 20}) t[c] = true;
  t['@'] = at_stops;
  return t;
}
constexpr std::array<bool, 256> kStopsAt = MakeStops(true);
constexpr std::array<bool, 256> kStopsPassThru = MakeStops(false);

constexpr bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// The colour sequences the writer has parsed. A memo, not state: an entry
// holds only what its bytes decide, so it outlives resets of the output
// state without changing any result.
SgrMemo gSgrMemo;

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

// One call of the screen writer. Cursor, attribute and parser live in
// members of this object during the call and go back to the output state
// before every hook and at the end.
class Writer {
 public:
  explicit Writer(OutputState& o) : o_(o), vs_(o.VirtualScreen) { Load(); }
  void Run(const unsigned char* p, std::size_t len);

 private:
  void Load() {
    x_ = o_.x;
    y_ = o_.y;
    c_ = o_.c;
    hs_ = o_.RipState;
    hcount_ = o_.RipCount;
    esc_ = o_.Esc;
    action_ = o_.AtColorAction;
    stops_ = action_ == acPassThru ? kStopsPassThru.data() : kStopsAt.data();
  }
  void Store() {
    o_.x = x_;
    o_.y = y_;
    o_.c = c_;
    o_.RipState = hs_;
    o_.RipCount = hcount_;
    o_.Esc = esc_;
  }
  bool Visible() const { return hs_ == rsNone || hs_ == rsRegion; }
  bool DisplayStopped() const { return o_.Hooks.DisplayStoppedProc && o_.Hooks.DisplayStoppedProc(); }

  void PlainRun();
  void Displayable(unsigned char b);
  void LineFeed();
  void ClearScreen();
  bool WholeSequence();
  bool KnownSgr(std::size_t start);
  void EscapeRun();
  void ApplyFinal(unsigned char final_byte, int n, const int* parms);
  bool HandleAt();

  OutputState& o_;
  TVirtualScreen& vs_;
  int x_ = 0, y_ = 0;
  std::uint8_t c_ = 7;
  TRipState hs_ = rsNone;
  std::uint8_t hcount_ = 0;
  TEscParser esc_;
  TAtColorAction action_ = acDisplay;
  const bool* stops_ = kStopsAt.data();

  const unsigned char* text_ = nullptr;
  std::size_t n_ = 0, pos_ = 0;
  // The interrupted text while an @-variable's expansion is written.
  bool in_expansion_ = false;
  const unsigned char* resume_text_ = nullptr;
  std::size_t resume_n_ = 0, resume_pos_ = 0;
  unsigned char AtString[80];
};

void Writer::Run(const unsigned char* p, std::size_t len) {
  text_ = p;
  n_ = len;
  pos_ = 0;
  for (;;) {
    while (pos_ < n_) {
      if (esc_.st != st_normal || text_[pos_] == 27) {
        if (esc_.st != st_normal || !WholeSequence()) EscapeRun();
        continue;
      }
      if (Visible() && !stops_[text_[pos_]]) {
        PlainRun();
        continue;
      }
      const unsigned char b = text_[pos_++];
      switch (b) {
        case 7:
          // Never for the caller: the caller's bell is the explicit beep.
          if (o_.Hooks.LocalBellProc) o_.Hooks.LocalBellProc();
          continue;
        case 8:
          OutChar(o_, b);
          if (x_ > 0) --x_;
          continue;
        case 13:
          OutChar(o_, b);
          x_ = 0;
          continue;
        case 12:
          OutChar(o_, b);
          ClearScreen();
          continue;
        case 10:
          OutChar(o_, b);
          LineFeed();
          continue;
        case '@':
          if (action_ != acPassThru) {
            if (!HandleAt()) {
              Store();
              return;
            }
            continue;
          }
          break;
        default:
          break;
      }
      OutChar(o_, b);
      Displayable(b);
    }
    if (!in_expansion_) break;
    in_expansion_ = false;
    text_ = resume_text_;
    n_ = resume_n_;
    pos_ = resume_pos_;
  }
  Store();
}

// A run of bytes that are only shown: cells are written a row piece at a
// time and the bytes go to the caller-bound buffer as a block.
void Writer::PlainRun() {
  const std::size_t end = pos_ + 1 + FindStopByte(text_ + pos_ + 1, n_ - pos_ - 1, stops_, '@');
  TComOutBuffer& out = o_.ComOutBuffer;
#if QV_HAVE_SSE2
  // A short run with room for a whole block everywhere (see CopyShortRun).
  const bool block_fits =
      n_ - pos_ >= 16 && x_ + 16 <= kScreenCols && out.ComOutBufLen + 16u <= kComOutBufSize;
  if (end - pos_ <= 16 && block_fits) {
    const std::size_t k = end - pos_;
    CopyShortRun(&vs_.At(y_, x_), out.ComOutBuf + out.ComOutBufLen, text_ + pos_, k, c_);
    out.ComOutBufLen = static_cast<std::uint8_t>(out.ComOutBufLen + k);
    if (out.ComOutBufLen == kComOutBufSize) ComOut();
    pos_ = end;
    x_ += static_cast<int>(k);
    if (x_ == kScreenCols) {
      x_ = 0;
      LineFeed();
    }
    return;
  }
#endif
  while (pos_ < end) {
    std::size_t k = std::min(end - pos_, static_cast<std::size_t>(kScreenCols - x_));
    k = std::min(k, kComOutBufSize - out.ComOutBufLen);
    CopyRun(&vs_.At(y_, x_), out.ComOutBuf + out.ComOutBufLen, text_ + pos_, k, c_);
    out.ComOutBufLen = static_cast<std::uint8_t>(out.ComOutBufLen + k);
    if (out.ComOutBufLen == kComOutBufSize) ComOut();
    pos_ += k;
    x_ += static_cast<int>(k);
    if (x_ == kScreenCols) {
      x_ = 0;
      LineFeed();
      return;  // the hook may have changed the state a run depends on
    }
  }
}

void Writer::Displayable(unsigned char b) {
  if (IsRipMarker(b)) {
    hs_ = hs_ == rsNone ? rsCount : rsNone;
    return;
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
      return;
    case rsIgnore:
      if (--hcount_ == 0) hs_ = rsRegion;
      return;
    case rsNone:
    case rsRegion:
      vs_.At(y_, x_) = TScreenCell{b, c_};
      if (++x_ == kScreenCols) {
        x_ = 0;
        LineFeed();
      }
      return;
  }
}

void Writer::LineFeed() {
  if (y_ < kScreenRows - 1) {
    ++y_;
  } else {
    o_.History.AddScrollbackLine(vs_.Row(0));
    if (o_.ScrollbackLine > 0) --o_.ScrollbackLine;
    vs_.ScrollUp(c_);
  }
  Store();
  PostLineFeed();
  Load();
}

void Writer::ClearScreen() {
  o_.origin = 0;
  AddScrollBackScreen();
  vs_.BlankAll(c_);
  x_ = 0;
  y_ = 0;
}

// Escape sequences: all their bytes go to the caller as they are; the final
// byte of a CSI sequence acts on the mirror.
//
// ESC "[" parameters final, all within the text: the common case, done in
// two passes (find the final byte, then read the parameters) so that no
// branch depends on where the digits and semicolons fall.
bool Writer::WholeSequence() {
  const std::size_t start = pos_;
  if (n_ - start < 3 || text_[start + 1] != '[') return false;
  if (n_ - start >= 16 && KnownSgr(start)) return true;
  const std::size_t j = start + 2 + ParamSpan(text_ + start + 2, n_ - start - 2, false);
  if (j == n_) return false;  // goes on in the next write
  const unsigned char final_byte = text_[j];
  // A colour sequence KnownSgr would look up next time.
  const bool memo = final_byte == 'm' && j + 1 - start <= 16 && n_ - start >= 16;
  int parms[MaxParms + 1] = {};
  int index = 0;
  unsigned cur = 0;
  int digit = 0;
  for (std::size_t k = start + 2; k < j; ++k) {
    const unsigned char c = text_[k];
    const int d = c != ';';
    const unsigned val =
        d ? ((cur * 10 + (static_cast<unsigned>(c) - '0')) & 0xFF) : cur;  // one byte: wraps at 256
    parms[index] = static_cast<int>(val);
    index += d ^ 1;
    cur = d ? val : 0;
    digit = d;
    if (index == MaxParms) {  // a sixth parameter: not a sequence we follow
      pos_ = k + 1;
      esc_.st = st_normal;
      ComOutAppendShort(o_, text_ + start, pos_ - start, n_ - start);
      return true;
    }
  }
  pos_ = j + 1;
  if (final_byte == 27) {  // a new sequence begins: this one had no final byte
    pos_ = j;
    ComOutAppendShort(o_, text_ + start, pos_ - start, n_ - start);
    return true;
  }
  esc_.st = st_normal;
  ComOutAppendShort(o_, text_ + start, pos_ - start, n_ - start);
  SgrEffect effect;
  if (memo && ComposeSgr(index + digit, parms, effect)) {
    gSgrMemo.Store(SgrMemo::MakeKey(text_ + start, j + 1 - start), effect);
  }
  ApplyFinal(final_byte, index + digit, parms);
  return true;
}

// ESC "[" at start, sixteen bytes readable: when they hold a whole colour
// sequence that the memo knows, carries it out. With vectors one load
// serves the search for the final byte and the memo's key.
bool Writer::KnownSgr(std::size_t start) {
#if QV_HAVE_SSE2
  const __m128i v = Load16(text_ + start);
  const unsigned j = static_cast<unsigned>(std::countr_one(DigitBytes(v) | BytesEqual(v, ';') | 0b11));
  if (j >= 16 || text_[start + j] != 'm') return false;
  const SgrMemo::Key key = SgrMemo::MakeKey(v, j + 1);
#else
  const std::size_t j = 2 + ParamSpan(text_ + start + 2, 14, false);
  if (j >= 16 || text_[start + j] != 'm') return false;
  const SgrMemo::Key key = SgrMemo::MakeKey(text_ + start, j + 1);
#endif
  const SgrEffect* e = gSgrMemo.Find(key);
  if (e == nullptr) return false;
  // The attribute first: nothing of the look-up stays live across the send
  // the append may make.
  c_ = static_cast<std::uint8_t>((c_ & e->keep) | e->set);
  pos_ = start + j + 1;
  ComOutAppendShort(o_, text_ + start, j + 1, n_ - start);
  return true;
}

// Any other escape sequence, and one split over writes: byte by byte, the
// parser's state kept in esc_ between writes.
void Writer::EscapeRun() {
  const std::size_t start = pos_;
  // The parser in locals while it runs; back to esc_ on the way out, the
  // parameters only while a sequence is still open.
  TEscState st = esc_.st;
  int index = 0;
  int digit = 0;
  int parms[MaxParms + 1] = {};  // one spare slot: a sixth parameter is counted, then refused
  if (st == st_parm) {           // a sequence begun in an earlier write
    index = esc_.ParmIndex;
    digit = esc_.GotDigit;
    for (int k = 0; k < MaxParms; ++k) parms[k] = esc_.Parms[k];
  }
  while (pos_ < n_) {
    if (st == st_parm) {
      // Digits and semicolons without branches on which is which: the mix
      // of the two in colour sequences defeats any prediction.
      while (pos_ < n_) {
        const unsigned char b = text_[pos_];
        const unsigned v = static_cast<unsigned>(b) - '0';
        const int d = v <= 9;
        const int semi = b == ';';
        if ((d | semi) == 0) break;
        ++pos_;
        parms[index] = static_cast<int>((static_cast<unsigned>(parms[index]) * (1 + 9 * d) + v * d) & 0xFF);
        digit = (digit | d) & (semi ^ 1);
        index += semi;
        if (index == MaxParms) {  // a sixth parameter: not a sequence we follow
          esc_.st = st_normal;
          ComOutAppend(o_, text_ + start, pos_ - start);
          return;
        }
      }
      if (pos_ == n_) break;  // the sequence goes on in the next write
      const unsigned char b = text_[pos_++];
      if (b == 27) {
        st = st_esc;
        continue;
      }
      esc_.st = st_normal;
      ComOutAppend(o_, text_ + start, pos_ - start);
      ApplyFinal(b, index + digit, parms);
      return;
    }
    const unsigned char b = text_[pos_++];
    if (b == 27) {
      st = st_esc;  // whatever state it was in
    } else if (st == st_esc && b == '[') {
      st = st_parm;
      index = 0;
      digit = 0;
      for (int& p : parms) p = 0;
    } else {
      st = st_normal;  // not a sequence we follow; not shown locally
      break;
    }
  }
  esc_.st = st;
  if (st == st_parm) {
    esc_.ParmIndex = static_cast<std::uint8_t>(index);
    esc_.GotDigit = digit != 0;
    for (int k = 0; k < MaxParms; ++k) esc_.Parms[k] = static_cast<std::uint8_t>(parms[k]);
  }
  ComOutAppend(o_, text_ + start, pos_ - start);
}

void Writer::ApplyFinal(unsigned char final_byte, int n, const int* parms) {
  const int p0 = parms[0], p1 = parms[1];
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
        const int p = parms[i];
        if (p == 7) {  // reverse: the colours swap, bright goes, blink stays
          c_ = static_cast<std::uint8_t>((c_ & 0x80) | (c_ & 0x07) << 4 | (c_ >> 4 & 0x07));
        } else {
          c_ = static_cast<std::uint8_t>((c_ & kSgrEffect[p].keep) | kSgrEffect[p].set);
        }
      }
      break;
    case 's':
      o_.save = TCursorPos{x_, y_};
      break;
    case 'u':
      x_ = o_.save.x;
      y_ = o_.save.y;
      break;
    default:
      break;
  }
}

// An "@" in the text (pos_ is just past it). False when the variable's
// handler stopped the display: the rest of the text is dropped.
bool Writer::HandleAt() {
  const unsigned char* at = text_ + pos_ - 1;
  const std::size_t avail = n_ - (pos_ - 1);
  if (const int attr = LiveColorAttr(at, avail); attr >= 0) {
    if (action_ == acDisplay) {
      c_ = static_cast<std::uint8_t>(attr);
      AppendAnsiColor(o_, c_);
    }
    pos_ += 3;
    return true;
  }
  if (!in_expansion_) {
    // The name runs to the next "@", at most 8 characters away.
    const std::size_t limit = std::min<std::size_t>(avail - 1, kMaxAtNameLength + 1);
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
        o_.AtNodeAtNumber = static_cast<std::uint16_t>(node);
        number = AtNodeVarNumber;
      }
      if (number >= 0) {
        Store();
        const std::string s = GetAtCode(static_cast<std::uint16_t>(number));
        Load();
        pos_ += len + 1;
        if (DisplayStopped()) return false;
        if (!s.empty()) {
          const std::size_t m = std::min(s.size(), sizeof AtString);
          std::memcpy(AtString, s.data(), m);
          resume_text_ = text_;
          resume_n_ = n_;
          resume_pos_ = pos_;
          in_expansion_ = true;
          text_ = AtString;
          n_ = m;
          pos_ = 0;
        }
        return true;
      }
    }
  }
  OutChar(o_, '@');
  Displayable('@');
  return true;
}

}  // namespace

void ScreenWrite(const unsigned char* p, std::size_t len) {
  Writer w(Out());
  w.Run(p, len);
}

void AddScrollBackScreen() {
  OutputState& o = Out();
  for (int r = 0; r < kScreenRows; ++r) {
    o.History.AddScrollbackLine(o.VirtualScreen.Row(r));
    if (o.ScrollbackLine > 0) --o.ScrollbackLine;
  }
  o.History.EndAddScrollbackLines(false);
}

}  // namespace qv
