// ScreenConsole: the Console over a TextScreen, shared by every backend.
//
// It does all the screen arithmetic, the pop-up stack and the key queue; a
// backend only overrides the hooks: show what changed (Present), fetch keys
// (PollKeys), sound, and the 8x8 mode it can offer. Present runs after every
// operation that changed the screen or the cursor, so a backend never shows a
// half-done operation and never needs to be told to refresh.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "platform/console_screen.h"

namespace qv::platform {

class ScreenConsole : public Console {
 public:
  explicit ScreenConsole(int rows = kNormalRows) : screen_(rows) {}

  int ScreenRows() const override { return screen_.rows(); }
  Cell CellAt(int row, int col) const override { return screen_.At(row, col); }
  ScreenRect CurrentWindow() const override { return screen_.window(); }
  std::uint8_t TextAttr() const override { return screen_.text_attr(); }
  void SetTextAttr(std::uint8_t attr) override { screen_.set_text_attr(attr); }
  bool IsColorDisplay() const override { return true; }

  void Window(int x1, int y1, int x2, int y2) override;
  void ClrScr() override;
  void ClrEol() override;
  void WriteChars(std::string_view s, std::uint8_t attr) override;

  void GotoXYAbs(int x, int y) override;
  void GotoXY(int x, int y) override;
  int WhereXAbs() const override { return screen_.cursor_x(); }
  int WhereYAbs() const override { return screen_.cursor_y(); }
  void NormalCursor() override;
  void HiddenCursor() override;
  bool CursorHidden() const override { return screen_.cursor_hidden(); }

  void WriteCells(int row, int col, std::span<const Cell> cells) override;
  void SetFrameChars(const FrameChars& f) override { screen_.set_frame_chars(f); }
  FrameChars GetFrameChars() const override { return screen_.frame_chars(); }

  std::optional<PopupId> MakeWindow(const PopupWindow& win) override;
  bool DisplayWindow(PopupId id) override;
  std::optional<PopupId> EraseTopWindow() override;
  bool DisposeWindow(PopupId id) override;
  int DisplayedWindows() const override { return static_cast<int>(stack_.size()); }

  bool KeyPressed() override;
  KeyWord ReadKeyWord() override;
  bool CheckKbd(KeyWord& key) override;
  WaitSource KeyWaitSource() override;

  void Sound(int hz) override;
  void NoSound() override;
  bool Font8x8Selected() const override { return screen_.rows() > kNormalRows; }
  bool Font8x8Available() const override { return Font8x8Rows() > kNormalRows; }
  bool SelectFont8x8(bool on) override;
  void ReleaseScreen() override;
  void ReInitCrt() override;

 protected:
  // Shows the rows and cursor changes the screen has collected.
  virtual void Present() {}
  // Moves keys the backend has into the queue. With `wait`, blocks until at
  // least one key is queued; returns false when no key will ever come.
  virtual bool PollKeys(bool wait) { return false; }
  // The descriptor a key wait can poll (-1: none).
  virtual int KeyFd() const { return -1; }
  virtual void Bell() {}
  virtual void SpeakerOn(int hz) {}
  virtual void SpeakerOff() {}
  // Rows of the 8x8 mode this backend can show; 25 or less: not available.
  virtual int Font8x8Rows() const { return kMaxScreenRows; }
  virtual void OnRelease() {}
  virtual void OnReInit() {}

  void QueueKey(KeyWord k) { keys_.push_back(k); }
  bool HasQueuedKeys() const { return !keys_.empty(); }
  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  int sound_hz() const { return sound_hz_; }

 private:
  struct Popup {
    PopupWindow win;
    bool shown = false;
    std::optional<SavedWindow> beneath;
    ScreenRect prev_window;
    std::uint8_t prev_attr = kDefaultAttr;
    int prev_x = 1, prev_y = 1;
    bool prev_hidden = false;
  };
  static constexpr int kMaxPopups = 64;

  bool PopupFits(const PopupWindow& win) const;

  TextScreen screen_;
  std::deque<KeyWord> keys_;
  std::map<PopupId, Popup> popups_;
  std::vector<PopupId> stack_;  // shown pop-ups, bottom first
  PopupId next_id_ = 1;
  int sound_hz_ = 0;
};

}  // namespace qv::platform
