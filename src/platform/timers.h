// Event timers on the 18.2 Hz tick counter of the current Clock.
//
// The counter counts from midnight and wraps to 0 there; a timer remembers
// where it started so that an expiry past midnight is still seen. A timer
// spans at most one day, so a start and a reading never lie a day apart.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qv::platform {

// The longest timer: a tick short of a day, so that its expiry never falls
// on the tick it started from, where it could not be told from the start.
inline constexpr std::int32_t kMaxTimerTics = kTicksPerDay - 1;

// In memory only.
struct EventTimer {
  std::int32_t StartTics = 0;
  std::int32_t ExpireTics = 0;  // may exceed the ticks of a day: past midnight
};
static_assert(sizeof(EventTimer) == 8);

// Starts `t` to run `ticks` ticks (negative: 0; at most kMaxTimerTics).
void NewTimer(EventTimer& t, std::int32_t ticks);
// Starts `t` to run `secs` seconds, converted as secs * 1675 / 92.
void NewTimerSecs(EventTimer& t, std::int32_t secs);
// True when the counter has reached ExpireTics, across midnight.
bool TimerExpired(const EventTimer& t);
// Ticks left, never negative.
std::int32_t RemainingTimeInTics(const EventTimer& t);
// Seconds left as (ticks + 9) * 92 / 1675, never negative.
std::int32_t RemainingTimeInSecs(const EventTimer& t);

// Seconds to ticks as the timers count them, and back.
std::int32_t SecsToTics(std::int32_t secs);
std::int32_t TicsToSecs(std::int32_t ticks);

}  // namespace qv::platform
