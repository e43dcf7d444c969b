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

// Locks the range, waiting in the lock's queue for up to `wait_ms`. Only a
// range held through another open is waited for on the lock; any other
// refusal (a bad range, one this handle holds already) cannot be cured by
// waiting, yet takes the time the attempts would have taken, so the caller's
// retries are paced as ever and never spin.
bool AttemptAndWait(platform::File& f, std::int64_t start, std::int64_t len, std::int64_t wait_ms) {
  const auto ms = static_cast<std::int32_t>(std::clamp<std::int64_t>(wait_ms, 0, kMaxWaitMs));
  const int code = start < 0 || len <= 0
                       ? platform::kDosInvalidFunction
                       : f.LockWait(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(len), ms);
  if (code == platform::kDosOk) return true;
  if (code != platform::kDosAccessDenied) platform::CurrentClock().SleepMs(ms);
  return false;
}

// DOS record locks: attempts `delay` apart until the counted delays reach the
// timeout, the last one (count - 1) delays after the first. The time between
// the first and the last is spent waiting on the lock itself, so a lock
// released in between is taken at once instead of at the next attempt.
bool MsNetLock(platform::File& f, std::int64_t start, std::int64_t len, std::int32_t timeout_ms,
               std::int32_t delay_ms) {
  const std::int64_t step = std::max<std::int32_t>(delay_ms, 1);
  const std::int64_t attempts = std::max<std::int64_t>(1, (std::int64_t{timeout_ms} + step - 1) / step);
  return AttemptAndWait(f, start, len, (attempts - 1) * std::max<std::int32_t>(delay_ms, 0));
}

// NetWare physical-record locks: the server queues the request for timeout
// div 55 ticks, then the client retries with its own delay, attempts at the
// counts delay, 2 delay, ... below the timeout. Both parts are one wait on
// the lock of their summed length.
bool NovellLock(platform::File& f, std::int64_t start, std::int64_t len, std::int32_t timeout_ms,
                std::int32_t delay_ms) {
  const std::int64_t server_ms = std::int64_t{std::max(timeout_ms, 0) / kTickMs} * kTickMs;
  const std::int64_t step = std::max<std::int32_t>(delay_ms, 1);
  const std::int64_t client_attempts = timeout_ms <= 0 ? 0 : (std::int64_t{timeout_ms} + step - 1) / step - 1;
  const std::int64_t client_ms =
      std::max<std::int64_t>(client_attempts - 1, 0) * std::max<std::int32_t>(delay_ms, 0);
  return AttemptAndWait(f, start, len, server_ms + client_ms);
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

bool IsamWaitLockRecord(NetSupportType net, std::int64_t start, std::int64_t len, platform::File& f,
                        std::int32_t wait_ms) {
  if (net == NoNet) return true;
  return AttemptAndWait(f, start, len, wait_ms);
}

bool BTIsamWaitLockRecord(std::int32_t start, std::int32_t len, platform::File& handle,
                          std::int32_t wait_ms) {
  return IsamWaitLockRecord(IsamEngine().Net, start, len, handle, wait_ms);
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
