// The "Lock retry #" counter that the operator sees in the top right corner
// of the local screen (row 1, columns 65 to 80) while the program waits for a
// lock another node holds.
//
// The counter goes to the local console only, never to the caller, and the
// cells under it are saved when it first appears and put back when it goes.
// Each user of the counter (the shared-file layer, each database object) owns
// one LockCounter, since each keeps its own saved cells.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/console.h"

namespace qv {

inline constexpr int kLockCounterRow = 1;
inline constexpr int kLockCounterCol = 65;
inline constexpr std::uint8_t kLockCounterAttr = 0x1F;  // white on blue

class LockCounter {
 public:
  // Shows "Lock retry #" and `retries`, saving the corner the first time. When
  // the corner cannot be saved the counter is not shown.
  void Show(int retries);
  // Puts back the cells under the counter, if it is shown.
  void Hide();
  bool Shown() const { return cover_.has_value(); }

 private:
  std::optional<platform::SavedWindow> cover_;
};

}  // namespace qv
