// The lock primitive, the public record locks and the file-block lock.
#include "data/isam/isam_lock.h"

#include <algorithm>

#include "data/isam/isam.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_operation.h"
#include "platform/clock.h"

namespace qv {

namespace {

constexpr std::int32_t kMaxWaitMs = 3600 * 1000;
constexpr std::int32_t kTickMs = 55;

// Every result other than kDosOk counts as "not locked", so the loops below retry a real error
// just like a busy range.
bool Attempt(platform::File& f, std::int64_t start, std::int64_t len) {
  if (start < 0 || len <= 0) return false;
  return f.Lock(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(len)) == platform::kDosOk;
}

void Wait(std::int32_t ms) {
  if (ms > 0) platform::CurrentClock().SleepMs(std::min(ms, kMaxWaitMs));
}

// DOS record locks: attempt, wait, until the counted delays reach the timeout.
bool MsNetLock(platform::File& f, std::int64_t start, std::int64_t len, std::int32_t timeout_ms,
               std::int32_t delay_ms) {
  // The limit is on counted delays, not on measured time. With a delay of 0 nothing sleeps, yet
  // each pass counts 1, so a timeout of 100 ends after 100 attempts.
  const std::int64_t step = std::max<std::int32_t>(delay_ms, 1);
  std::int64_t count = 0;
  for (;;) {
    // Counting comes before the attempt, so even a timeout of 0 gets one try. Timeout 100 with
    // delay 30 counts 30, 60, 90, 120: four attempts and three waits.
    count += step;
    if (Attempt(f, start, len)) return true;
    if (count >= timeout_ms) return false;
    Wait(delay_ms);
  }
}

// NetWare physical-record locks: the first attempt waits on the server for
// timeout div 55 ticks (emulated by trying once a tick), then the client
// retries with its own delay.
bool NovellLock(platform::File& f, std::int64_t start, std::int64_t len, std::int32_t timeout_ms,
                std::int32_t delay_ms) {
  // Rounded down: 3072 ms gives 55 ticks, so up to 56 attempts over 3025 ms of waiting.
  const std::int32_t server_ticks = std::max(timeout_ms, 0) / kTickMs;
  if (Attempt(f, start, len)) return true;
  for (std::int32_t t = 0; t < server_ticks; ++t) {
    Wait(kTickMs);
    if (Attempt(f, start, len)) return true;
  }
  if (timeout_ms <= 0) return false;
  const std::int64_t step = std::max<std::int32_t>(delay_ms, 1);
  // The client phase starts its own count, so the total wait can approach twice the timeout.
  // Timeout 100 with delay 30 makes three more attempts, at counts 30, 60 and 90; a delay of at
  // least the timeout makes none.
  std::int64_t count = step;
  while (count < timeout_ms) {
    const bool ok = Attempt(f, start, len);
    if (ok) return true;
    count += step;
    // No sleep after the last attempt, since no further try would follow it.
    if (count < timeout_ms) Wait(delay_ms);
  }
  return false;
}

}  // namespace

bool IsamLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f,
                    std::int32_t timeout_ms, std::int32_t delay_ms) {
  switch (net) {
    case NoNet:
      return true;
    case Novell:
      return NovellLock(f, start, len, timeout_ms, delay_ms);
    case MsNet:
      return MsNetLock(f, start, len, timeout_ms, delay_ms);
  }
  return false;
}

bool IsamUnLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f) {
  if (net == NoNet) return true;
  if (start < 0 || len <= 0) return false;
  return f.Unlock(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(len)) == platform::kDosOk;
}

// The outcome is only the returned bool: no IsamFail is called here or in the lock loops, so
// IsamError does not explain a refusal.
bool BTIsamLockRecord(std::int32_t start, std::int32_t len, platform::File& handle, std::int32_t timeout_ms,
                      std::int32_t delay_ms) {
  return IsamLockRecord(IsamEngine().Net, start, len, handle, timeout_ms, delay_ms);
}

bool BTIsamUnLockRecord(std::int32_t start, std::int32_t len, platform::File& handle) {
  return IsamUnLockRecord(IsamEngine().Net, start, len, handle);
}

// A block with neither a network record nor save mode passes the entry check and takes no lock.
// The hook's result is dropped, so callers learn of a failure through IsamError.
void BTLockFileBlock(IsamFileBlockPtr fb) {
  IsamOperation op(fb, IsamAccess::kNone, IsamOperation::kNoKey);
  if (!op.ok()) return;
  if ((fb->NetRecord || fb->SaveFB) && IsamEngine().NetHooks) IsamEngine().NetHooks->LockFileBlock(*fb);
}

// Unlocking is also where the hook writes buffered changes or ends the journal's lock period, so
// write errors can surface here.
void BTUnLockFileBlock(IsamFileBlockPtr fb) {
  IsamOperation op(fb, IsamAccess::kNone, IsamOperation::kNoKey);
  if (!op.ok()) return;
  if ((fb->NetRecord || fb->SaveFB) && IsamEngine().NetHooks) IsamEngine().NetHooks->UnLockFileBlock(*fb);
}

}  // namespace qv
