// The RIP filter's parser: the transition table over byte classes, the
// actions it names, and the pieces that are taken whole.
#include <algorithm>
#include <array>
#include <cstring>

#include "output/rip_filter.h"

namespace qv {

namespace {

using enum RipParserType;

// The bytes the parser tells apart; every byte not named is kOther.
enum ByteClass : std::uint8_t {
  kOther,
  kDigit,      // 0-9
  kSemicolon,  // ;
  kPrivate,    // = ?
  kBracket,    // [
  kEscape,     // 27
  kReturn,     // 13
  kLineFeed,   // 10
  kBackspace,  // 8
  kFormFeed,   // 12
  kCtrlAB,     // 1 2
  kBang,       // !
  kBar,        // |
  kBackslash,  // backslash
  kMarker,     // 18 19 20
  kLetterW,    // w: RIP_TEXT_WINDOW
  kLetterG,    // g: RIP_GOTOXY
  kStar,       // *: reset the windows
  kHomeLetter, // e H: erase the window, home
  kByteClasses
};

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  t[';'] = kSemicolon;
  t['='] = t['?'] = kPrivate;
  t['['] = kBracket;
  t[27] = kEscape;
  t[13] = kReturn;
  t[10] = kLineFeed;
  t[8] = kBackspace;
  t[12] = kFormFeed;
  t[1] = t[2] = kCtrlAB;
  t['!'] = kBang;
  t['|'] = kBar;
  t['\\'] = kBackslash;
  t[kRipMarkerR] = t[kRipMarkerS] = t[kRipMarkerT] = kMarker;
  t['w'] = kLetterW;
  t['g'] = kLetterG;
  t['*'] = kStar;
  t['e'] = t['H'] = kHomeLetter;
  return t;
}();

// What a byte does besides moving to the table's next state. The byte is
// kept unless the action says otherwise.
enum Action : std::uint8_t {
  aNone,
  aDrop,        // removed, state unchanged: a marker outside the text
  aSave,        // backslash in a command line: remember the state
  aRestore,     // the escaped byte: back to the remembered state
  aResetAnsi,   // the ANSI parser starts over
  aParmDigit,   // a digit of the current parameter
  aParmNext,    // ";": the next parameter (a sixth starts over)
  aFinal,       // the final byte of an ANSI sequence
  aEndLine,     // the line feed of a command line's end
  aBackspace,   // column - 1
  aNewLine,     // a line feed in the text
  aClear,       // form feed
  aColumnOne,   // carriage return
  aBang,        // "!": a command line at column 1, else text
  aMarker,      // a region's marker
  aText,        // a visible byte, or command text of a region
  aBangText,    // the "!" was text: so is this byte
  aTextWindow,  // |w
  aGotoXY,      // |g
  aResetWindows,  // |*
  aHome,        // |e |H
  aData,        // a character of a RIPscrip command's data
};

struct Transition {
  RipParserType next;
  Action action;
};

constexpr int kStates = static_cast<int>(rsData) + 1;
using Table = std::array<std::array<Transition, kByteClasses>, kStates>;

constexpr Table MakeTable() {
  Table t{};
  const auto row = [&t](RipParserType s, RipParserType next, Action a) {
    for (Transition& e : t[static_cast<int>(s)]) e = {next, a};
  };
  const auto set = [&t](RipParserType s, ByteClass c, RipParserType next, Action a) {
    t[static_cast<int>(s)][c] = {next, a};
  };
  // The text.
  row(rsNone, rsNone, aText);
  set(rsNone, kCtrlAB, rsCtrlAB, aNone);
  set(rsNone, kBackspace, rsNone, aBackspace);
  set(rsNone, kLineFeed, rsNone, aNewLine);
  set(rsNone, kFormFeed, rsNone, aClear);
  set(rsNone, kReturn, rsNone, aColumnOne);
  set(rsNone, kEscape, rsGotEscape, aNone);
  set(rsNone, kBang, rsNone, aBang);
  set(rsNone, kMarker, rsNone, aMarker);
  // ANSI sequences.
  row(rsGotEscape, rsNone, aResetAnsi);
  set(rsGotEscape, kBracket, rsGotBracket, aNone);
  for (RipParserType s : {rsGotBracket, rsGotSemiColon, rsGotParm}) {
    row(s, rsNone, aFinal);
    set(s, kDigit, rsGotParm, aParmDigit);
    set(s, kPrivate, s, aNone);
    set(s, kSemicolon, rsGotSemiColon, aParmNext);
  }
  set(rsGotSemiColon, kSemicolon, rsNone, aResetAnsi);
  row(rsGotCommand, rsNone, aNone);
  // RIPscrip command lines.
  row(rsCtrlAB, rsNone, aNone);
  set(rsCtrlAB, kBar, rsBar, aNone);
  row(rsBackslash, rsNone, aRestore);
  set(rsBackslash, kReturn, rsBackslash1, aNone);
  row(rsBackslash1, rsNone, aRestore);
  row(rsEol, rsNone, aEndLine);
  row(rsBang, rsNone, aBangText);
  set(rsBang, kReturn, rsEol, aNone);
  set(rsBang, kBar, rsBar, aNone);
  row(rsReBang, rsReBang, aNone);
  set(rsReBang, kReturn, rsEol, aNone);
  set(rsReBang, kBar, rsBar, aNone);
  row(rsBar, rsReBang, aNone);
  set(rsBar, kLetterW, rsData, aTextWindow);
  set(rsBar, kLetterG, rsData, aGotoXY);
  set(rsBar, kStar, rsReBang, aResetWindows);
  set(rsBar, kHomeLetter, rsReBang, aHome);
  row(rsData, rsData, aData);
  // A backslash escapes the next byte of a command line.
  for (RipParserType s : {rsBang, rsReBang, rsBar, rsData}) set(s, kBackslash, rsBackslash, aSave);
  // Outside the text a marker is no markup, but it still never reaches the
  // caller (a terminal would not act on it there either).
  for (int s = 0; s < kStates; ++s) {
    if (s != static_cast<int>(rsNone)) t[s][kMarker] = {static_cast<RipParserType>(s), aDrop};
  }
  return t;
}
constexpr Table kTransitions = MakeTable();

inline unsigned char* Keep(const unsigned char* in, std::size_t n, unsigned char* out) {
  if (out != in) std::memmove(out, in, n);
  return out + n;
}

}  // namespace

void RipFilter::ResetAnsiParser() {
  RipParserState = rsNone;
  for (PString<5>& p : RipParms) p.len = 0;
  RipParmIndex = 1;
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

// A line feed in the text, but for the column: a region being built ends,
// and the cursor goes down or the regions scroll up.
void RipFilter::NewLine() {
  BuildingRegion = false;
  if (RipY < RipHeight) {
    ++RipY;
  } else {
    ScrollRipRegions();
  }
}

bool RipFilter::TextByte(unsigned char c) {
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
  AdvanceColumn();
  return true;
}

bool RipFilter::MarkerByte(unsigned char c) {
  if (!BuildingRegion) {
    RegionCh = c;
    RegionStartX = RipX;
    GotRipSize = false;
    RipSize = 0;
    TempRipCmd = PString<10>{};
    BuildingRegion = true;
  } else if (c == RegionCh) {
    AddRipRegion(RegionStartX, RipX - 1, RipY, RipY, true, c, TempRipCmd.view());
    BuildingRegion = false;
  } else if (GotRipSize && RipSize > 0) {
    // A marker of another kind inside a region: command text while some is
    // owed, as any other byte would be.
    if (TempRipCmd.len < TempRipCmd.kMax) TempRipCmd.data[TempRipCmd.len++] = static_cast<char>(c);
    --RipSize;
  } else if (!GotRipSize) {
    BuildingRegion = false;  // no size digit: no markup
  }
  return false;  // never for the caller's eyes
}

unsigned char* RipFilter::Step(unsigned char c, unsigned char* out) {
  const RipParserType from = RipParserState;
  const Transition tr = kTransitions[static_cast<int>(from)][kByteClass[c]];
  RipParserState = tr.next;
  bool keep = true;
  switch (tr.action) {
    case aNone:
      break;
    case aDrop:
      keep = false;
      break;
    case aSave:
      SaveRipParserState = from;
      break;
    case aRestore:
      RipParserState = SaveRipParserState;
      break;
    case aResetAnsi:
      ResetAnsiParser();
      break;
    case aParmDigit: {
      PString<5>& p = RipParms[RipParmIndex - 1];
      if (p.len < p.kMax) p.data[p.len++] = static_cast<char>(c);
      break;
    }
    case aParmNext:
      if (RipParmIndex == 5) {
        ResetAnsiParser();
      } else {
        ++RipParmIndex;
      }
      break;
    case aFinal:
      ActOnAnsi(c);
      ResetAnsiParser();
      break;
    case aEndLine:
      RipLine = true;
      break;
    case aBackspace:
      if (RipX > 1) --RipX;
      break;
    case aNewLine:
      NewLine();
      RipX = 1;
      break;
    case aClear:
      RipClearScreen();
      break;
    case aColumnOne:
      RipX = 1;
      break;
    case aBang:
      if (RipX == 1) {
        RipParserState = rsBang;  // the start of a RIPscrip command line
      } else {
        keep = TextByte(c);
      }
      break;
    case aMarker:
      keep = MarkerByte(c);
      break;
    case aText:
      keep = TextByte(c);
      break;
    case aBangText:
      // The "!" was text after all; the byte after it is read as text.
      AdvanceColumn();
      return Step(c, out);
    case aTextWindow:
      RipCommand = TRipCommand::RIP_TEXT_WINDOW;
      RipParserIndex = 0;
      break;
    case aGotoXY:
      RipCommand = TRipCommand::RIP_GOTOXY;
      RipParserIndex = 0;
      break;
    case aResetWindows:
      RipX = RipY = 1;
      RipTop = RipLeft = 1;
      RipWidth = 80;
      RipHeight = 41;
      RipCharWidth = RipCharHeight = 8;
      ResetPage();
      break;
    case aHome:
      RipX = RipY = 1;
      ResetPage();
      break;
    case aData:
      RipParserData[RipParserIndex++] = c;
      if (RipParserIndex >= RipCommandSize[static_cast<int>(RipCommand)]) ActOnRipCommand();
      break;
  }
  if (keep) *out++ = c;
  return out;
}

// The sequence p[0..j] (ESC "[" digits and ";" final byte) with a final
// byte that moves the cursor: its parameters, as the byte-by-byte parser
// would have collected them.
void RipFilter::ActOnWholeSequence(const unsigned char* p, std::size_t j) {
  int values[5] = {}, lengths[5] = {};
  int index = 0;
  for (std::size_t k = 2; k < j; ++k) {
    const unsigned char c = p[k];
    if (c == ';') {
      ++index;
    } else if (lengths[index] < 5) {
      values[index] = values[index] * 10 + (c - '0');
      ++lengths[index];
    }
  }
  ActOnAnsi(p[j], values, lengths);
}

unsigned char* RipFilter::Take(PieceKind kind, const unsigned char* in, std::size_t n, unsigned char* out) {
  if (ReadEveryByte) {
    for (std::size_t i = 0; i < n; ++i) out = Step(in[i], out);
    return out;
  }
  switch (kind) {
    case PieceKind::kText:
      // Visible text outside any markup, or inside a region after its
      // command text, only moves the column and is kept whole: no byte of
      // it but a first "!" is one the parser acts on.
      for (std::size_t i = 0;; ++i) {
        if (RipParserState == rsNone && (!BuildingRegion || (GotRipSize && RipSize == 0)) &&
            (in[i] != '!' || RipX != 1)) {
          RipX = static_cast<std::uint8_t>(AdvancedColumn(RipX, n - i));
          return Keep(in + i, n - i, out);
        }
        out = Step(in[i], out);
        if (i + 1 == n) return out;
      }
    case PieceKind::kCsi:
      // A sequence both grammars read alike leaves the parser at rest and
      // every byte in place.
      if (RipParserState == rsNone) {
        const unsigned char final_byte = in[n - 1];
        if (final_byte != '=' && final_byte != '?' && !IsRipMarker(final_byte)) {
          if (MovesRipCursor(final_byte)) [[unlikely]] {
            ActOnWholeSequence(in, n - 1);
          }
          return Keep(in, n, out);
        }
      }
      break;
    default:
      break;
  }
  for (std::size_t i = 0; i < n; ++i) out = Step(in[i], out);
  return out;
}

std::size_t RipFilter::RipFilterPieces(unsigned char* buf, std::size_t len, const TPiece* pieces, int count) {
  // Bytes are read at `in` and the kept ones written at out, which never
  // passes in: a piece that nothing before it was removed from stays put.
  const unsigned char* in = buf;
  const unsigned char* const end = buf + len;
  unsigned char* out = buf;
  for (int k = 0; k < count && in < end; ++k) {
    const std::size_t n = std::min<std::size_t>(pieces[k].len, static_cast<std::size_t>(end - in));
    out = Take(n == pieces[k].len ? pieces[k].kind : PieceKind::kBytes, in, n, out);
    in += n;
  }
  if (in < end) out = Take(PieceKind::kBytes, in, static_cast<std::size_t>(end - in), out);
  return static_cast<std::size_t>(out - buf);
}

std::size_t RipFilter::RipProcessor(unsigned char* SPtr, std::size_t StLen) {
  // The tokens of the buffer on its own: the parser's state, not the
  // tokenizer's, carries a sequence from one buffer to the next.
  AnsiTokenizer tokens;
  tokens.SetCodes(false);
  tokens.Start(SPtr, StLen);
  unsigned char* out = SPtr;
  Token t;
  while (tokens.Next(t)) out = Take(PieceKindOf(t), t.p, t.n, out);
  return static_cast<std::size_t>(out - SPtr);
}

}  // namespace qv
