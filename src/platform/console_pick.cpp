// The pick list: items in a rectangle, one highlighted, moved with the cursor
// keys and chosen with Enter. Works on any backend through FastWrite and
// ReadKeyWord.
#include <algorithm>

#include "platform/console.h"

namespace qv::platform {
namespace {

struct PickLayout {
  int item_width = 0;
  int rows = 0;
  int columns = 1;
  int page() const { return rows * columns; }
};

PickLayout LayoutOf(const PickWindow& pw) {
  PickLayout l;
  l.columns = std::max(pw.columns, 1);
  // Without a given width the area is shared evenly, rounded down: 80 cells in 3 columns give 26
  // each and leave 2 unused.
  l.item_width = pw.item_width > 0 ? pw.item_width : pw.area.width() / l.columns;
  l.rows = pw.area.height();
  return l;
}

// The first item of the row holding `item`.
int RowStart(int item, int columns) { return item - (item - 1) % columns; }

}  // namespace

// Draws one page of items and stores the first one shown in pw.first_item, so the scroll position
// carries over to the next call. A selection below 1 leaves the scrolling alone.
void Console::FillPickWindow(PickWindow& pw, int selected) {
  const PickLayout l = LayoutOf(pw);
  if (l.item_width < 1 || l.rows < 1) return;
  // Keep the selection in view, scrolling by whole rows.
  int first = RowStart(std::max(pw.first_item, 1), l.columns);
  if (selected >= 1) {
    if (selected < first) first = RowStart(selected, l.columns);
    // Puts the selection's row last on the page: with 2 columns and 3 rows, item 8 starts its row
    // at 7, so first becomes 3 and items 3-8 show.
    if (selected >= first + l.page()) first = RowStart(selected, l.columns) - (l.rows - 1) * l.columns;
  }
  pw.first_item = std::max(first, 1);

  for (int slot = 0; slot < l.page(); ++slot) {
    const int item = pw.first_item + slot;
    const int col = pw.area.x1 + (slot % l.columns) * l.item_width;
    // x2 is inclusive; a column running past it is cut, or skipped when nothing of it fits.
    const int width = std::min(l.item_width, pw.area.x2 - col + 1);
    if (width < 1) continue;
    std::string text;
    if (item <= pw.item_count && pw.item_text) text = pw.item_text(item);
    // Pads or cuts to the full width, so slots past the last item overwrite old text with blanks.
    text.resize(static_cast<std::size_t>(width), ' ');
    FastWrite(text, pw.area.y1 + slot / l.columns, col, item == selected ? pw.selected_attr : pw.normal_attr);
  }
}

PickResult Console::PickBar(PickWindow& pw, int initial_item) {
  if (pw.item_count < 1) return PickResult{0, kNoKey};
  const PickLayout l = LayoutOf(pw);
  const bool was_hidden = CursorHidden();
  HiddenCursor();
  int sel = std::clamp(initial_item, 1, pw.item_count);
  PickResult result;
  for (;;) {
    FillPickWindow(pw, sel);
    const KeyWord k = ReadKeyWord();
    // kNoKey must end the loop, or a console with no keys to give would spin here. Exit keys are
    // tested before movement, so a cursor key listed there ends the pick.
    if (k == kNoKey || k == kKeyEnter || k == kKeyEsc ||
        std::find(pw.exit_keys.begin(), pw.exit_keys.end(), k) != pw.exit_keys.end()) {
      result = PickResult{sel, k};
      break;
    }
    switch (k) {
      case kKeyUp:
        // A move to a missing row is refused, not clamped, so the selection keeps its column.
        if (sel - l.columns >= 1) sel -= l.columns;
        break;
      case kKeyDown:
        if (sel + l.columns <= pw.item_count) sel += l.columns;
        break;
      case kKeyLeft:
        if (l.columns > 1 && sel > 1) --sel;
        break;
      case kKeyRight:
        if (l.columns > 1 && sel < pw.item_count) ++sel;
        break;
      case kKeyHome:
        sel = 1;
        break;
      case kKeyEnd:
        sel = pw.item_count;
        break;
      case kKeyPgUp:
        sel = std::max(1, sel - l.page());
        break;
      case kKeyPgDn:
        sel = std::min(pw.item_count, sel + l.page());
        break;
      default:
        break;  // other keys do nothing
    }
  }
  if (!was_hidden) NormalCursor();
  return result;
}

}  // namespace qv::platform
