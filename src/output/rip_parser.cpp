// The RIP filter's parser: the transition table over byte classes, the
// actions it names, and the pieces that are taken whole.
#include <algorithm>
#include <array>
#include <cstring>

#include "output/byte_scan.h"
#include "output/rip_filter.h"

namespace qv {

namespace {

using enum RipParserType;

// The bytes the parser tells apart; every byte not named is kOther.
enum ByteClass : std::uint8_t {
  kOther,
  kDigit,       // 0-9
  kSemicolon,   // ;
  kPrivate,     // = ?
  kBracket,     // [
  kEscape,      // 27
  kReturn,      // 13
  kLineFeed,    // 10
  kBackspace,   // 8
  kFormFeed,    // 12
  kCtrlAB,      // 1 2
  kBang,        // !
  kBar,         // |
  kBackslash,   // backslash
  kMarker,      // 18 19 20
  kLetterW,     // w: RIP_TEXT_WINDOW
  kLetterG,     // g: RIP_GOTOXY
  kStar,        // *: reset the windows
  kHomeLetter,  // e H: erase the window, home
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
  aDrop,          // removed, state unchanged: a marker outside the text
  aSave,          // backslash in a command line: remember the state
  aRestore,       // the escaped byte: back to the remembered state
  aResetAnsi,     // the ANSI parser starts over
  aParmDigit,     // a digit of the current parameter
  aParmNext,      // ";": the next parameter (a sixth starts over)
  aFinal,         // the final byte of an ANSI sequence
  aEndLine,       // the line feed of a command line's end
  aBackspace,     // column - 1
  aNewLine,       // a line feed in the text
  aClear,         // form feed
  aColumnOne,     // carriage return
  aBang,          // "!": a command line at column 1, else text
  aMarker,        // a region's marker
  aText,          // a visible byte, or command text of a region
  aBangText,      // the "!" was text: so is this byte
  aTextWindow,    // |w
  aGotoXY,        // |g
  aResetWindows,  // |*
  aHome,          // |e |H
  aData,          // a character of a RIPscrip command's data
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

// Moves n kept bytes from in down to out (out <= in) and returns their new
// end. Once a byte has been removed every later piece moves, and pieces are
// short: the moves are made here, a block at a time, not by a library call.
// Every block is loaded before anything is stored over it, and nothing is
// stored at or beyond in + n, where the bytes not yet read begin.
inline unsigned char* Keep(const unsigned char* in, std::size_t n, unsigned char* out) {
  if (out == in) return out + n;
  if (n >= 16) {
#if QV_HAVE_SSE2
    // Forward, sixteen at a time: a store ends before the next block's
    // source begins because out < in. The last block, which may overlap
    // the one before it, is loaded first.
    const __m128i last = Load16(in + n - 16);
    for (std::size_t i = 0; i + 16 <= n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Load16(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), last);
#else
    std::memmove(out, in, n);
#endif
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
  }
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

bool RipFilter::AtRestInText() const {
  return RipParserState == rsNone && (!BuildingRegion || (GotRipSize && RipSize == 0));
}

inline unsigned char* RipFilter::Take(PieceKind kind, const unsigned char* in, std::size_t n,
                                      std::size_t cols, unsigned char* out) {
  if (ReadEveryByte) kind = PieceKind::kBytes;
  switch (kind) {
    case PieceKind::kText:
    case PieceKind::kSgr: {
      // At rest, text only moves the column and an SGR sequence does
      // nothing: the piece is kept whole. Otherwise its bytes go one at a
      // time until the parser is at rest, between two of its tokens (the
      // piece's own structure tells where an SGR sequence ends), and the
      // rest is taken whole.
      std::size_t text_seen = 0;
      bool in_sgr = false;
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        if (!in_sgr && AtRestInText() && (c != '!' || RipX != 1)) {
          RipX = static_cast<std::uint8_t>(AdvancedColumn(RipX, cols - text_seen));
          return Keep(in + i, n - i, out);
        }
        if (in_sgr) {
          in_sgr = c != 'm';
        } else if (c == 27) {
          in_sgr = true;
        } else {
          ++text_seen;
        }
        out = Step(c, out);
      }
      return out;
    }
    case PieceKind::kCsi:
      // A sequence both grammars read alike leaves the parser at rest and
      // every byte in place.
      if (RipParserState == rsNone) {
        const unsigned char final_byte = in[n - 1];
        if (final_byte != '=' && final_byte != '?' && !IsRipMarker(final_byte)) {
          if (MovesRipCursor(final_byte)) ActOnWholeSequence(in, n - 1);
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

// Pieces while the parser is at rest in the text (AtRestInText): text moves
// the column, a line end moves the cursor, an SGR sequence or another that
// leaves the cursor alone does nothing, and all is kept. Stops at the first
// piece that needs more (Take) or would run past end; returns how many it
// took.
int RipFilter::TakeRestingPieces(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                                 const TPiece* pieces, int count) {
  int x = RipX;
  const int width = RipWidth;
  int k = 0;
  for (; k < count; ++k) {
    const std::size_t n = pieces[k].len;
    if (n > static_cast<std::size_t>(end - in)) break;
    switch (pieces[k].kind) {
      case PieceKind::kText: {
        if (in[0] == '!' && x == 1) goto done;  // perhaps a command line
        const std::size_t cols = pieces[k].cols;
        x = x <= width && cols <= static_cast<std::size_t>(width - x) ? x + static_cast<int>(cols)
                                                                      : AdvancedColumn(x, cols);
        break;
      }
      case PieceKind::kCsi: {
        const unsigned char f = in[n - 1];
        if (MovesRipCursor(f) || f == '=' || f == '?' || IsRipMarker(f)) goto done;
        break;
      }
      case PieceKind::kControl:
        if (in[0] == 13) {
          x = 1;
        } else if (in[0] == 10) {
          NewLine();
          x = 1;
        } else {
          goto done;
        }
        break;
      default:
        goto done;
    }
    out = Keep(in, n, out);
    in += n;
  }
done:
  RipX = static_cast<std::uint8_t>(x);
  return k;
}

unsigned char* RipFilter::TakePieces(const unsigned char* in, std::size_t len, const TPiece* pieces,
                                     int count, unsigned char* out) {
  const unsigned char* const end = in + len;
  for (int k = 0; k < count;) {
    if (!ReadEveryByte && AtRestInText()) {
      k += TakeRestingPieces(in, end, out, pieces + k, count - k);
      if (k == count) break;
    }
    const TPiece& piece = pieces[k];
    if (piece.len > static_cast<std::size_t>(end - in)) break;  // not true to the bytes: see below
    out = Take(piece.kind, in, piece.len, piece.cols, out);
    in += piece.len;
    ++k;
  }
  // Bytes no piece describes, one at a time.
  if (in < end) out = Take(PieceKind::kBytes, in, static_cast<std::size_t>(end - in), 0, out);
  return out;
}

std::size_t RipFilter::RipFilterPieces(unsigned char* buf, std::size_t len, const TPiece* pieces, int count) {
  // Bytes are read at `in` and the kept ones written at out, which never
  // passes in: a piece that nothing before it was removed from stays put.
  return static_cast<std::size_t>(TakePieces(buf, len, pieces, count, buf) - buf);
}

std::size_t RipFilter::RipProcessor(unsigned char* SPtr, std::size_t StLen) {
  // The tokens of the buffer on its own, as pieces: the parser's state, not
  // the tokenizer's, carries a sequence from one buffer to the next. The
  // pieces are taken a list at a time; what is kept never passes what the
  // tokenizer has still to read.
  AnsiTokenizer tokens;
  tokens.SetCodes(false);
  tokens.Start(SPtr, StLen);
  TPieceList pieces;
  const unsigned char* batch = SPtr;
  std::size_t batch_len = 0;
  unsigned char* out = SPtr;
  Token t;
  while (tokens.Next(t)) {
    const PieceKind kind = PieceKindOf(t);
    for (std::size_t done = 0; done < t.n;) {
      const std::size_t m = std::min<std::size_t>(t.n - done, 255);
      if (pieces.Full()) {
        out = TakePieces(batch, batch_len, pieces.piece.data(), pieces.count, out);
        batch += batch_len;
        batch_len = 0;
        pieces.count = 0;
      }
      // A token cut in parts is no whole token, but text stays text.
      pieces.Add(m == t.n || kind == PieceKind::kText ? kind : PieceKind::kBytes, m, t.p[done]);
      batch_len += m;
      done += m;
    }
  }
  out = TakePieces(batch, batch_len, pieces.piece.data(), pieces.count, out);
  return static_cast<std::size_t>(out - SPtr);
}

}  // namespace qv
