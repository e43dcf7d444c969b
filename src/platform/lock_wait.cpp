// The lock wait of files whose locks live in this process only (the in-memory
// file system, test doubles): the wait is the current Clock's, with a lock
// attempt as the thing waited for.
#include "platform/clock.h"
#include "platform/file_system.h"

namespace qv::platform {

int File::LockWait(std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms) {
  if (timeout_ms <= 0) return Lock(offset, length);
  // The wait tries once before it blocks and again at each wake-up.
  int code = kDosAccessDenied;
  WaitSource released;
  released.ready = [&] {
    code = Lock(offset, length);
    return code != kDosAccessDenied;
  };
  CurrentClock().WaitReadable({&released, 1}, timeout_ms);
  return code;
}

}  // namespace qv::platform
