// The RIP filter: reads every buffer of caller-bound bytes just before it is
// sent, for every caller.
//
// It removes hot-region markup (a marker byte 18, 19 or 20, one digit N, N
// characters of command text, the visible text, the same marker again) and
// records the rectangle the visible text occupies as a mouse region. To know
// that rectangle it follows the caller's text cursor and RIP text window
// through the ANSI sequences and RIPscrip command lines in the stream. The
// recorded regions are later sent as RIPscrip mouse-region commands.
//
// Its parser is a byte-at-a-time state machine, written as a transition
// table (rip_parser.cpp). It reads the tokens of the output path's tokenizer
// (ansi_tokenizer.h), as pieces of the buffer: a piece of text with the SGR
// sequences among it, a line end or a whole CSI sequence is taken whole
// while the parser is at rest in the text, with the same result as its
// bytes one at a time (ReadEveryByte reads them so, for tests); everything
// else, and every piece while the parser is inside a sequence, a RIPscrip
// command line or the command text of a region, goes byte by byte. The
// parser differs from the tokenizer's grammar in a few places ("=" and "?"
// inside a sequence, two semicolons side by side, a marker inside a
// sequence, a "!" at column 1): those pieces are read byte by byte too.
//
// Invariants: no marker byte ever leaves the filter; 0 <= ActiveRipRegions
// <= 64; RipX, RipY >= 1; RipWidth, RipHeight >= 1; the ANSI parameters are
// clear whenever RipParserState is rsNone.
//
// Must never: write to the caller except through RipStringOut, or look at
// anything but the bytes it is given and its own state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "output/ansi_tokenizer.h"
#include "platform/pstring.h"

namespace qv {

enum class RipParserType : std::uint8_t {
  rsNone,
  rsGotEscape,
  rsGotBracket,
  rsGotSemiColon,
  rsGotParm,
  rsGotCommand,
  rsCtrlAB,
  rsBackslash,
  rsBackslash1,
  rsEol,
  rsBang,
  rsReBang,
  rsBar,
  rsData
};

enum class TRipCommand : std::uint8_t { RIP_TEXT_WINDOW, RIP_GOTOXY };
// Characters of data each RIPscrip command takes, by TRipCommand.
inline constexpr std::array<std::uint8_t, 2> RipCommandSize = {10, 4};

inline constexpr unsigned char kRipMarkerR = 18;  // region, Enter sent after the command
inline constexpr unsigned char kRipMarkerS = 19;  // region, no Enter
inline constexpr unsigned char kRipMarkerT = 20;  // region, Enter unless hot keys are on
constexpr bool IsRipMarker(unsigned char c) { return c >= kRipMarkerR && c <= kRipMarkerT; }

// Final bytes of ANSI sequences that move or save the caller's cursor; the
// rest leave it alone.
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

inline constexpr int kMaxRipRegions = 64;

#pragma pack(push, 1)
// One mouse region, 16 bytes in memory.
//   off size field
//     0    1 rX1      first column, 1-based within the text window
//     1    1 rX2      last column
//     2    1 rY1      first row
//     3    1 rY2      last row
//     4   10 rCmd     command text, at most 9 characters
//    14    1 rInvert  highlight when clicked
//    15    1 rCr      send an Enter after the command
struct TRipRegion {
  std::uint8_t rX1;
  std::uint8_t rX2;
  std::uint8_t rY1;
  std::uint8_t rY2;
  PString<9> rCmd;
  bool rInvert;
  bool rCr;
};
static_assert(sizeof(TRipRegion) == 16);
static_assert(offsetof(TRipRegion, rX1) == 0);
static_assert(offsetof(TRipRegion, rX2) == 1);
static_assert(offsetof(TRipRegion, rY1) == 2);
static_assert(offsetof(TRipRegion, rY2) == 3);
static_assert(offsetof(TRipRegion, rCmd) == 4);
static_assert(offsetof(TRipRegion, rInvert) == 14);
static_assert(offsetof(TRipRegion, rCr) == 15);
#pragma pack(pop)

// Two-digit MegaNum (base 36, digits 0-9 and A-Z) of W, clipped to 0..1295.
std::string HexaTriDecimalSt(int W);
// Value of a two-digit MegaNum, or -1 when either character is not a digit.
int ConvertHexaTriDecimalNum(unsigned char c1, unsigned char c2);

class RipFilter {
 public:
  RipFilter() { InitializeRip(); }

  // The state of a fresh display; the hooks are kept.
  void InitializeRip();
  // Filters StLen bytes in place; returns how many remain.
  std::size_t RipProcessor(unsigned char* SPtr, std::size_t StLen);
  // The same for a buffer of len bytes whose tokens are known: the pieces
  // cover its first bytes in order; any bytes past them are read one at a
  // time.
  std::size_t RipFilterPieces(unsigned char* buf, std::size_t len, const TPiece* pieces, int count);
  // Sends the recorded regions from StartRipRegion on through RipStringOut.
  void OutputRipRegions();
  // Forgets the regions (those before StartRipRegion stay) and tells the
  // terminal to kill its mouse fields.
  void ClearRipRegions();
  void AddRipRegion(int X1, int X2, int Y1, int Y2, bool Invert, unsigned char CrStyle, std::string_view Cmd);
  void ScrollRipRegions();
  void RipClearScreen();
  void MoveRipCursor(int X, int Y);

  // Hooks, installed by the display initialisation.
  std::function<void(std::string_view)> RipStringOut;  // straight to the caller
  std::function<void()> RipResetPage;                  // the text window changed

  // Caller's text cursor and RIP text window (1-based cells).
  std::uint8_t RipX = 1, RipY = 3;
  std::uint8_t RipTop = 1, RipLeft = 1;
  std::uint8_t RipWidth = 80, RipHeight = 41;
  std::uint8_t RipCharWidth = 8, RipCharHeight = 8;
  bool RipWrap = true;
  std::uint8_t RipSaveX = 1, RipSaveY = 1;

  std::array<TRipRegion, kMaxRipRegions> RipRegions{};
  int ActiveRipRegions = 0;
  int StartRipRegion = 1;  // 1-based index of the first region to send

  // The region being built.
  bool BuildingRegion = false;
  unsigned char RegionCh = 0;
  std::uint8_t RegionStartX = 0;
  bool GotRipSize = false;
  std::uint8_t RipSize = 0;
  PString<10> TempRipCmd;

  RipParserType RipParserState = RipParserType::rsNone;
  RipParserType SaveRipParserState = RipParserType::rsNone;
  std::array<PString<5>, 5> RipParms{};
  std::array<std::int16_t, 5> RipParmInt{};
  std::array<bool, 5> RipParmDefault{};
  int RipParmIndex = 1;  // 1..5
  TRipCommand RipCommand = TRipCommand::RIP_TEXT_WINDOW;
  std::array<unsigned char, 10> RipParserData{};
  int RipParserIndex = 0;

  bool RipLine = false;  // the line just ended was a RIPscrip command line
  bool HotkeyEnable = false;

  // Every piece byte by byte, none taken whole: the reference the pieces
  // are checked against.
  bool ReadEveryByte = false;

 private:
  // One piece (cols: the bytes of text in it): its kept bytes go to out
  // (never beyond in); returns the end of what is kept.
  unsigned char* Take(PieceKind kind, const unsigned char* in, std::size_t n, std::size_t cols,
                      unsigned char* out);
  int TakeRestingPieces(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                        const TPiece* pieces, int count);
  // The pieces of len bytes from in; any bytes past them are read one at a
  // time. Returns the end of what is kept.
  unsigned char* TakePieces(const unsigned char* in, std::size_t len, const TPiece* pieces, int count,
                            unsigned char* out);
  // In the text, with no region's size or command text still to come.
  bool AtRestInText() const;
  // One byte through the transition table.
  unsigned char* Step(unsigned char c, unsigned char* out);
  // A visible byte or a marker in the text: what it does to a region being
  // built; false when it is removed from the stream.
  bool TextByte(unsigned char c);
  bool MarkerByte(unsigned char c);
  void NewLine();
  void ActOnAnsi(unsigned char final_byte);
  void ActOnAnsi(unsigned char final_byte, const int* values, const int* lengths);
  void ActOnWholeSequence(const unsigned char* p, std::size_t j);
  void ActOnRipCommand();
  void ResetAnsiParser();
  void AdvanceColumn();
  // The column after k visible characters from column x.
  int AdvancedColumn(int x, std::size_t k) const;
  void ResetPage() {
    if (RipResetPage) RipResetPage();
  }
  void Send(std::string_view s) {
    if (RipStringOut) RipStringOut(s);
  }
};

}  // namespace qv
