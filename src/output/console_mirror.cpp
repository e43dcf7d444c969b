/*
 * Copies rows of cells and the cursor to whichever console is current at each call, keeping
 * nothing between calls.
 */
#include "output/console_mirror.h"

#include <algorithm>
#include <array>

#include "platform/console.h"

namespace qv {

void ConsoleScreenSink::ShowRow(int row, std::span<const TScreenCell> cells) {
  std::array<platform::Cell, kScreenCols> out;
  // A row longer than kScreenCols is cut. A shorter one passes on only its own n cells, so the
  // unset rest of the array is never read.
  const std::size_t n = std::min(cells.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) out[i] = platform::Cell{cells[i].Ch, cells[i].Attr};
  platform::CurrentConsole().WriteCells(row, 1, std::span<const platform::Cell>(out.data(), n));
}

void ConsoleScreenSink::PlaceCursor(int x, int y) {
  platform::Console& console = platform::CurrentConsole();
  console.GotoXYAbs(x, y);
  console.NormalCursor();
}

void ConsoleScreenSink::HideCursor() { platform::CurrentConsole().HiddenCursor(); }

std::unique_ptr<LocalScreenSink> MakeConsoleScreenSink() { return std::make_unique<ConsoleScreenSink>(); }

}  // namespace qv
