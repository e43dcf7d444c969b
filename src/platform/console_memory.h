// The in-memory console for tests: every cell, the cursor and its shape, the
// speaker and the screen hand-over can be inspected, and keys are scripted.
//
// Scripted keys are given either at once (PushKey) or from a moment of the
// current clock on (PushKeyAt, in Clock::MonotonicMs), so a test with a
// FakeClock can make a key arrive while the program waits. When the script
// has nothing left, a key read returns kNoKey instead of waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_backend.h"

namespace qv::platform {

class MemoryConsole final : public ScreenConsole {
 public:
  // font8x8_rows: the 8x8 mode's row count (43 or 50), 0 for none.
  explicit MemoryConsole(int rows = kNormalRows, int font8x8_rows = kMaxScreenRows, bool color = true)
      : ScreenConsole(rows), font8x8_rows_(font8x8_rows), color_(color) {}

  bool IsColorDisplay() const override { return color_; }

  // --- key script ---
  void PushKey(KeyWord k) { script_.push_back({k, 0}); }
  void PushKeys(std::initializer_list<KeyWord> keys);
  // Each byte as the key word the keyboard gives for it.
  void PushText(std::string_view text);
  // Available once CurrentClock().MonotonicMs() >= at_ms; keys stay in order.
  void PushKeyAt(std::int64_t at_ms, KeyWord k) { script_.push_back({k, at_ms}); }
  std::size_t KeysLeft() const { return script_.size(); }
  // The descriptor TerminalFd reports (a test's stand-in terminal); -1 by default.
  void SetTerminalFd(int fd) { terminal_fd_ = fd; }
  int TerminalFd() const override { return terminal_fd_; }

  // --- inspection ---
  // The characters of one row, columns from..to (trailing blanks kept).
  std::string RowText(int row, int from_col = 1, int to_col = kScreenColumns) const;
  // The row's characters with trailing blanks removed.
  std::string RowTextTrimmed(int row) const;
  std::vector<std::uint8_t> RowAttrs(int row, int from_col = 1, int to_col = kScreenColumns) const;
  // Every cell, row by row.
  std::vector<Cell> Snapshot() const;

  int bells() const { return bells_; }
  int sound_now_hz() const { return sound_hz(); }
  const std::vector<int>& sounds_started() const { return sounds_started_; }
  int presents() const { return presents_; }
  bool released() const { return released_; }
  int reinits() const { return reinits_; }

 protected:
  void Present() override { ++presents_; }
  bool PollKeys(bool wait) override;
  void Bell() override { ++bells_; }
  void SpeakerOn(int hz) override { sounds_started_.push_back(hz); }
  int Font8x8Rows() const override { return font8x8_rows_; }
  void OnRelease() override { released_ = true; }
  void OnReInit() override {
    released_ = false;
    ++reinits_;
  }

 private:
  struct ScriptedKey {
    KeyWord key;
    std::int64_t at_ms;
  };

  std::deque<ScriptedKey> script_;
  int font8x8_rows_;
  bool color_;
  int bells_ = 0;
  std::vector<int> sounds_started_;
  int presents_ = 0;
  bool released_ = false;
  int reinits_ = 0;
  int terminal_fd_ = -1;
};

}  // namespace qv::platform
