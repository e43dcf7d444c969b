// The cell model every console backend keeps: 80 columns of (character,
// attribute) cells on 25 to 50 rows, the text window, the cursor, the text
// attribute, the frame characters, and which rows changed since a backend
// last showed them.
//
// Invariants, held after every operation:
//   - 1 <= window.x1 <= window.x2 <= 80 and 1 <= window.y1 <= window.y2 <= rows;
//   - 1 <= cursor x <= 80 and 1 <= cursor y <= rows;
//   - nothing is ever written outside the screen.
// Pure data and arithmetic: no I/O.
#pragma once

#include <array>
#include <bitset>
#include <span>
#include <string_view>

#include "platform/console.h"

namespace qv::platform {

class TextScreen {
 public:
  explicit TextScreen(int rows = kNormalRows);

  int rows() const { return rows_; }
  // Changes the row count (25, 43 or 50; others are clamped to 1..50). Rows
  // that remain keep their cells, new ones are blank in attribute 7; the
  // window becomes the whole screen and the cursor is kept on the screen.
  void SetRows(int rows);

  Cell At(int row, int col) const;
  bool OnScreen(int row, int col) const {
    return row >= 1 && row <= rows_ && col >= 1 && col <= kScreenColumns;
  }
  bool OnScreen(const ScreenRect& r) const;

  // Cells in screen order from (row, col); stops at the last cell.
  void WriteCells(int row, int col, std::span<const Cell> cells);
  void Fill(const ScreenRect& r, Cell c);  // r clipped to the screen
  // Scrolls the rectangle up one line; the freed bottom line gets `blank`.
  void ScrollUp(const ScreenRect& r, Cell blank);

  const ScreenRect& window() const { return window_; }
  bool SetWindow(const ScreenRect& r);  // false (unchanged) when invalid
  int cursor_x() const { return cursor_x_; }
  int cursor_y() const { return cursor_y_; }
  bool SetCursor(int x, int y);  // false (unchanged) off the screen
  bool cursor_hidden() const { return cursor_hidden_; }
  void set_cursor_hidden(bool hidden);
  std::uint8_t text_attr() const { return text_attr_; }
  void set_text_attr(std::uint8_t a) { text_attr_ = a; }
  const FrameChars& frame_chars() const { return frame_; }
  void set_frame_chars(const FrameChars& f) { frame_ = f; }

  // Teletype output in the window (see Console::WriteChars). Returns the
  // number of BEL characters met, for the backend to sound.
  int Teletype(std::string_view s, std::uint8_t attr);
  void ClearWindow();       // blanks in the text attribute, cursor home
  void ClearToEndOfLine();  // from the cursor to the window's right edge

  // Rows changed since the last TakeDirty (bit r-1 for row r), and whether
  // the cursor moved or changed shape.
  std::bitset<kMaxScreenRows> TakeDirtyRows();
  bool TakeCursorChanged();
  void MarkAllDirty();

 private:
  Cell& Ref(int row, int col) { return cells_[(row - 1) * kScreenColumns + (col - 1)]; }
  void LineFeed();
  void ClampCursorIntoWindow();

  int rows_;
  std::array<Cell, kMaxScreenRows * kScreenColumns> cells_{};
  ScreenRect window_;
  int cursor_x_ = 1, cursor_y_ = 1;
  bool cursor_hidden_ = false;
  std::uint8_t text_attr_ = kDefaultAttr;
  FrameChars frame_;
  std::bitset<kMaxScreenRows> dirty_;
  bool cursor_changed_ = true;
};

}  // namespace qv::platform
