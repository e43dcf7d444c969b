// The system clock and the fake clock.
//
// The system clock reads the local wall time for dates, times and the tick
// counter (so the counter wraps at local midnight as the BIOS counter did) and
// CLOCK_MONOTONIC for intervals. Waiting is one poll() per call, never a loop
// of short sleeps; the poll also watches the hang-up signals' pipe, so a
// signal that ends the visit wakes any wait at once.
#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/hang_up_signals.h"

namespace qv::platform {
namespace {

constexpr std::int64_t kMsPerDay = 86400LL * 1000;

// Ticks since midnight for a time of day in milliseconds; always below
// kTicksPerDay.
std::int32_t TicksFromMs(std::int64_t ms_of_day) {
  const std::int64_t ticks = ms_of_day * kTicksPerDay / kMsPerDay;
  return static_cast<std::int32_t>(ticks < kTicksPerDay ? ticks : kTicksPerDay - 1);
}

bool AnyReady(std::span<const WaitSource> sources) {
  for (const WaitSource& s : sources) {
    if (s.ready && s.ready()) return true;
  }
  return false;
}

// The local wall clock: the day number, the milliseconds since local midnight.
struct LocalNow {
  std::uint16_t day = 0xFFFF;
  std::int64_t ms_of_day = 0;
};

LocalNow ReadLocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  LocalNow now;
  // A leap second (tm_sec 60) is held at :59 so the day never has 86401 seconds.
  const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  now.ms_of_day = (local.tm_hour * 3600LL + local.tm_min * 60LL + sec) * 1000 + ts.tv_nsec / 1000000;
  using namespace std::chrono;
  const year_month_day ymd{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                           day{static_cast<unsigned>(local.tm_mday)}};
  const auto days = (sys_days{ymd} - sys_days{year{1900} / January / 1}).count();
  // Outside the 16-bit day range the date is "no date" rather than a wrapped one.
  now.day = (days >= 0 && days < 0xFFFF) ? static_cast<std::uint16_t>(days) : 0xFFFF;
  return now;
}

std::int64_t MonotonicNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

class SystemClockImpl final : public Clock {
 public:
  std::uint16_t Today() override { return ReadLocalNow().day; }
  std::int32_t SecondsSinceMidnight() override {
    return static_cast<std::int32_t>(ReadLocalNow().ms_of_day / 1000);
  }
  std::int32_t Ticks() override { return TicksFromMs(ReadLocalNow().ms_of_day); }
  std::int64_t MonotonicMs() override { return MonotonicNowMs(); }

  void SleepMs(std::int32_t delay_ms) override {
    if (delay_ms <= 0) return;
    timespec left{delay_ms / 1000, static_cast<long>(delay_ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  WaitResult WaitReadable(std::span<const WaitSource> sources, std::int32_t timeout_ms) override {
    if (AnyReady(sources)) return WaitResult::kReady;
    std::vector<pollfd> fds;
    fds.reserve(sources.size());
    for (const WaitSource& s : sources) {
      if (s.fd >= 0) fds.push_back(pollfd{s.fd, POLLIN, 0});
    }
    const bool forever = timeout_ms < 0;
    const std::int64_t deadline_ms = MonotonicNowMs() + (forever ? 0 : timeout_ms);
    // The signals' pipe goes last and does not count as a source: a wait
    // with nothing else to watch and no deadline still ends at once.
    const int signal_fd = HangUpWaitFd();
    if (signal_fd >= 0) fds.push_back(pollfd{signal_fd, POLLIN, 0});
    const auto sources_watched = [&] {
      return std::count_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd != signal_fd; });
    };
    for (;;) {
      if (forever && sources_watched() == 0) return WaitResult::kTimeout;  // nothing could ever wake us
      int wait_ms = -1;
      if (!forever) {
        const std::int64_t left = deadline_ms - MonotonicNowMs();
        wait_ms = left > 0 ? static_cast<int>(left) : 0;
      }
      const int n = poll(fds.data(), fds.size(), wait_ms);
      if (n < 0) {
        if (errno == EINTR) continue;
        return AnyReady(sources) ? WaitResult::kReady : WaitResult::kTimeout;
      }
      if (n == 0) return AnyReady(sources) ? WaitResult::kReady : WaitResult::kTimeout;
      // A hang-up or error counts as readable: the owner's read reports it. A
      // descriptor that is not open is dropped, so it cannot make the caller
      // spin on a wait that returns at once.
      bool dropped = false;
      for (const pollfd& p : fds) {
        if (p.revents & (POLLIN | POLLHUP | POLLERR | POLLPRI)) {
          // Woken once by a signal; the visit's Online tells the rest.
          if (p.fd == signal_fd) DrainHangUpWaitFd();
          return WaitResult::kReady;
        }
        if (p.revents & POLLNVAL) dropped = true;
      }
      if (dropped) std::erase_if(fds, [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; });
      if (!forever && MonotonicNowMs() >= deadline_ms) {
        return AnyReady(sources) ? WaitResult::kReady : WaitResult::kTimeout;
      }
    }
  }
};

// The installed clock; nullptr means the system clock.
Clock*& InstalledClock() {
  static Clock* clock = nullptr;
  return clock;
}

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

Clock& CurrentClock() {
  Clock* c = InstalledClock();
  return c != nullptr ? *c : SystemClock();
}

Clock* SetClock(Clock* clock) {
  Clock* previous = InstalledClock();
  InstalledClock() = clock;
  return previous;
}

FakeClock::FakeClock(std::uint16_t day, std::int32_t seconds) { Set(day, seconds); }

std::uint16_t FakeClock::Today() { return static_cast<std::uint16_t>(now_ms_ / kMsPerDay); }

std::int32_t FakeClock::SecondsSinceMidnight() {
  return static_cast<std::int32_t>((now_ms_ % kMsPerDay) / 1000);
}

std::int32_t FakeClock::Ticks() { return TicksFromMs(now_ms_ % kMsPerDay); }

std::int64_t FakeClock::MonotonicMs() { return mono_ms_; }

void FakeClock::SleepMs(std::int32_t delay_ms) {
  if (delay_ms <= 0) return;
  AdvanceMs(delay_ms);
  waited_ms_ += delay_ms;
}

WaitResult FakeClock::WaitReadable(std::span<const WaitSource> sources, std::int32_t timeout_ms) {
  if (AnyReady(sources)) return WaitResult::kReady;
  // Nothing moves a fake clock but the wait itself: without a deadline the
  // wait could never end, so it ends at once.
  if (timeout_ms < 0) return WaitResult::kTimeout;
  const std::int64_t deadline = mono_ms_ + timeout_ms;
  // Stop at each action on the way: it may make a source ready.
  for (std::int64_t next = NextActionBefore(deadline); next < deadline; next = NextActionBefore(deadline)) {
    waited_ms_ += next - mono_ms_;
    AdvanceMs(next - mono_ms_);
    if (AnyReady(sources)) return WaitResult::kReady;
  }
  waited_ms_ += deadline - mono_ms_;
  AdvanceMs(deadline - mono_ms_);
  // A source whose readiness depends on the time (scripted input) may have
  // become ready while the time passed.
  return AnyReady(sources) ? WaitResult::kReady : WaitResult::kTimeout;
}

void FakeClock::Set(std::uint16_t day, std::int32_t seconds) {
  now_ms_ = static_cast<std::int64_t>(day) * kMsPerDay + static_cast<std::int64_t>(seconds) * 1000;
  if (now_ms_ < 0) now_ms_ = 0;
}

void FakeClock::AdvanceMs(std::int64_t ms) {
  if (ms <= 0) return;
  const std::int64_t end = mono_ms_ + ms;
  for (;;) {
    const std::int64_t step = NextActionBefore(end) - mono_ms_;
    now_ms_ += step;
    mono_ms_ += step;
    RunDue();
    if (mono_ms_ >= end) return;
  }
}

void FakeClock::At(std::int64_t mono_ms, std::function<void()> action) {
  auto it = std::upper_bound(actions_.begin(), actions_.end(), mono_ms,
                             [](std::int64_t t, const auto& a) { return t < a.first; });
  actions_.insert(it, {mono_ms, std::move(action)});
  RunDue();  // one set for a moment already passed runs now
}

void FakeClock::RunDue() {
  while (!actions_.empty() && actions_.front().first <= mono_ms_) {
    std::function<void()> action = std::move(actions_.front().second);
    actions_.erase(actions_.begin());
    action();  // may add further actions
  }
}

std::int64_t FakeClock::NextActionBefore(std::int64_t limit) const {
  return actions_.empty() ? limit : std::clamp(actions_.front().first, mono_ms_, limit);
}

}  // namespace qv::platform
