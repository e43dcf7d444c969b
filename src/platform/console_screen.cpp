/*
 * Keeps a text screen in memory and records what changed on it. Writes go through Ref into one
 * row-by-row cell array and set a bit for each row touched; cursor moves set a separate flag. A
 * backend collects both with the Take calls, which also reset them. Teletype is built on LineFeed
 * and ScrollUp and works inside the window, while WriteCells and Fill are bounded by the screen
 * alone.
 */
#include "platform/console_screen.h"

#include <algorithm>

namespace qv::platform {
namespace {

constexpr unsigned char kCr = 0x0D, kLf = 0x0A, kBs = 0x08, kBel = 0x07;

}  // namespace

TextScreen::TextScreen(int rows) : rows_(std::clamp(rows, 1, kMaxScreenRows)) {
  window_ = ScreenRect{1, 1, kScreenColumns, rows_};
  // Everything starts as changed, so the first TakeDirtyRows makes a backend draw the whole
  // screen.
  dirty_.set();
}

void TextScreen::SetRows(int rows) {
  rows = std::clamp(rows, 1, kMaxScreenRows);
  // Rows beyond the new count are blanked, so growing again shows blank rows.
  for (int r = rows + 1; r <= kMaxScreenRows; ++r) {
    // Ref may go past rows_ here because the array has room for kMaxScreenRows at any row count.
    for (int c = 1; c <= kScreenColumns; ++c) Ref(r, c) = Cell{};
  }
  rows_ = rows;
  window_ = ScreenRect{1, 1, kScreenColumns, rows_};
  cursor_y_ = std::min(cursor_y_, rows_);
  // Sets the bits of rows beyond rows_ as well; a reader of the bits has to stop at rows().
  dirty_.set();
  cursor_changed_ = true;
}

Cell TextScreen::At(int row, int col) const {
  if (!OnScreen(row, col)) return Cell{};
  return cells_[(row - 1) * kScreenColumns + (col - 1)];
}

bool TextScreen::OnScreen(const ScreenRect& r) const {
  return r.x1 >= 1 && r.x1 <= r.x2 && r.x2 <= kScreenColumns && r.y1 >= 1 && r.y1 <= r.y2 && r.y2 <= rows_;
}

void TextScreen::WriteCells(int row, int col, std::span<const Cell> cells) {
  if (!OnScreen(row, col)) return;
  int r = row, c = col;
  for (const Cell& cell : cells) {
    if (r > rows_) break;
    Ref(r, c) = cell;
    dirty_.set(r - 1);
    // Past column 80 the run goes on at column 1 of the next row; after the last row the rest is
    // dropped.
    if (++c > kScreenColumns) {
      c = 1;
      ++r;
    }
  }
}

void TextScreen::Fill(const ScreenRect& r, Cell cell) {
  // Clipping keeps Ref inside the array, as Ref itself checks nothing.
  const int x1 = std::max(r.x1, 1), x2 = std::min(r.x2, kScreenColumns);
  const int y1 = std::max(r.y1, 1), y2 = std::min(r.y2, rows_);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) Ref(y, x) = cell;
    dirty_.set(y - 1);
  }
}

void TextScreen::ScrollUp(const ScreenRect& r, Cell blank) {
  if (!OnScreen(r)) return;
  // Runs from top to bottom, so each row is copied up before it is overwritten. A one-line
  // rectangle skips the loop and is just blanked.
  for (int y = r.y1; y < r.y2; ++y) {
    for (int x = r.x1; x <= r.x2; ++x) Ref(y, x) = Ref(y + 1, x);
    dirty_.set(y - 1);
  }
  Fill(ScreenRect{r.x1, r.y2, r.x2, r.y2}, blank);
}

bool TextScreen::SetWindow(const ScreenRect& r) {
  if (!OnScreen(r)) return false;
  window_ = r;
  return true;
}

bool TextScreen::SetCursor(int x, int y) {
  if (!OnScreen(y, x)) return false;
  if (x != cursor_x_ || y != cursor_y_) cursor_changed_ = true;
  cursor_x_ = x;
  cursor_y_ = y;
  return true;
}

void TextScreen::set_cursor_hidden(bool hidden) {
  if (hidden != cursor_hidden_) cursor_changed_ = true;
  cursor_hidden_ = hidden;
}

void TextScreen::ClampCursorIntoWindow() {
  SetCursor(std::clamp(cursor_x_, window_.x1, window_.x2), std::clamp(cursor_y_, window_.y1, window_.y2));
}

// Changes the row only and leaves cursor_changed_ alone; Teletype compares positions at its end
// instead.
void TextScreen::LineFeed() {
  if (cursor_y_ < window_.y2) {
    ++cursor_y_;
  } else {
    ScrollUp(window_, Cell{' ', text_attr_});
  }
}

int TextScreen::Teletype(std::string_view s, std::uint8_t attr) {
  int bells = 0;
  // A cursor placed outside the window (GotoXYAbs) is brought in first, so
  // teletype output never leaves the window.
  ClampCursorIntoWindow();
  // Taken after the clamp, whose own move SetCursor has already flagged.
  const int old_x = cursor_x_, old_y = cursor_y_;
  // The column is held in x until the end, while the row lives in cursor_y_ because LineFeed works
  // on it.
  int x = cursor_x_;
  for (const char sc : s) {
    const auto ch = static_cast<unsigned char>(sc);
    switch (ch) {
      case kCr:
        x = window_.x1;
        break;
      case kLf:
        LineFeed();
        break;
      case kBs:
        if (x > window_.x1) --x;
        break;
      case kBel:
        ++bells;
        break;
      default:
        Ref(cursor_y_, x) = Cell{ch, attr};
        dirty_.set(cursor_y_ - 1);
        // Wraps at once after the last column: a character in column 80 of a full-width window
        // leaves the cursor at column 1 of the next line, and on the bottom line it scrolls.
        if (++x > window_.x2) {
          x = window_.x1;
          LineFeed();
        }
        break;
    }
  }
  cursor_x_ = x;
  if (cursor_x_ != old_x || cursor_y_ != old_y) cursor_changed_ = true;
  return bells;
}

void TextScreen::ClearWindow() {
  Fill(window_, Cell{' ', text_attr_});
  SetCursor(window_.x1, window_.y1);
}

void TextScreen::ClearToEndOfLine() {
  ClampCursorIntoWindow();
  Fill(ScreenRect{cursor_x_, cursor_y_, window_.x2, cursor_y_}, Cell{' ', text_attr_});
}

std::bitset<kMaxScreenRows> TextScreen::TakeDirtyRows() {
  const auto d = dirty_;
  dirty_.reset();
  return d;
}

bool TextScreen::TakeCursorChanged() {
  const bool c = cursor_changed_;
  cursor_changed_ = false;
  return c;
}

void TextScreen::MarkAllDirty() {
  dirty_.set();
  cursor_changed_ = true;
}

}  // namespace qv::platform
