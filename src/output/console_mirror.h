// The local screen of the output path on the sysop's console: rows of the
// virtual screen become console cells, the cursor the console's cursor.
//
// Must never: keep cells of its own; the virtual screen is the one copy.
#pragma once

#include <memory>

#include "output/local_screen.h"

namespace qv {

// Draws on the console in force at the time of each refresh.
class ConsoleScreenSink final : public LocalScreenSink {
 public:
  void ShowRow(int row, std::span<const TScreenCell> cells) override;
  void PlaceCursor(int x, int y) override;
  void HideCursor() override;
};

std::unique_ptr<LocalScreenSink> MakeConsoleScreenSink();

}  // namespace qv
