/*
 * Draws the sysop's view of the output, either the live virtual screen or the scrollback, and
 * turns keys into moves through the latter. The scrollback view treats history and virtual screen
 * as one list: history lines from 0 on, then the virtual rows. Keys change only InScrollback and
 * ScrollbackLine, and UpdateScreen draws from these. InitScreen sets the number of visible lines
 * that the drawing and the page keys rely on.
 */
#include "output/local_view.h"

#include <algorithm>
#include <array>

#include "output/output_state.h"

namespace qv {

namespace {

void ShowHistoryView(OutputState& o, LocalScreenSink& screen) {
  const int history = o.Mirror.History.HistoryLines();
  const int span = o.Mirror.origin + history;
  // The thumb of the scroll bar in column 80.
  const int thumb = span > 0 ? (o.Mirror.VisibleLines - 3) * o.Mirror.ScrollbackLine / span : -1;
  std::array<TScreenCell, kScreenCols> row;
  TScrollbackLine line;
  for (int i = 0; i < o.Mirror.VisibleLines; ++i) {
    const int index = o.Mirror.ScrollbackLine + i;
    // With 100 history lines, index 103 is virtual row 3. Anything past the last virtual row is
    // drawn from default cells.
    if (index < history) {
      o.Mirror.History.Scrollback->GetLine(static_cast<std::uint16_t>(index), line);
    } else if (index - history < kScreenRows) {
      line = o.Mirror.VirtualScreen.Row(index - history);
    } else {
      line = TScrollbackLine{};
    }
    // The last column is left out, because the scroll bar covers it.
    std::copy(line.Cells, line.Cells + kScreenCols - 1, row.begin());
    TScreenCell bar{0xB1, 0x07};
    if (i == 0) {
      bar = {0x18, 0x70};
    } else if (i == o.Mirror.VisibleLines - 1) {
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
  if (!o.Mirror.ScreenWritesEnabled || !o.Mirror.LocalScreen) return;
  LocalScreenSink& screen = *o.Mirror.LocalScreen;
  if (o.Mirror.InScrollback) {
    ShowHistoryView(o, screen);
    return;
  }
  // First the window is pulled back inside the virtual screen, then moved just far enough to show
  // the cursor. With 10 visible lines, origin 0 and y = 12, origin becomes 3 and the cursor lands
  // on physical row 10.
  if (o.Mirror.origin + o.Mirror.VisibleLines > kScreenRows) o.Mirror.origin = kScreenRows - o.Mirror.VisibleLines;
  if (o.Mirror.y < o.Mirror.origin) o.Mirror.origin = o.Mirror.y;
  if (o.Mirror.y >= o.Mirror.origin + o.Mirror.VisibleLines) o.Mirror.origin = o.Mirror.y - o.Mirror.VisibleLines + 1;
  for (int i = 0; i < o.Mirror.VisibleLines; ++i) screen.ShowRow(i + 1, o.Mirror.VirtualScreen.Row(o.Mirror.origin + i).Cells);
  screen.PlaceCursor(o.Mirror.x + 1, o.Mirror.y - o.Mirror.origin + 1);
}

void InitScreen(int vlines) {
  OutputState& o = Out();
  // The physical screen never shows more lines than the virtual one has.
  o.Mirror.VisibleLines = std::clamp(vlines, 1, kScreenRows);
  // The cursor row must lie inside the virtual screen, since UpdateScreen derives origin from it.
  if (o.Mirror.y >= kScreenRows) o.Mirror.y = kScreenRows - 1;
  o.Mirror.InScrollback = false;
  UpdateScreen();
}

// True means the key was used here; false leaves it to the code that asked.
bool ProcessScrollbackKey(std::uint16_t k) {
  OutputState& o = Out();
  const int history = o.Mirror.History.HistoryLines();
  if (history == 0) return false;
  const std::uint8_t ch = static_cast<std::uint8_t>(k & 0xFF);
  const std::uint8_t scan = static_cast<std::uint8_t>(k >> 8);
  // Cursor keys arrive with character 0 (or 0xE0 from the grey block).
  const bool extended = ch == 0 || ch == 0xE0;
  const int live = o.Mirror.origin + history;
  if (!o.Mirror.InScrollback) {
    if (!extended || scan != kScanUp) return false;
    o.Mirror.InScrollback = true;
    // The first Up already moves one line back from the live position. History is not empty here,
    // so the result is never negative.
    o.Mirror.ScrollbackLine = live - 1;
    UpdateScreen();
    return true;
  }
  // One line less than the window, so that a line of the old page stays in sight.
  const int page = std::max(o.Mirror.VisibleLines - 1, 0);
  if (ch == 27) {
    o.Mirror.InScrollback = false;
  } else if (!extended) {
    // Ordinary keys are passed on, but the history view stays open.
    return false;
  } else {
    switch (scan) {
      case kScanHome:
        o.Mirror.ScrollbackLine = 0;
        break;
      case kScanUp:
        o.Mirror.ScrollbackLine = std::max(o.Mirror.ScrollbackLine - 1, 0);
        break;
      case kScanPgUp:
        o.Mirror.ScrollbackLine = std::max(o.Mirror.ScrollbackLine - page, 0);
        break;
      case kScanEnd:
        // Shows the same lines as the live screen without leaving the history view; Escape does
        // that.
        o.Mirror.ScrollbackLine = live;
        break;
      case kScanDown:
        o.Mirror.ScrollbackLine = std::min(o.Mirror.ScrollbackLine + 1, live);
        break;
      case kScanPgDn:
        o.Mirror.ScrollbackLine = std::min(o.Mirror.ScrollbackLine + page, live);
        break;
      default:
        return false;
    }
  }
  UpdateScreen();
  return true;
}

}  // namespace qv
