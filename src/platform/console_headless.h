// The headless console: for a node run without a terminal. It keeps the cell
// model (so reads of the screen answer as on a real one) but shows nothing,
// has no keys, no speaker and no 8x8 mode. Every operation is safe; a key
// read returns kNoKey at once, so nothing waits for a key that cannot come.
#pragma once

#include "platform/console_backend.h"

namespace qv::platform {

class HeadlessConsole final : public ScreenConsole {
 public:
  HeadlessConsole() = default;
  bool IsColorDisplay() const override { return false; }
  bool HasScreen() const override { return false; }

 protected:
  int Font8x8Rows() const override { return 0; }
};

}  // namespace qv::platform
