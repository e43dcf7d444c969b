// Event timers; see timers.h.
#include "platform/timers.h"

#include "platform/clock.h"

namespace qv::platform {
namespace {

// The counter as seen from the timer's start: past midnight it continues
// above kTicksPerDay instead of starting again from 0.
std::int64_t TicksSinceStartDay(const EventTimer& t) {
  std::int64_t now = CurrentClock().Ticks();
  // A reading below the start means the counter wrapped once, so a day is added; an equal reading
  // counts as no time passed.
  if (now < t.StartTics) now += kTicksPerDay;
  return now;
}

}  // namespace

std::int32_t SecsToTics(std::int32_t secs) {
  if (secs <= 0) return 0;
  // Widened to 64 bits because the product passes 32 bits above about 1.28 million seconds, before
  // the cap applies.
  const std::int64_t ticks = static_cast<std::int64_t>(secs) * 1675 / 92;
  return ticks > kMaxTimerTics ? kMaxTimerTics : static_cast<std::int32_t>(ticks);
}

std::int32_t TicsToSecs(std::int32_t ticks) {
  if (ticks <= 0) return 0;
  // The added 9 makes up for the fraction SecsToTics cuts off: 60 seconds become 1092 ticks, which
  // give 60 back, not 59.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(ticks) + 9) * 92 / 1675);
}

void NewTimer(EventTimer& t, std::int32_t ticks) {
  if (ticks < 0) ticks = 0;
  if (ticks > kMaxTimerTics) ticks = kMaxTimerTics;
  t.StartTics = CurrentClock().Ticks();
  // Left unwrapped past midnight, to match TicksSinceStartDay.
  t.ExpireTics = t.StartTics + ticks;
}

void NewTimerSecs(EventTimer& t, std::int32_t secs) { NewTimer(t, SecsToTics(secs)); }

bool TimerExpired(const EventTimer& t) { return TicksSinceStartDay(t) >= t.ExpireTics; }

std::int32_t RemainingTimeInTics(const EventTimer& t) {
  const std::int64_t left = t.ExpireTics - TicksSinceStartDay(t);
  return left > 0 ? static_cast<std::int32_t>(left) : 0;
}

std::int32_t RemainingTimeInSecs(const EventTimer& t) { return TicsToSecs(RemainingTimeInTics(t)); }

}  // namespace qv::platform
