/*
 * Models the caller's cursor, text window and mouse regions, and turns the regions into RIPscrip
 * commands. Finished ANSI sequences and RIPscrip commands update the cursor and window fields.
 * Regions are held in window cells, move up as the text scrolls, and become pixel rectangles only
 * when they are sent, using the window position and font size of that moment. StartRipRegion
 * splits the list into earlier regions and those still to send, so code that removes entries has
 * to adjust it as well.
 */
#include "output/rip_filter.h"

#include <algorithm>
#include <cstddef>

#include "output/byte_scan.h"

namespace qv {

namespace {

using enum RipParserType;

// Lower-case letters are not digits here and give -1, which callers must test before doing
// arithmetic.
int MegaDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Clamps before narrowing: 300 becomes 255 instead of wrapping to 44, and nothing falls below cell
// 1.
std::uint8_t ToCursor(int v) { return static_cast<std::uint8_t>(std::clamp(v, 1, 255)); }

}  // namespace

std::string HexaTriDecimalSt(int W) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Keeps both table indexes within 0..35. For example 639 is 17 * 36 + 27, giving "HR", and
  // anything above 1295 gives "ZZ".
  W = std::clamp(W, 0, 36 * 36 - 1);
  return {kDigits[W / 36], kDigits[W % 36]};
}

int ConvertHexaTriDecimalNum(unsigned char c1, unsigned char c2) {
  const int d1 = MegaDigit(c1), d2 = MegaDigit(c2);
  if (d1 < 0 || d2 < 0) return -1;
  return d1 * 36 + d2;
}

// HotkeyEnable and ReadEveryByte are left as they are, like the hooks.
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

void RipFilter::MoveRipCursor(int X, int Y) {
  RipX = ToCursor(X);
  RipY = ToCursor(Y);
}

void RipFilter::ActOnAnsi(unsigned char final_byte) {
  int values[5], lengths[5];
  for (int k = 0; k < 5; ++k) {
    values[k] = 0;
    lengths[k] = RipParms[k].len;
    // Five digits reach at most 99999, so the sum cannot overflow an int; the 16-bit limit is
    // applied in the overload called below.
    for (char d : RipParms[k].view()) values[k] = values[k] * 10 + (d - '0');
  }
  ActOnAnsi(final_byte, values, lengths);
}

// The final byte of an ANSI sequence with its parameters (the value of at
// most five digits each, and how many digits were given).
void RipFilter::ActOnAnsi(unsigned char final_byte, const int* values, const int* lengths) {
  if (!MovesRipCursor(final_byte)) return;  // colours and the rest do not move the cursor
  for (int k = 0; k < 5; ++k) {
    // A missing number or one too big for 16 bits becomes 1 and is flagged as defaulted, so
    // ESC[40000B moves down one row.
    const bool bad = lengths[k] == 0 || values[k] > 32767;
    RipParmInt[k] = static_cast<std::int16_t>(bad ? 1 : values[k]);
    RipParmDefault[k] = bad;
  }
  // For J and K the default is 2, so a bare ESC[J homes the cursor as ESC[2J does, while an
  // explicit 0 leaves it alone.
  if ((final_byte == 'J' || final_byte == 'K') && RipParmDefault[0]) RipParmInt[0] = 2;
  // A count of zero still moves one cell.
  if (final_byte >= 'A' && final_byte <= 'D' && RipParmInt[0] == 0) RipParmInt[0] = 1;
  const int p1 = RipParmInt[0], p2 = RipParmInt[1];
  // Relative moves stop at the window's edges, as the terminal's cursor does.
  switch (final_byte) {
    case 'H':
    case 'f':
      // The sequence gives the row first but MoveRipCursor takes the column first: ESC[5;10H means
      // X 10, Y 5.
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

// Reads the collected data as fixed-width base-36 fields. Screen positions arrive counted from 0
// and are stored from 1, so goto data "0A05" puts the cursor at column 11, row 6. A refused
// command leaves cursor and window untouched and returns the parser to rsNone; an accepted one
// goes to rsReBang.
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
    // Other size digits keep the previous cell size and trim no rows.
    default:
      break;
  }
  // With size 0, rows 0 to 42 give height 43, and the two rows past 40 are cut to leave 41.
  if (last_row >= 0 && y1 > last_row) height -= y1 - last_row;
  RipWidth = static_cast<std::uint8_t>(width);
  // A window starting below the last usable row would come out negative: size 2 with rows 30 to 40
  // gives 11 - 17 = -6. One row is kept so that RipHeight stays at least 1.
  RipHeight = static_cast<std::uint8_t>(std::max(1, height));
  // Runs once the new size is stored, so a hook reading these fields sees the new window.
  ResetPage();
  RipParserState = rsReBang;
}

void RipFilter::AddRipRegion(int X1, int X2, int Y1, int Y2, bool Invert, unsigned char CrStyle,
                             std::string_view Cmd) {
  // When the table is full the oldest region is dropped and the rest shift down. StartRipRegion
  // shifts with them to keep naming the same region, unless it is already 1, when the region it
  // named is the one lost.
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
  // The Enter for a T marker is settled now, so a later change of HotkeyEnable does not alter
  // regions already recorded.
  r.rCr = CrStyle == kRipMarkerR || (CrStyle == kRipMarkerT && !HotkeyEnable);
}

void RipFilter::ScrollRipRegions() {
  // Every region moves up a row: this runs for each line feed at the bottom
  // of the window, so a whole region at a time where the machine allows.
  bool any_off = false;
  int i = 0;
#if QV_HAVE_SSE2
  static_assert(sizeof(TRipRegion) == 16 && offsetof(TRipRegion, rY1) == 2 && offsetof(TRipRegion, rY2) == 3);
  // Only bytes 2 and 3, rY1 and rY2, have 1 subtracted; the subtraction is per byte, so no borrow
  // reaches the other fields.
  const __m128i rows = _mm_setr_epi8(0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const int active = ActiveRipRegions;  // in a local: the vector stores could be to any byte
  unsigned off = 0;
  for (; i < active; ++i) {
    auto* r = reinterpret_cast<__m128i*>(&RipRegions[i]);
    const __m128i v = _mm_sub_epi8(_mm_loadu_si128(r), rows);
    _mm_storeu_si128(r, v);
    // Gathers one bit per byte that became zero. Other fields, such as a false rInvert, set bits
    // too, so only the rY1 bit is tested afterwards.
    off |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
  }
  any_off = (off & 1u << offsetof(TRipRegion, rY1)) != 0;
#endif
  // After the vector loop i already equals the count, so this loop does the work only in builds
  // without SSE2.
  for (; i < ActiveRipRegions; ++i) {
    TRipRegion& r = RipRegions[i];
    --r.rY1;
    --r.rY2;
    any_off = any_off || r.rY1 == 0;
  }
  if (!any_off) return;
  int kept = 0;
  // The loop compares old positions, so it needs the old start. With start 3 and regions 1 and 2
  // gone, StartRipRegion must reach 1; comparing with the live value would stop at 2.
  const int start = StartRipRegion;
  for (int i = 0; i < ActiveRipRegions; ++i) {
    if (RipRegions[i].rY1 == 0) {
      // Keep StartRipRegion on the same first region to send.
      if (i + 1 < start && StartRipRegion > 1) --StartRipRegion;
      continue;
    }
    // kept never passes i, so compacting in place overwrites no region still to be read.
    RipRegions[kept++] = RipRegions[i];
  }
  ActiveRipRegions = kept;
}

// Sends all the commands as one line: only the first carries the \x01 prefix, and the line end
// follows the last. StartRipRegion is not advanced, so another call sends the same regions again.
void RipFilter::OutputRipRegions() {
  if (ActiveRipRegions == 0) return;
  std::string s;
  for (int i = StartRipRegion; i <= ActiveRipRegions; ++i) {
    const TRipRegion& r = RipRegions[i - 1];
    s.assign(i == StartRipRegion ? "\x01|1M" : "|1M");
    s += HexaTriDecimalSt(i - 1);
    // The left edge is the first pixel of the first column and the right edge the last pixel of
    // the last one. With 8-pixel cells and RipLeft 1, columns 3 to 5 span pixels 16 to 39, sent as
    // "0G" and "13".
    s += HexaTriDecimalSt(RipCharWidth * (RipLeft - 1 + r.rX1 - 1));
    s += HexaTriDecimalSt(RipCharHeight * (RipTop - 1 + r.rY1 - 1));
    s += HexaTriDecimalSt(RipCharWidth == 0 ? 0 : RipCharWidth * (RipLeft - 1 + r.rX2) - 1);
    s += HexaTriDecimalSt(RipCharHeight == 0 ? 0 : RipCharHeight * (RipTop - 1 + r.rY2) - 1);
    s += r.rInvert ? '1' : '0';
    s += "000000";
    s += r.rCmd.view();
    // Adds the two characters ^ and M, not a carriage return byte, which would break the command
    // line.
    if (r.rCr) s += "^M";
    Send(s);
  }
  Send("\r\n");
}

void RipFilter::ClearRipRegions() {
  if (ActiveRipRegions == 0) return;
  if (StartRipRegion > 1) {
    // With start 4 and six regions, the first three stay. Start then returns to 1, so the next
    // OutputRipRegions sends them again after the terminal has killed its fields. The min covers a
    // start beyond the last region.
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
  // Must precede ClearRipRegions, which would otherwise keep the regions before the old start.
  StartRipRegion = 1;
  ClearRipRegions();
  BuildingRegion = false;
  // Repeated here because ClearRipRegions returns early, without clearing it, when there are no
  // regions.
  RipLine = false;
}

}  // namespace qv
