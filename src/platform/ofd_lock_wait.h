// Waiting in the kernel's queue for an open-file-description lock, with a
// deadline.
//
// F_OFD_SETLKW has no timeout of its own. The deadline is a POSIX timer per
// thread (and per process: timers do not survive a fork) that sends
// kLockDeadlineSignal to the waiting thread. The handler does nothing and is
// installed without SA_RESTART, so the wait returns EINTR and the deadline
// is checked.
//
// Invariants:
//  1. A waiter is queued by the kernel and takes the lock the moment it is
//     released; nothing here sleeps blind or polls.
//  2. After the deadline the timer keeps firing every kRefireMs until it is
//     disarmed, so a signal that lands just before the thread enters the
//     wait cannot leave it blocked.
//  3. The timer is disarmed before every return.
// When no timer can be had, the wait degrades to one pause until the
// deadline and a last attempt (never a hang, never a spin).
#pragma once

#include <cstdint>

namespace qv::platform {

// Locks [offset, offset + length) of `fd` (type F_RDLCK or F_WRLCK) as an
// open-file-description lock, waiting up to `timeout_ms` while another open
// holds a conflicting lock. 0 when locked, EAGAIN when still held at the
// deadline, another errno for any other failure. `timeout_ms` <= 0: one
// attempt.
int WaitForOfdLock(int fd, short type, std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms);

}  // namespace qv::platform
