// The virtual screen: the 50-line, 80-column mirror of the caller's screen
// that the screen writer keeps and the physical screen is refreshed from.
//
// Rows are kept in a ring so that scrolling one line is an index step and the
// clearing of one line, not a block move of 49 lines: the screen writer
// scrolls for every line of long output. Row(0) is always the top line.
//
// Must never: know about the console, the caller or the history; it is cells
// in, cells out.
#pragma once

#include <cstdint>

#include "output/scrollback.h"

namespace qv {

inline constexpr int kScreenRows = 50;

class TVirtualScreen {
 public:
  // Row r (0 = top) of the screen; r must be 0..49.
  TScrollbackLine& Row(int r) { return lines_[Slot(r)]; }
  const TScrollbackLine& Row(int r) const { return lines_[Slot(r)]; }
  TScreenCell& At(int row, int col) { return Row(row).Cells[col]; }
  const TScreenCell& At(int row, int col) const { return Row(row).Cells[col]; }

  // Lines 1..49 move up one; the new bottom line is blanks in `attr`. The
  // caller saves Row(0) first if it wants it.
  void ScrollUp(std::uint8_t attr);
  // Cells [from_col, 80) of a row become blanks in `attr`.
  void BlankToEol(int row, int from_col, std::uint8_t attr);
  // From (row, col) to the end of the screen.
  void BlankToEos(int row, int col, std::uint8_t attr);
  void BlankAll(std::uint8_t attr);
  // All cells zero, as at program start.
  void Reset();

 private:
  int Slot(int r) const {
    const int s = top_ + r;
    return s >= kScreenRows ? s - kScreenRows : s;
  }
  TScrollbackLine lines_[kScreenRows] = {};
  int top_ = 0;  // slot of row 0
};

// Fills a line with blanks in one attribute.
void FillBlankLine(TScrollbackLine& line, int from_col, std::uint8_t attr);

}  // namespace qv
