#include "output/rip_filter.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "output/byte_scan.h"

namespace qv {

namespace {

using enum RipParserType;

int MegaDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

std::uint8_t ToCursor(int v) { return static_cast<std::uint8_t>(std::clamp(v, 1, 255)); }

// Bytes that need a look in the text state; every other byte is visible text
// that only moves the column. '!' is visible except in column 1.
constexpr std::array<bool, 256> MakeRipSpecial() {
  std::array<bool, 256> t{};
  for (int c : {1, 2, 8, 10, 12, 13, 27, 18, 19, 20, int{'!'}}) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kRipSpecial = MakeRipSpecial();

// Final bytes that move or save the cursor; the rest leave it alone.
constexpr bool MovesRipCursor(unsigned char c) {
  switch (c) {
    case 'H':
    case 'f':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'J':
    case 'K':
    case 's':
    case 'u':
      return true;
    default:
      return false;
  }
}

// Set bits of every byte value (the machine's own count is not in the
// instruction set the program is built for).
constexpr std::array<std::uint8_t, 256> kBitCount = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(b)));
  return t;
}();

// Whether the parameter bytes p[0..n) (digits, ";", "=", "?") are ones the
// byte-by-byte parser takes without a reset: no two semicolons with only
// private-mode markers between them, and at most four semicolons.
bool ParamsNeedNoReset(const unsigned char* p, std::size_t n) {
  int semicolons = 0;
  int after_semicolon = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const int semi = p[k] == ';';
    if (semi & after_semicolon) return false;
    semicolons += semi;
    after_semicolon = semi | (after_semicolon & (p[k] >= '='));
  }
  return semicolons <= 4;
}

// ESC "[" at p[0..1]: the index of the final byte when the sequence ends
// within p[0..n) and the byte-by-byte parser would take its parameters
// without a reset (see ParamsNeedNoReset); 0 otherwise.
std::size_t FinalByteOfPlainSequence(const unsigned char* p, std::size_t n) {
#if QV_HAVE_SSE2
  // A colour sequence fits in sixteen bytes: one look at all of them. At the
  // end of the buffer zeros stand in for the bytes not there yet; they end
  // no sequence early, and a final byte found among them means the sequence
  // is incomplete.
  const __m128i v = n >= 16 ? Load16(p) : LoadPart16(p, n);
  const unsigned semis = BytesEqual(v, ';');
  const unsigned privates = BytesEqual(v, '=') | BytesEqual(v, '?');
  const unsigned j = static_cast<unsigned>(std::countr_one(DigitBytes(v) | semis | privates | 0b11));
  if (j < 16) {
    if (j >= n) return 0;
    const unsigned in_params = (1u << j) - 1;
    if ((privates & in_params) == 0) {
      const unsigned s = semis & in_params;
      // A branch, not a select: the checks almost always pass, and the
      // next sequence's search need not wait for them.
      if ((s & s >> 1) != 0 || kBitCount[s & 0xFF] + kBitCount[s >> 8] > 4) [[unlikely]] {
        return 0;
      }
      return j;
    }
    return ParamsNeedNoReset(p + 2, j - 2) ? j : 0;
  }
#endif
  // Longer parameter lists.
  const std::size_t end = 2 + ParamSpan(p + 2, n - 2, true);
  if (end == n || !ParamsNeedNoReset(p + 2, end - 2)) return 0;
  return end;
}

}  // namespace

std::string HexaTriDecimalSt(int W) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  W = std::clamp(W, 0, 36 * 36 - 1);
  return {kDigits[W / 36], kDigits[W % 36]};
}

int ConvertHexaTriDecimalNum(unsigned char c1, unsigned char c2) {
  const int d1 = MegaDigit(c1), d2 = MegaDigit(c2);
  if (d1 < 0 || d2 < 0) return -1;
  return d1 * 36 + d2;
}

void RipFilter::InitializeRip() {
  RipX = 1;
  RipY = 3;
  RipTop = RipLeft = 1;
  RipWidth = 80;
  RipHeight = 41;
  RipCharWidth = RipCharHeight = 8;
  RipWrap = true;
  RipSaveX = RipSaveY = 1;
  RipRegions = {};
  ActiveRipRegions = 0;
  StartRipRegion = 1;
  BuildingRegion = false;
  RegionCh = 0;
  RegionStartX = 0;
  GotRipSize = false;
  RipSize = 0;
  TempRipCmd = PString<10>{};
  SaveRipParserState = rsNone;
  RipCommand = TRipCommand::RIP_TEXT_WINDOW;
  RipParserData = {};
  RipParserIndex = 0;
  RipLine = false;
  ResetAnsiParser();
}

void RipFilter::ResetAnsiParser() {
  RipParserState = rsNone;
  for (PString<5>& p : RipParms) p.len = 0;
  RipParmIndex = 1;
}

void RipFilter::MoveRipCursor(int X, int Y) {
  RipX = ToCursor(X);
  RipY = ToCursor(Y);
}

int RipFilter::AdvancedColumn(int x, std::size_t k) const {
  if (k == 0) return x;
  const int width = RipWidth;
  if (x <= width && k <= static_cast<std::size_t>(width - x))
    return x + static_cast<int>(k);  // the usual case
  if (!RipWrap) return width;
  // One step from beyond the window lands in column 1.
  if (x > width) {
    x = 1;
    --k;
  }
  return static_cast<int>((static_cast<std::size_t>(x - 1) + k) % static_cast<std::size_t>(width)) + 1;
}

void RipFilter::AdvanceColumn() {
  if (RipX + 1 > RipWidth) {
    RipX = RipWrap ? 1 : RipWidth;
  } else {
    ++RipX;
  }
}

// ESC at p[0]: when the whole sequence is in p[0..n) and needs none of the
// parser's resets, carries it out and returns its length; otherwise 0 and
// the byte-by-byte parser takes it.
inline std::size_t RipFilter::WholeAnsiSequence(const unsigned char* p, std::size_t n) {
  if (n < 3 || p[1] != '[') return 0;
  const std::size_t j = FinalByteOfPlainSequence(p, n);
  if (j == 0) return 0;
  const unsigned char final_byte = p[j];
  if (IsRipMarker(final_byte)) return 0;  // dropped from the stream: byte by byte
  if (MovesRipCursor(final_byte)) [[unlikely]] {
    ActOnWholeSequence(p, j);
  }
  return j + 1;
}

// The sequence p[0..j] (ESC "[" ... final byte) with a final byte that moves
// the cursor: its parameters, as the parser would have collected them.
void RipFilter::ActOnWholeSequence(const unsigned char* p, std::size_t j) {
  int values[5] = {}, lengths[5] = {};
  int index = 0;
  for (std::size_t k = 2; k < j; ++k) {
    const unsigned char c = p[k];
    if (c == ';') {
      ++index;
    } else if (c >= '0' && c <= '9' && lengths[index] < 5) {
      values[index] = values[index] * 10 + (c - '0');
      ++lengths[index];
    }
  }
  ActOnAnsi(p[j], values, lengths);
}

std::size_t RipFilter::RipProcessor(unsigned char* SPtr, std::size_t StLen) {
  // Bytes are read at in[i] and the kept ones written at out, which never
  // passes in + i: a run that nothing before it was removed from stays put.
  const unsigned char* const in = SPtr;
  unsigned char* out = SPtr;
  std::size_t i = 0;
  while (i < StLen) {
    // Fast path: a whole ANSI sequence within the buffer.
    if (RipParserState == rsNone && in[i] == 27) {
      if (const std::size_t used = WholeAnsiSequence(in + i, StLen - i)) {
        if (out != SPtr + i) std::memmove(out, in + i, used);
        out += used;
        i += used;
        continue;
      }
    }
    // Fast path: a run of visible text outside any markup, or inside a
    // region after its command text, only moves the column, and nothing is
    // removed (StepText does the same to each of these bytes).
    if (RipParserState == rsNone && (!BuildingRegion || (GotRipSize && RipSize == 0))) {
      const std::size_t start = i;
      int x = RipX;
      for (;;) {
        const std::size_t run = FindStopByte(in + i, StLen - i, kRipSpecial.data(), '!');
        x = AdvancedColumn(x, run);
        i += run;
        if (i == StLen) break;
        // "!" starts a command line only in column 1.
        if (in[i] == '!' && x != 1) {
          x = AdvancedColumn(x, 1);
          ++i;
          continue;
        }
        // Line ends only move the cursor too (as in StepText).
        if (in[i] == 13) {
          x = 1;
          ++i;
          continue;
        }
        if (in[i] == 10) {
          NewLine();
          x = 1;
          ++i;
          continue;
        }
        break;
      }
      RipX = static_cast<std::uint8_t>(x);
      if (i != start) {
        if (out != SPtr + start) std::memmove(out, in + start, i - start);
        out += i - start;
        continue;
      }
    }
    // Fast path: the parameters of an ANSI sequence.
    if (RipParserState == rsGotBracket || RipParserState == rsGotSemiColon || RipParserState == rsGotParm) {
      // Parser state in locals: the parameter bytes are chars and would
      // otherwise force it back to memory after every digit.
      RipParserType st = RipParserState;
      int index = RipParmIndex;
      PString<5>* p = &RipParms[index - 1];
      int len = p->len;
      bool ended = false;
      while (i < StLen) {
        const unsigned char c = in[i++];
        if (c >= '0' && c <= '9') {
          *out++ = c;
          if (len < static_cast<int>(p->kMax)) p->data[len++] = static_cast<char>(c);
          st = rsGotParm;
          continue;
        }
        if (IsRipMarker(c)) continue;  // never for the caller, not part of the sequence
        *out++ = c;
        p->len = static_cast<std::uint8_t>(len);
        RipParserState = st;
        RipParmIndex = index;
        StepAnsi(c);
        st = RipParserState;
        index = RipParmIndex;
        if (st == rsNone) {
          ended = true;
          break;
        }
        p = &RipParms[index - 1];
        len = p->len;
      }
      if (!ended) {
        p->len = static_cast<std::uint8_t>(len);
        RipParserState = st;
        RipParmIndex = index;
      }
      continue;
    }
    const unsigned char c = in[i++];
    bool keep = true;
    if (IsRipMarker(c) && RipParserState != rsNone) {
      // Inside an escape sequence or a command line a marker is no markup,
      // but it still never reaches the caller (a terminal would not act on
      // it there either).
      keep = false;
    } else if (c == '\\' && (RipParserState == rsBang || RipParserState == rsReBang ||
                             RipParserState == rsBar || RipParserState == rsData)) {
      SaveRipParserState = RipParserState;
      RipParserState = rsBackslash;
    } else {
      switch (RipParserState) {
        case rsNone:
          keep = StepText(c);
          break;
        case rsGotEscape:
          if (c == '[') {
            RipParserState = rsGotBracket;
          } else {
            ResetAnsiParser();
          }
          break;
        case rsGotBracket:
        case rsGotSemiColon:
        case rsGotParm:
          StepAnsi(c);
          break;
        case rsGotCommand:
          RipParserState = rsNone;
          break;
        case rsCtrlAB:
          RipParserState = c == '|' ? rsBar : rsNone;
          break;
        case rsBackslash:
          RipParserState = c == 13 ? rsBackslash1 : SaveRipParserState;
          break;
        case rsBackslash1:
          RipParserState = SaveRipParserState;
          break;
        case rsEol:
          RipParserState = rsNone;
          RipLine = true;
          break;
        case rsBang:
          if (c == 13) {
            RipParserState = rsEol;
          } else if (c == '|') {
            RipParserState = rsBar;
          } else {
            // The "!" was text after all; the byte after it is text too.
            RipParserState = rsNone;
            AdvanceColumn();
            keep = StepText(c);
          }
          break;
        case rsReBang:
          if (c == 13) {
            RipParserState = rsEol;
          } else if (c == '|') {
            RipParserState = rsBar;
          }
          break;
        case rsBar:
          switch (c) {
            case 'w':
              RipCommand = TRipCommand::RIP_TEXT_WINDOW;
              RipParserIndex = 0;
              RipParserState = rsData;
              break;
            case 'g':
              RipCommand = TRipCommand::RIP_GOTOXY;
              RipParserIndex = 0;
              RipParserState = rsData;
              break;
            case '*':
              RipX = RipY = 1;
              RipTop = RipLeft = 1;
              RipWidth = 80;
              RipHeight = 41;
              RipCharWidth = RipCharHeight = 8;
              ResetPage();
              RipParserState = rsReBang;
              break;
            case 'e':
            case 'H':
              RipX = RipY = 1;
              ResetPage();
              RipParserState = rsReBang;
              break;
            default:
              RipParserState = rsReBang;
              break;
          }
          break;
        case rsData:
          RipParserData[RipParserIndex++] = c;
          if (RipParserIndex >= RipCommandSize[static_cast<int>(RipCommand)]) ActOnRipCommand();
          break;
      }
    }
    if (keep) *out++ = c;
  }
  return static_cast<std::size_t>(out - SPtr);
}

// A line feed in the text state, but for the column: a region being built
// ends, and the cursor goes down or the regions scroll up.
void RipFilter::NewLine() {
  BuildingRegion = false;
  if (RipY < RipHeight) {
    ++RipY;
  } else {
    ScrollRipRegions();
  }
}

// One byte in the text state; false when it is removed from the stream.
bool RipFilter::StepText(unsigned char c) {
  switch (c) {
    case 1:
    case 2:
      RipParserState = rsCtrlAB;
      return true;
    case 8:
      if (RipX > 1) --RipX;
      return true;
    case 10:
      NewLine();
      RipX = 1;
      return true;
    case 12:
      RipClearScreen();
      return true;
    case 13:
      RipX = 1;
      return true;
    case 27:
      RipParserState = rsGotEscape;
      return true;
    case '!':
      if (RipX == 1) {
        RipParserState = rsBang;
        return true;
      }
      break;
    default:
      break;
  }
  if (IsRipMarker(c) && (!BuildingRegion || c == RegionCh)) {
    if (BuildingRegion) {
      AddRipRegion(RegionStartX, RipX - 1, RipY, RipY, true, c, TempRipCmd.view());
      BuildingRegion = false;
    } else {
      RegionCh = c;
      RegionStartX = RipX;
      GotRipSize = false;
      RipSize = 0;
      TempRipCmd = PString<10>{};
      BuildingRegion = true;
    }
    return false;
  }
  if (BuildingRegion) {
    if (GotRipSize && RipSize > 0) {
      if (TempRipCmd.len < TempRipCmd.kMax) TempRipCmd.data[TempRipCmd.len++] = static_cast<char>(c);
      --RipSize;
      return false;
    }
    if (!GotRipSize) {
      if (c >= '0' && c <= '9') {
        RipSize = static_cast<std::uint8_t>(c - '0');
        GotRipSize = true;
        return false;
      }
      BuildingRegion = false;  // not markup after all: the byte is text
    }
  }
  // A marker of another kind inside a region: no markup to record, and still
  // never for the caller's eyes.
  if (IsRipMarker(c)) return false;
  AdvanceColumn();
  return true;
}

void RipFilter::StepAnsi(unsigned char c) {
  if (c >= '0' && c <= '9') {
    PString<5>& p = RipParms[RipParmIndex - 1];
    if (p.len < p.kMax) p.data[p.len++] = static_cast<char>(c);
    RipParserState = rsGotParm;
  } else if (c == '=' || c == '?') {
    // private-mode markers: no effect on the cursor
  } else if (c == ';') {
    if (RipParserState == rsGotSemiColon || RipParmIndex == 5) {
      ResetAnsiParser();
    } else {
      ++RipParmIndex;
      RipParserState = rsGotSemiColon;
    }
  } else {
    ActOnAnsi(c);
    ResetAnsiParser();
  }
}

void RipFilter::ActOnAnsi(unsigned char final_byte) {
  int values[5], lengths[5];
  for (int k = 0; k < 5; ++k) {
    values[k] = 0;
    lengths[k] = RipParms[k].len;
    for (char d : RipParms[k].view()) values[k] = values[k] * 10 + (d - '0');
  }
  ActOnAnsi(final_byte, values, lengths);
}

// The final byte of an ANSI sequence with its parameters (the value of at
// most five digits each, and how many digits were given).
void RipFilter::ActOnAnsi(unsigned char final_byte, const int* values, const int* lengths) {
  if (!MovesRipCursor(final_byte)) return;  // colours and the rest do not move the cursor
  for (int k = 0; k < 5; ++k) {
    const bool bad = lengths[k] == 0 || values[k] > 32767;
    RipParmInt[k] = static_cast<std::int16_t>(bad ? 1 : values[k]);
    RipParmDefault[k] = bad;
  }
  if ((final_byte == 'J' || final_byte == 'K') && RipParmDefault[0]) RipParmInt[0] = 2;
  if (final_byte >= 'A' && final_byte <= 'D' && RipParmInt[0] == 0) RipParmInt[0] = 1;
  const int p1 = RipParmInt[0], p2 = RipParmInt[1];
  // Relative moves stop at the window's edges, as the terminal's cursor does.
  switch (final_byte) {
    case 'H':
    case 'f':
      MoveRipCursor(p2, p1);
      break;
    case 'A':
      RipY = ToCursor(std::max(1, RipY - p1));
      break;
    case 'B':
      // A cursor already beyond the window (an absolute move put it there)
      // stays where it is.
      if (RipY <= RipHeight) RipY = ToCursor(std::min<int>(RipY + p1, RipHeight));
      break;
    case 'C':
      if (RipX <= RipWidth) RipX = ToCursor(std::min<int>(RipX + p1, RipWidth));
      break;
    case 'D':
      RipX = ToCursor(std::max(1, RipX - p1));
      break;
    case 'J':
      if (p1 == 2) MoveRipCursor(1, 1);
      break;
    case 's':
      RipSaveX = RipX;
      RipSaveY = RipY;
      break;
    case 'u':
      RipX = RipSaveX;
      RipY = RipSaveY;
      break;
    default:
      break;
  }
}

void RipFilter::ActOnRipCommand() {
  const auto& d = RipParserData;
  if (RipCommand == TRipCommand::RIP_GOTOXY) {
    const int x = ConvertHexaTriDecimalNum(d[0], d[1]);
    const int y = ConvertHexaTriDecimalNum(d[2], d[3]);
    if (x < 0 || y < 0) {
      RipParserState = rsNone;
      return;
    }
    MoveRipCursor(x + 1, y + 1);
    RipParserState = rsReBang;
    return;
  }
  const int x0 = ConvertHexaTriDecimalNum(d[0], d[1]);
  const int y0 = ConvertHexaTriDecimalNum(d[2], d[3]);
  const int x1 = ConvertHexaTriDecimalNum(d[4], d[5]);
  const int y1 = ConvertHexaTriDecimalNum(d[6], d[7]);
  const int wrap = MegaDigit(d[8]);
  const int size = MegaDigit(d[9]);
  // A window that is inside out or larger than a byte can count is refused
  // like one with a bad digit.
  if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || wrap < 0 || size < 0 || x1 < x0 || y1 < y0 ||
      x1 - x0 + 1 > 255 || y1 - y0 + 1 > 255) {
    RipParserState = rsNone;
    return;
  }
  RipX = RipY = 1;
  RipTop = ToCursor(y0 + 1);
  RipLeft = ToCursor(x0 + 1);
  int width = x1 - x0 + 1;
  int height = y1 - y0 + 1;
  RipWrap = wrap > 0;
  int last_row = -1;  // rows beyond it do not fit the font
  switch (size) {
    case 0:
      RipCharWidth = 8, RipCharHeight = 8, last_row = 40;
      break;
    case 1:
      RipCharWidth = 7, RipCharHeight = 8, last_row = 41;
      break;
    case 2:
      RipCharWidth = 8, RipCharHeight = 14, last_row = 23;
      break;
    case 3:
      RipCharWidth = 7, RipCharHeight = 14, last_row = 23;
      break;
    case 4:
      RipCharWidth = 16, RipCharHeight = 14, last_row = 23;
      break;
    default:
      break;
  }
  if (last_row >= 0 && y1 > last_row) height -= y1 - last_row;
  RipWidth = static_cast<std::uint8_t>(width);
  RipHeight = static_cast<std::uint8_t>(std::max(1, height));
  ResetPage();
  RipParserState = rsReBang;
}

void RipFilter::AddRipRegion(int X1, int X2, int Y1, int Y2, bool Invert, unsigned char CrStyle,
                             std::string_view Cmd) {
  if (ActiveRipRegions == kMaxRipRegions) {
    std::copy(RipRegions.begin() + 1, RipRegions.end(), RipRegions.begin());
    if (StartRipRegion > 1) --StartRipRegion;
  } else {
    ++ActiveRipRegions;
  }
  TRipRegion& r = RipRegions[ActiveRipRegions - 1];
  r = TRipRegion{};
  r.rX1 = static_cast<std::uint8_t>(std::clamp(X1, 0, 255));
  r.rX2 = static_cast<std::uint8_t>(std::clamp(X2, 0, 255));
  r.rY1 = static_cast<std::uint8_t>(std::clamp(Y1, 0, 255));
  r.rY2 = static_cast<std::uint8_t>(std::clamp(Y2, 0, 255));
  r.rCmd.assign(Cmd);
  r.rInvert = Invert;
  r.rCr = CrStyle == kRipMarkerR || (CrStyle == kRipMarkerT && !HotkeyEnable);
}

void RipFilter::ScrollRipRegions() {
  // Every region moves up a row: this runs for each line feed at the bottom
  // of the window, so a whole region at a time where the machine allows.
  bool any_off = false;
  int i = 0;
#if QV_HAVE_SSE2
  static_assert(sizeof(TRipRegion) == 16 && offsetof(TRipRegion, rY1) == 2 && offsetof(TRipRegion, rY2) == 3);
  const __m128i rows = _mm_setr_epi8(0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const int active = ActiveRipRegions;  // in a local: the vector stores could be to any byte
  unsigned off = 0;
  for (; i < active; ++i) {
    auto* r = reinterpret_cast<__m128i*>(&RipRegions[i]);
    const __m128i v = _mm_sub_epi8(_mm_loadu_si128(r), rows);
    _mm_storeu_si128(r, v);
    off |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
  }
  any_off = (off & 1u << offsetof(TRipRegion, rY1)) != 0;
#endif
  for (; i < ActiveRipRegions; ++i) {
    TRipRegion& r = RipRegions[i];
    --r.rY1;
    --r.rY2;
    any_off = any_off || r.rY1 == 0;
  }
  if (!any_off) return;
  int kept = 0;
  const int start = StartRipRegion;
  for (int i = 0; i < ActiveRipRegions; ++i) {
    if (RipRegions[i].rY1 == 0) {
      // Keep StartRipRegion on the same first region to send.
      if (i + 1 < start && StartRipRegion > 1) --StartRipRegion;
      continue;
    }
    RipRegions[kept++] = RipRegions[i];
  }
  ActiveRipRegions = kept;
}

void RipFilter::OutputRipRegions() {
  if (ActiveRipRegions == 0) return;
  std::string s;
  for (int i = StartRipRegion; i <= ActiveRipRegions; ++i) {
    const TRipRegion& r = RipRegions[i - 1];
    s.assign(i == StartRipRegion ? "\x01|1M" : "|1M");
    s += HexaTriDecimalSt(i - 1);
    s += HexaTriDecimalSt(RipCharWidth * (RipLeft - 1 + r.rX1 - 1));
    s += HexaTriDecimalSt(RipCharHeight * (RipTop - 1 + r.rY1 - 1));
    s += HexaTriDecimalSt(RipCharWidth == 0 ? 0 : RipCharWidth * (RipLeft - 1 + r.rX2) - 1);
    s += HexaTriDecimalSt(RipCharHeight == 0 ? 0 : RipCharHeight * (RipTop - 1 + r.rY2) - 1);
    s += r.rInvert ? '1' : '0';
    s += "000000";
    s += r.rCmd.view();
    if (r.rCr) s += "^M";
    Send(s);
  }
  Send("\r\n");
}

void RipFilter::ClearRipRegions() {
  if (ActiveRipRegions == 0) return;
  if (StartRipRegion > 1) {
    ActiveRipRegions = std::min(ActiveRipRegions, StartRipRegion - 1);
    StartRipRegion = 1;
  } else {
    ActiveRipRegions = 0;
  }
  Send("\x01|1K\r\n");
  RipLine = false;
}

void RipFilter::RipClearScreen() {
  RipX = RipY = 1;
  StartRipRegion = 1;
  ClearRipRegions();
  BuildingRegion = false;
  RipLine = false;
}

}  // namespace qv
