#include "output/local_view.h"

#include <algorithm>
#include <array>

#include "output/output_state.h"

namespace qv {

namespace {

void ShowHistoryView(OutputState& o, LocalScreenSink& screen) {
  const int history = o.History.HistoryLines();
  const int span = o.origin + history;
  // The thumb of the scroll bar in column 80.
  const int thumb = span > 0 ? (o.VisibleLines - 3) * o.ScrollbackLine / span : -1;
  std::array<TScreenCell, kScreenCols> row;
  TScrollbackLine line;
  for (int i = 0; i < o.VisibleLines; ++i) {
    const int index = o.ScrollbackLine + i;
    if (index < history) {
      o.History.Scrollback->GetLine(static_cast<std::uint16_t>(index), line);
    } else if (index - history < kScreenRows) {
      line = o.VirtualScreen.Row(index - history);
    } else {
      line = TScrollbackLine{};
    }
    std::copy(line.Cells, line.Cells + kScreenCols - 1, row.begin());
    TScreenCell bar{0xB1, 0x07};
    if (i == 0) {
      bar = {0x18, 0x70};
    } else if (i == o.VisibleLines - 1) {
      bar = {0x19, 0x70};
    } else if (thumb == i - 1) {
      bar = {0xDB, 0x07};
    }
    row[kScreenCols - 1] = bar;
    screen.ShowRow(i + 1, row);
  }
  screen.HideCursor();
}

}  // namespace

void UpdateScreen() {
  OutputState& o = Out();
  if (!o.ScreenWritesEnabled || !o.LocalScreen) return;
  LocalScreenSink& screen = *o.LocalScreen;
  if (o.InScrollback) {
    ShowHistoryView(o, screen);
    return;
  }
  if (o.origin + o.VisibleLines > kScreenRows) o.origin = kScreenRows - o.VisibleLines;
  if (o.y < o.origin) o.origin = o.y;
  if (o.y >= o.origin + o.VisibleLines) o.origin = o.y - o.VisibleLines + 1;
  for (int i = 0; i < o.VisibleLines; ++i) screen.ShowRow(i + 1, o.VirtualScreen.Row(o.origin + i).Cells);
  screen.PlaceCursor(o.x + 1, o.y - o.origin + 1);
}

void InitScreen(int vlines) {
  OutputState& o = Out();
  // The physical screen never shows more lines than the virtual one has.
  o.VisibleLines = std::clamp(vlines, 1, kScreenRows);
  if (o.y >= kScreenRows) o.y = kScreenRows - 1;
  o.InScrollback = false;
  UpdateScreen();
}

bool ProcessScrollbackKey(std::uint16_t k) {
  OutputState& o = Out();
  const int history = o.History.HistoryLines();
  if (history == 0) return false;
  const std::uint8_t ch = static_cast<std::uint8_t>(k & 0xFF);
  const std::uint8_t scan = static_cast<std::uint8_t>(k >> 8);
  // Cursor keys arrive with character 0 (or 0xE0 from the grey block).
  const bool extended = ch == 0 || ch == 0xE0;
  const int live = o.origin + history;
  if (!o.InScrollback) {
    if (!extended || scan != kScanUp) return false;
    o.InScrollback = true;
    o.ScrollbackLine = live - 1;
    UpdateScreen();
    return true;
  }
  const int page = std::max(o.VisibleLines - 1, 0);
  if (ch == 27) {
    o.InScrollback = false;
  } else if (!extended) {
    return false;
  } else {
    switch (scan) {
      case kScanHome:
        o.ScrollbackLine = 0;
        break;
      case kScanUp:
        o.ScrollbackLine = std::max(o.ScrollbackLine - 1, 0);
        break;
      case kScanPgUp:
        o.ScrollbackLine = std::max(o.ScrollbackLine - page, 0);
        break;
      case kScanEnd:
        o.ScrollbackLine = live;
        break;
      case kScanDown:
        o.ScrollbackLine = std::min(o.ScrollbackLine + 1, live);
        break;
      case kScanPgDn:
        o.ScrollbackLine = std::min(o.ScrollbackLine + page, live);
        break;
      default:
        return false;
    }
  }
  UpdateScreen();
  return true;
}

}  // namespace qv
