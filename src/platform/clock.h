// The clock: wall date and time, the BIOS-style tick counter and waiting.
//
// Everything in the program that needs the time of day, a timeout or a pause
// asks the current Clock. Production uses the system clock; tests install a
// FakeClock so that minutes of timeouts run in microseconds and always the
// same way.
//
// Never spin: a wait blocks until a watched source is readable or the
// deadline passes. With the fake clock a wait with nothing ready advances the
// fake time to the deadline and returns at once.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace qv::platform {

// Ticks of the PC timer: 18.2 per second, counted from midnight.
inline constexpr std::int32_t kTicksPerDay = 1573040;

// Something a wait can watch: a readable descriptor (fd >= 0, used by the real
// clock's poll) and/or a readiness test (used by in-memory fakes; checked
// before and after blocking).
struct WaitSource {
  int fd = -1;
  std::function<bool()> ready;
};

enum class WaitResult { kReady, kTimeout };

class Clock {
 public:
  virtual ~Clock() = default;

  // Day number: 0 = 1 January 1900.
  virtual std::uint16_t Today() = 0;
  // Seconds since midnight, 0..86399.
  virtual std::int32_t SecondsSinceMidnight() = 0;
  // Tick counter since midnight, 0..kTicksPerDay-1 (wraps at midnight).
  virtual std::int32_t Ticks() = 0;
  // Milliseconds of a monotonic clock, for measuring intervals.
  virtual std::int64_t MonotonicMs() = 0;
  // Pauses for `delay_ms` milliseconds.
  virtual void SleepMs(std::int32_t delay_ms) = 0;
  // Blocks until one source is ready or `timeout_ms` passes (negative: no
  // deadline; only allowed when at least one source is given). A wait that
  // could never end (no deadline and nothing a poll can watch) returns
  // kTimeout at once instead of hanging. The system clock also wakes (once,
  // kReady) when a hang-up signal comes (hang_up_signals.h).
  virtual WaitResult WaitReadable(std::span<const WaitSource> sources, std::int32_t timeout_ms) = 0;
};

// The clock in force (the system clock unless a test installed another).
Clock& CurrentClock();
// Installs `clock` (nullptr restores the system clock); returns the previous one.
Clock* SetClock(Clock* clock);
Clock& SystemClock();

// A clock that moves only when told to, or when something waits or sleeps.
class FakeClock : public Clock {
 public:
  FakeClock(std::uint16_t day = 45000, std::int32_t seconds = 12 * 3600);

  std::uint16_t Today() override;
  std::int32_t SecondsSinceMidnight() override;
  std::int32_t Ticks() override;
  std::int64_t MonotonicMs() override;
  void SleepMs(std::int32_t delay_ms) override;
  WaitResult WaitReadable(std::span<const WaitSource> sources, std::int32_t timeout_ms) override;

  void Set(std::uint16_t day, std::int32_t seconds);
  // Moves the time on, running the actions that fall due on the way.
  void AdvanceMs(std::int64_t ms);
  // Runs `action` when the monotonic time reaches `mono_ms` (another node
  // releasing a lock, say). A sleep or wait that passes that moment stops
  // there to run it, and a wait whose source the action made ready ends at
  // that moment. Actions due at the same moment run in the order given.
  void At(std::int64_t mono_ms, std::function<void()> action);
  // Total milliseconds slept or waited, for tests of pauses.
  std::int64_t waited_ms() const { return waited_ms_; }

 private:
  // Runs the actions due at or before the current time.
  void RunDue();
  // The earliest pending action's time, or `limit` when none comes before it.
  std::int64_t NextActionBefore(std::int64_t limit) const;

  std::int64_t now_ms_;       // wall time, since day 0 midnight
  std::int64_t mono_ms_ = 0;  // moves with time passing, never with Set()
  std::int64_t waited_ms_ = 0;
  std::vector<std::pair<std::int64_t, std::function<void()>>> actions_;  // in time order
};

// Installs a clock for the lifetime of the object.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) : previous_(SetClock(&c)) {}
  ~ScopedClock() { SetClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace qv::platform
