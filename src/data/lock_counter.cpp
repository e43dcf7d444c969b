/*
 * Draws the counter over saved screen cells. cover_ is both the saved cells and the shown flag, so
 * repeated Show calls never save the counter's own text.
 */
#include "data/lock_counter.h"

#include <string>

namespace qv {

void LockCounter::Show(int retries) {
  platform::Console& console = platform::CurrentConsole();
  if (!cover_) {
    cover_ = console.SaveWindow(kLockCounterCol, kLockCounterRow, platform::kScreenColumns, kLockCounterRow);
  }
  if (!cover_) return;
  console.FastWrite("Lock retry #" + std::to_string(retries), kLockCounterRow, kLockCounterCol,
                    kLockCounterAttr);
}

void LockCounter::Hide() {
  if (!cover_) return;
  platform::CurrentConsole().RestoreWindow(*cover_);
  cover_.reset();
}

}  // namespace qv
