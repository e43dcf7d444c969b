// The engine's byte-range lock primitive (IsamLockRecord) in its three
// network variants, used by the network module and by BTIsamLockRecord.
//
// Waits go through the current clock (CurrentClock().SleepMs), so tests run
// the retry rules on the fake clock. Every loop ends: a delay below 1 ms is
// counted as 1 ms, and no single wait is longer than one hour.
#pragma once

#include <cstdint>

#include "data/isam/isam_engine.h"
#include "platform/file_system.h"

namespace qv {

// Tries to lock `len` bytes from `start` for up to `timeout_ms`, `delay_ms`
// between attempts, by the rule of `net`. NoNet: nothing, success.
bool IsamLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f,
                    std::int32_t timeout_ms, std::int32_t delay_ms);
// Releases a range; no retry. NoNet: nothing, success.
bool IsamUnLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f);

}  // namespace qv
