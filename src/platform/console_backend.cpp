/*
 * Turns console calls into edits of one TextScreen and follows them with Present, the hook through
 * which a backend shows the result. Pop-ups live in a map by id, while a separate stack holds the
 * ids on display; showing one records the window, attribute and cursor it replaces, and erasing
 * puts them back in reverse order. Keys pass from PollKeys into a queue that the read, peek and
 * wait calls share.
 */
#include "platform/console_backend.h"

#include <algorithm>

namespace qv::platform {

void ScreenConsole::Window(int x1, int y1, int x2, int y2) {
  if (!screen_.SetWindow(ScreenRect{x1, y1, x2, y2})) return;
  screen_.SetCursor(x1, y1);
  Present();
}

void ScreenConsole::ClrScr() {
  screen_.ClearWindow();
  Present();
}

void ScreenConsole::ClrEol() {
  screen_.ClearToEndOfLine();
  Present();
}

void ScreenConsole::WriteChars(std::string_view s, std::uint8_t attr) {
  const int bells = screen_.Teletype(s, attr);
  for (int i = 0; i < bells; ++i) Bell();
  Present();
}

void ScreenConsole::GotoXYAbs(int x, int y) {
  if (screen_.SetCursor(x, y)) Present();
}

// Coordinates are 1-based within the current window: with its corner at column 10, row 5,
// GotoXY(3, 2) lands on column 12, row 6. A position outside the window leaves the cursor alone.
void ScreenConsole::GotoXY(int x, int y) {
  const ScreenRect& w = screen_.window();
  if (x < 1 || y < 1 || x > w.width() || y > w.height()) return;
  GotoXYAbs(w.x1 + x - 1, w.y1 + y - 1);
}

void ScreenConsole::NormalCursor() {
  screen_.set_cursor_hidden(false);
  Present();
}

void ScreenConsole::HiddenCursor() {
  screen_.set_cursor_hidden(true);
  Present();
}

void ScreenConsole::WriteCells(int row, int col, std::span<const Cell> cells) {
  screen_.WriteCells(row, col, cells);
  Present();
}

// --- pop-up stack ---

bool ScreenConsole::PopupFits(const PopupWindow& win) const {
  if (!screen_.OnScreen(win.rect)) return false;
  // A framed window needs at least one interior cell.
  return !win.framed || (win.rect.width() >= 3 && win.rect.height() >= 3);
}

std::optional<PopupId> ScreenConsole::MakeWindow(const PopupWindow& win) {
  // The limit counts windows made and not yet disposed, shown or hidden.
  if (!PopupFits(win) || static_cast<int>(popups_.size()) >= kMaxPopups) return std::nullopt;
  const PopupId id = next_id_++;
  popups_[id].win = win;
  return id;
}

bool ScreenConsole::DisplayWindow(PopupId id) {
  const auto it = popups_.find(id);
  // A second display of a shown window would overwrite its saved state and put its id on the stack
  // twice.
  if (it == popups_.end() || it->second.shown) return false;
  Popup& p = it->second;
  // The screen may have shrunk (8x8 mode off) since the window was made.
  if (!PopupFits(p.win)) return false;
  const ScreenRect& r = p.win.rect;
  p.beneath.reset();
  // Cells, window, attribute and cursor must be saved before the frame is drawn and the inner
  // window set, as both steps change them.
  if (p.win.save_beneath) p.beneath = SaveWindow(r.x1, r.y1, r.x2, r.y2);
  p.prev_window = screen_.window();
  p.prev_attr = screen_.text_attr();
  p.prev_x = screen_.cursor_x();
  p.prev_y = screen_.cursor_y();
  p.prev_hidden = screen_.cursor_hidden();
  p.shown = true;
  stack_.push_back(id);

  ScreenRect inner = r;
  if (p.win.framed) {
    FrameWindow(r.x1, r.y1, r.x2, r.y2, p.win.frame_attr, p.win.header_attr, p.win.header);
    // A frame at 10,5 to 30,15 leaves 11,6 to 29,14 for text.
    inner = ScreenRect{r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1};
  }
  screen_.SetWindow(inner);
  screen_.set_text_attr(p.win.window_attr);
  if (p.win.clear) {
    screen_.ClearWindow();
  } else {
    screen_.SetCursor(inner.x1, inner.y1);
  }
  Present();
  return true;
}

std::optional<PopupId> ScreenConsole::EraseTopWindow() {
  if (stack_.empty()) return std::nullopt;
  const PopupId id = stack_.back();
  stack_.pop_back();
  // The lookup can't fail: DisposeWindow takes a shown id off the stack before erasing its entry.
  Popup& p = popups_.at(id);
  p.shown = false;
  if (p.beneath) RestoreWindow(*p.beneath);
  p.beneath.reset();
  // The previous window may no longer fit if the row count changed meanwhile.
  if (!screen_.SetWindow(p.prev_window)) screen_.SetWindow(ScreenRect{1, 1, kScreenColumns, screen_.rows()});
  screen_.set_text_attr(p.prev_attr);
  // A cursor saved on row 40 comes back on row 25 if the screen now has 25 rows.
  screen_.SetCursor(p.prev_x, std::min(p.prev_y, screen_.rows()));
  screen_.set_cursor_hidden(p.prev_hidden);
  Present();
  return id;
}

bool ScreenConsole::DisposeWindow(PopupId id) {
  const auto it = popups_.find(id);
  if (it == popups_.end()) return false;
  if (it->second.shown) {
    // Taking a window out of the middle of the stack would restore stale
    // cells over the windows above it.
    if (stack_.empty() || stack_.back() != id) return false;
    EraseTopWindow();
  }
  popups_.erase(id);
  return true;
}

// --- keyboard ---

bool ScreenConsole::KeyPressed() {
  if (keys_.empty()) PollKeys(false);
  return !keys_.empty();
}

KeyWord ScreenConsole::ReadKeyWord() {
  if (keys_.empty()) PollKeys(false);
  // Blocks through the backend until a key is queued; kNoKey means the backend reported that none
  // will come.
  while (keys_.empty()) {
    if (!PollKeys(true)) return kNoKey;
  }
  const KeyWord k = keys_.front();
  keys_.pop_front();
  return k;
}

bool ScreenConsole::CheckKbd(KeyWord& key) {
  if (!KeyPressed()) return false;
  // Peeks only: the key stays queued for ReadKeyWord.
  key = keys_.front();
  return true;
}

WaitSource ScreenConsole::KeyWaitSource() {
  // The predicate matters besides the descriptor, since keys already queued no longer make it
  // readable. It captures this, so the source must not outlive the console.
  return WaitSource{KeyFd(), [this] { return KeyPressed(); }};
}

// --- speaker and modes ---

void ScreenConsole::Sound(int hz) {
  if (hz <= 0) return NoSound();
  // Repeating the current pitch doesn't start the speaker again.
  if (hz == sound_hz_) return;
  sound_hz_ = hz;
  SpeakerOn(hz);
}

void ScreenConsole::NoSound() {
  if (sound_hz_ == 0) return;
  sound_hz_ = 0;
  SpeakerOff();
}

bool ScreenConsole::SelectFont8x8(bool on) {
  const int rows = on ? Font8x8Rows() : kNormalRows;
  // Only switching on can fail; switching off always selects kNormalRows.
  if (rows <= kNormalRows && on) return false;
  if (rows != screen_.rows()) {
    screen_.SetRows(rows);
    Present();
  }
  return true;
}

void ScreenConsole::ReleaseScreen() { OnRelease(); }

void ScreenConsole::ReInitCrt() {
  // Runs first because the backend may update the size that Font8x8Rows reports.
  OnReInit();
  // The backend may have lost the 8x8 mode (a smaller terminal now).
  if (Font8x8Selected() && Font8x8Rows() != screen_.rows()) {
    screen_.SetRows(Font8x8Rows() > kNormalRows ? Font8x8Rows() : kNormalRows);
  }
  screen_.MarkAllDirty();
  Present();
}

}  // namespace qv::platform
