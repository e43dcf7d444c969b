// Module qvdelay.
// The program's wait and the random pause between lock retries.
//
// QvDelay counts PC timer ticks (18.2 per second) on the current Clock, the
// way every lock retry and pause of the BBS is timed. It blocks in the clock's
// sleep and never spins: on the node's machine an idle wait costs no CPU,
// which is what giving the time slice away to a multitasker meant.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

namespace qv {

// Waits until the tick counter has advanced ms div 55 + 1 times: QvDelay(0)
// returns at the next tick, QvDelay(500) after ten. A negative value waits
// as 0; the tick count is at most 65535 (one hour).
void QvDelay(std::int32_t milliseconds);
// QvDelay with its sleeps replaced by `wait_ms(ms)`, a wait of at most ms
// that returns true when what the pause was for has come (a lock waited for
// on the lock itself): the pause then ends at once and this returns true.
// The length of a pause that runs out is QvDelay's: a wait that returns
// false early is slept out.
bool QvDelayUnless(std::int32_t milliseconds, const std::function<bool(std::int32_t)>& wait_ms);

// The random part of a lock retry's pause: 500 + a number 0..499, so that two
// nodes stuck on the same lock fall out of step.
std::int32_t RandomRetryDelayMs();

// Random source of the retry pauses (one per program).
struct QvDelayState {
  std::minstd_rand Random{std::random_device{}()};
  void Reset() { *this = QvDelayState{}; }
};

}  // namespace qv
