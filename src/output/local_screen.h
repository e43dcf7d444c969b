// The seam between the virtual screen and the sysop's physical screen.
//
// The screen writer never touches the console: a refresh hands whole rows of
// cells and the cursor to a LocalScreenSink. The program installs the console
// adapter (console_screen.h); tests install a recording sink or none.
//
// Must never: call back into the output path.
#pragma once

#include <span>

#include "output/scrollback.h"

namespace qv {

class LocalScreenSink {
 public:
  virtual ~LocalScreenSink() = default;
  // Shows the cells on physical row `row` (1-based) from column 1 on.
  virtual void ShowRow(int row, std::span<const TScreenCell> cells) = 0;
  // Puts the hardware cursor at column x, row y (1-based), normal shape.
  virtual void PlaceCursor(int x, int y) = 0;
  virtual void HideCursor() = 0;
};

}  // namespace qv
