#include "data/lock_retry.h"

#include <algorithm>

#include "platform/clock.h"
#include "data/data_state.h"

namespace qv {
namespace {

constexpr std::int32_t kMsPerTick = 55;
// A tick lasts 54.9 ms; sleeping whole ticks at 54 ms each never oversleeps
// the deadline.
constexpr std::int32_t kSafeMsPerTick = 54;
// While the last tick of a wait is running, the clock is looked at this often:
// the tick's phase is unknown, so one full tick of sleep could overshoot.
constexpr std::int32_t kLastTickStepMs = 5;

// Ticks between two readings of the counter, across the midnight wrap.
std::int32_t TicksElapsed(std::int32_t start, std::int32_t now) {
  std::int32_t elapsed = now - start;
  if (elapsed < 0) elapsed += platform::kTicksPerDay;
  return elapsed;
}

}  // namespace

bool QvDelayUnless(std::int32_t milliseconds, const std::function<bool(std::int32_t)>& wait_ms) {
  platform::Clock& clock = platform::CurrentClock();
  const std::int32_t ticks = std::clamp<std::int32_t>(milliseconds / kMsPerTick, 0, 0xFFFF);
  const std::int32_t start = clock.Ticks();
  for (;;) {
    const std::int32_t elapsed = TicksElapsed(start, clock.Ticks());
    if (elapsed > ticks) return false;
    const std::int32_t remaining = ticks + 1 - elapsed;
    const std::int32_t step_ms = remaining > 1 ? (remaining - 1) * kSafeMsPerTick : kLastTickStepMs;
    const std::int64_t before_ms = clock.MonotonicMs();
    if (wait_ms(step_ms)) return true;
    // A wait that came back early without its event is slept out, so the
    // loop never spins whatever the wait does.
    const std::int64_t left_ms = step_ms - (clock.MonotonicMs() - before_ms);
    if (left_ms > 0) clock.SleepMs(static_cast<std::int32_t>(left_ms));
  }
}

void QvDelay(std::int32_t milliseconds) {
  QvDelayUnless(milliseconds, [](std::int32_t ms) {
    platform::CurrentClock().SleepMs(ms);
    return false;
  });
}

std::int32_t RandomRetryDelayMs() {
  std::uniform_int_distribution<std::int32_t> pick(0, 499);
  return 500 + pick(Data().Delay.Random);
}

}  // namespace qv
