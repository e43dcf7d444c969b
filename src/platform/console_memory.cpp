/*
 * Moves scripted keys into the console's key queue as the current clock reaches their times, and
 * copies cells out for inspection. Pushed keys stay in script_ until PollKeys finds them due, so
 * KeysLeft doesn't count keys already queued. The row and snapshot readers go through CellAt, with
 * rows and columns counted from 1.
 */
#include "platform/console_memory.h"

#include <algorithm>

namespace qv::platform {

void MemoryConsole::PushKeys(std::initializer_list<KeyWord> keys) {
  for (const KeyWord k : keys) PushKey(k);
}

void MemoryConsole::PushText(std::string_view text) {
  for (const char c : text) PushKey(KeyWordForChar(static_cast<unsigned char>(c)));
}

bool MemoryConsole::PollKeys(bool wait) {
  Clock& clock = CurrentClock();
  const auto move_due = [&] {
    const std::int64_t now = clock.MonotonicMs();
    // Stops at the first key not yet due, so a later entry with an earlier time waits behind it
    // and the order holds.
    while (!script_.empty() && script_.front().at_ms <= now) {
      QueueKey(script_.front().key);
      script_.pop_front();
    }
  };
  move_due();
  if (HasQueuedKeys()) return true;
  if (script_.empty()) return false;
  if (wait) {
    // The next key is due later: let the time pass (at once on a fake clock).
    const std::int64_t left = script_.front().at_ms - clock.MonotonicMs();
    // At least 1 ms, as the key may have come due since move_due read the clock.
    clock.SleepMs(static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 1, INT32_MAX)));
    move_due();
  }
  return true;
}

std::string MemoryConsole::RowText(int row, int from_col, int to_col) const {
  std::string s;
  for (int c = std::max(from_col, 1); c <= std::min(to_col, kScreenColumns); ++c) {
    s.push_back(static_cast<char>(CellAt(row, c).ch));
  }
  return s;
}

std::string MemoryConsole::RowTextTrimmed(int row) const {
  std::string s = RowText(row);
  // On a blank row npos + 1 wraps to 0, so the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::uint8_t> MemoryConsole::RowAttrs(int row, int from_col, int to_col) const {
  std::vector<std::uint8_t> a;
  for (int c = std::max(from_col, 1); c <= std::min(to_col, kScreenColumns); ++c)
    a.push_back(CellAt(row, c).attr);
  return a;
}

std::vector<Cell> MemoryConsole::Snapshot() const {
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>(ScreenRows()) * kScreenColumns);
  for (int r = 1; r <= ScreenRows(); ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) cells.push_back(CellAt(r, c));
  }
  return cells;
}

}  // namespace qv::platform
