/*
 * Tests a handle's new locks and its unlocks against the ranges it already holds; the checks
 * change nothing.
 */
#include "platform/lock_ranges.h"

#include <algorithm>

#include "platform/file_system.h"

namespace qv::platform {

int HeldRanges::CheckLock(const ByteRange& range) const {
  // With offset checked first, the subtraction cannot wrap, and offset + length is never computed
  // before it is known to fit.
  if (range.length == 0 || range.offset > kMaxLockEnd || range.length > kMaxLockEnd - range.offset) {
    return kDosInvalidFunction;
  }
  for (const ByteRange& held : held_) {
    if (held.Overlaps(range)) return kDosLockViolation;
  }
  return kDosOk;
}

int HeldRanges::CheckUnlock(const ByteRange& range) const {
  return std::find(held_.begin(), held_.end(), range) != held_.end() ? kDosOk : kDosLockViolation;
}

void HeldRanges::Remove(const ByteRange& range) {
  auto it = std::find(held_.begin(), held_.end(), range);
  if (it != held_.end()) held_.erase(it);
}

}  // namespace qv::platform
