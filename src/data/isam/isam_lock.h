// The engine's byte-range lock primitive (IsamLockRecord) in its three
// network variants, used by the network module and by BTIsamLockRecord.
//
// A refused lock is waited for on the lock itself (File::LockWait), for as
// long as the variant's attempts would have taken, so a range released during
// the wait is taken at once; a held lock never sleeps blind. Tests run the
// waits on the fake clock and the in-memory locks. Every wait ends: a delay
// below 1 ms is counted as 1 ms, and no single wait is longer than one hour.
#pragma once

#include <cstdint>

#include "data/isam/isam_engine.h"
#include "platform/file_system.h"

namespace qv {

// Tries to lock `len` bytes from `start` for up to `timeout_ms`, `delay_ms`
// between attempts, by the rule of `net`. NoNet: nothing, success.
bool IsamLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f,
                    std::int32_t timeout_ms, std::int32_t delay_ms);
// Locks the range, waiting on the lock for up to `wait_ms` (the pause of a
// caller's retry). NoNet: nothing, success.
bool IsamWaitLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f,
                        std::int32_t wait_ms);
// Releases a range; no retry. NoNet: nothing, success.
bool IsamUnLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f);

}  // namespace qv
