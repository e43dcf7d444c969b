// The console operations built on the backend primitives, so that every
// backend gets the same frames, saves and direct writes.
#include "platform/console.h"

#include <algorithm>
#include <string>

namespace qv::platform {

// Goes through the teletype path, so CR, LF, BS and BEL act here instead of being shown.
void Console::WriteChar(unsigned char ch, std::uint8_t attr) {
  const char c = static_cast<char>(ch);
  WriteChars(std::string_view(&c, 1), attr);
}

void Console::WriteLn(std::string_view s) {
  std::string line(s);
  line += "\r\n";
  WriteChars(line, TextAttr());
}

void Console::FastWrite(std::string_view s, int row, int col, std::uint8_t attr) {
  std::vector<Cell> cells;
  cells.reserve(s.size());
  for (const char c : s) cells.push_back(Cell{static_cast<unsigned char>(c), attr});
  WriteCells(row, col, cells);
}

void Console::FastCenter(std::string_view s, int row, std::uint8_t attr) {
  // Cutting to 80 first keeps the unsigned subtraction below from wrapping. An 11-character text
  // then starts at (80 - 11) / 2 + 1 = column 35.
  s = s.substr(0, std::min<std::size_t>(s.size(), kScreenColumns));
  FastWrite(s, row, static_cast<int>(kScreenColumns - s.size()) / 2 + 1, attr);
}

// Builds the cells first and writes them in one go. Markers change only the attribute for what
// follows, so the text takes as many columns as it has non-marker bytes.
void Console::FlexWrite(std::string_view s, int row, int col, const FlexAttrs& attrs) {
  std::vector<Cell> cells;
  cells.reserve(s.size());
  std::uint8_t attr = attrs[0];
  for (const char sc : s) {
    const auto c = static_cast<unsigned char>(sc);
    switch (c) {
      case kFlexMarker1:
        attr = attrs[1];
        break;
      case kFlexMarker2:
        attr = attrs[2];
        break;
      case kFlexMarker3:
        attr = attrs[3];
        break;
      case kFlexMarkerBase:
        attr = attrs[0];
        break;
      default:
        cells.push_back(Cell{c, attr});
        break;
    }
  }
  WriteCells(row, col, cells);
}

bool Console::FrameWindow(int x1, int y1, int x2, int y2, std::uint8_t frame_attr, std::uint8_t header_attr,
                          std::string_view header) {
  // Corners are included, so a difference of 1 is the smallest frame, 2 cells wide or high.
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > ScreenRows() || x2 - x1 < 1 || y2 - y1 < 1)
    return false;
  const FrameChars f = GetFrameChars();
  const int width = x2 - x1 + 1;
  std::vector<Cell> line(width, Cell{f.horizontal(), frame_attr});
  line.front().ch = f.upper_left();
  line.back().ch = f.upper_right();
  // The header sits on the top line, centred and cut to the space between
  // the corners.
  header = header.substr(0, std::min<std::size_t>(header.size(), width - 2));
  // The cut above leaves at least two spare cells, so start is never below 1 and the corners
  // survive. With width 20 and a 5-character header, start is 7 and the header fills line[7] to
  // line[11].
  const int start = static_cast<int>(width - header.size()) / 2;
  for (std::size_t i = 0; i < header.size(); ++i) {
    line[start + i] = Cell{static_cast<unsigned char>(header[i]), header_attr};
  }
  WriteCells(y1, x1, line);
  const Cell side{f.vertical(), frame_attr};
  // Only the two border columns are written, so whatever is inside the frame stays. A frame two
  // rows high has no side rows.
  for (int y = y1 + 1; y < y2; ++y) {
    WriteCells(y, x1, std::span<const Cell>(&side, 1));
    WriteCells(y, x2, std::span<const Cell>(&side, 1));
  }
  // The whole line is refilled because it still holds the header from the top row.
  std::fill(line.begin(), line.end(), Cell{f.horizontal(), frame_attr});
  line.front().ch = f.lower_left();
  line.back().ch = f.lower_right();
  WriteCells(y2, x1, line);
  return true;
}

std::optional<SavedWindow> Console::SaveWindow(int x1, int y1, int x2, int y2) const {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > kScreenColumns || y2 > ScreenRows()) return std::nullopt;
  SavedWindow saved{ScreenRect{x1, y1, x2, y2}, {}};
  saved.cells.reserve(static_cast<std::size_t>(saved.rect.width()) * saved.rect.height());
  for (int y = y1; y <= y2; ++y) {
    // RestoreWindow finds its cells by this order: left to right, then top to bottom.
    for (int x = x1; x <= x2; ++x) saved.cells.push_back(CellAt(y, x));
  }
  return saved;
}

void Console::RestoreWindow(const SavedWindow& saved) {
  const ScreenRect& r = saved.rect;
  // The bottom edge is not tested here, because the screen may have fewer rows now than when the
  // save was made; the loop below stops at the last one.
  if (r.x1 < 1 || r.y1 < 1 || r.x1 > r.x2 || r.y1 > r.y2 || r.x2 > kScreenColumns) return;
  const std::size_t width = static_cast<std::size_t>(r.width());
  // A damaged save (wrong cell count) restores only the rows it has.
  for (int y = r.y1; y <= r.y2 && y <= ScreenRows(); ++y) {
    const std::size_t at = static_cast<std::size_t>(y - r.y1) * width;
    // With width 10 and 25 cells, the rows at 0 and 10 are restored, and the third stops the loop
    // since 20 + 10 exceeds 25.
    if (at + width > saved.cells.size()) break;
    WriteCells(y, r.x1, std::span<const Cell>(saved.cells.data() + at, width));
  }
}

unsigned char Console::ReadKey() {
  // The second half of an extended key is handed out before the keyboard is asked again, so this
  // call cannot block. Zero marks that nothing is pending.
  if (pending_scan_ != 0) {
    const unsigned char scan = pending_scan_;
    pending_scan_ = 0;
    return scan;
  }
  const KeyWord k = ReadKeyWord();
  if (k == kNoKey) return 0x1B;  // no keys to come: as Esc
  if (IsExtendedKey(k)) {
    // The 0 returned next tells the caller to call again for the scan code kept here.
    pending_scan_ = KeyScan(k);
    return 0;
  }
  return KeyChar(k);
}

}  // namespace qv::platform
