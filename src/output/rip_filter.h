// The RIP filter: runs over every buffer of caller-bound bytes just before it
// is sent, for every caller.
//
// It removes hot-region markup (a marker byte 18, 19 or 20, one digit N, N
// characters of command text, the visible text, the same marker again) and
// records the rectangle the visible text occupies as a mouse region. To know
// that rectangle it follows the caller's text cursor and RIP text window
// through the ANSI sequences and RIPscrip command lines in the stream. The
// recorded regions are later sent as RIPscrip mouse-region commands.
//
// Invariants: no marker byte ever leaves RipProcessor; 0 <= ActiveRipRegions
// <= 64; RipX, RipY >= 1; RipWidth, RipHeight >= 1.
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

 private:
  bool StepText(unsigned char c);
  void NewLine();
  void StepAnsi(unsigned char c);
  void ActOnAnsi(unsigned char final_byte);
  void ActOnAnsi(unsigned char final_byte, const int* values, const int* lengths);
  std::size_t WholeAnsiSequence(const unsigned char* p, std::size_t n);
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
