/*
 * Checks the clock that the program reads time from and waits on, in its fake and its system form.
 * The fake one moves only when a test sets, advances, sleeps or waits on it, so its results are
 * exact to the millisecond. The system clock is held to ranges and lower bounds, and its waits are
 * tried on a real pipe. A wait takes a list of sources, each a descriptor, a test function or
 * both, and a limit in milliseconds where -1 means no deadline.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace qv::platform {
namespace {

TEST(FakeClock, TicksFollowTheTimeOfDayAndWrapAtMidnight) {
  FakeClock clock(100, 0);
  EXPECT_EQ(clock.Ticks(), 0);
  // 43200 of the day's 86400 seconds is noon, hence half the day's ticks.
  clock.Set(100, 43200);
  EXPECT_EQ(clock.Ticks(), kTicksPerDay / 2);
  clock.Set(100, 86399);
  // One millisecond before midnight the count must still be the day's last tick; the next
  // millisecond takes ticks and seconds to 0 and the day to 101.
  clock.AdvanceMs(999);
  EXPECT_EQ(clock.Ticks(), kTicksPerDay - 1);
  EXPECT_EQ(clock.Today(), 100);
  clock.AdvanceMs(1);
  EXPECT_EQ(clock.Ticks(), 0);
  EXPECT_EQ(clock.Today(), 101);
  EXPECT_EQ(clock.SecondsSinceMidnight(), 0);
}

TEST(FakeClock, SetMovesTheWallClockButNotTheMonotonicOne) {
  FakeClock clock(100, 0);
  const std::int64_t start = clock.MonotonicMs();
  clock.Set(200, 5000);
  EXPECT_EQ(clock.MonotonicMs(), start);
  clock.SleepMs(250);
  EXPECT_EQ(clock.MonotonicMs(), start + 250);
  EXPECT_EQ(clock.SecondsSinceMidnight(), 5000);
  EXPECT_EQ(clock.waited_ms(), 250);
}

TEST(FakeClock, WaitReturnsAtOnceWhenASourceIsReady) {
  FakeClock clock;
  // The ready source comes second, so a wait that looked only at the first would run on to its
  // limit.
  const WaitSource sources[] = {{-1, [] { return false; }}, {-1, [] { return true; }}};
  EXPECT_EQ(clock.WaitReadable(sources, 5000), WaitResult::kReady);
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST(FakeClock, WaitWithNothingReadyRunsToTheDeadline) {
  FakeClock clock(100, 0);
  const WaitSource sources[] = {{-1, [] { return false; }}};
  EXPECT_EQ(clock.WaitReadable(sources, 3000), WaitResult::kTimeout);
  EXPECT_EQ(clock.waited_ms(), 3000);
  EXPECT_EQ(clock.SecondsSinceMidnight(), 3);
}

TEST(FakeClock, SourceThatBecomesReadyDuringTheWaitIsReported) {
  FakeClock clock(100, 0);
  // Readiness hangs on the fake time itself, so the wait has to ask again as it moves the clock
  // on; asking only at the start would give a timeout.
  const WaitSource sources[] = {{-1, [&] { return clock.SecondsSinceMidnight() >= 2; }}};
  EXPECT_EQ(clock.WaitReadable(sources, 3000), WaitResult::kReady);
}

TEST(FakeClock, WaitWithoutDeadlineAndNothingReadyDoesNotHang) {
  FakeClock clock(100, 0);
  const WaitSource sources[] = {{-1, [] { return false; }}};
  EXPECT_EQ(clock.WaitReadable(sources, -1), WaitResult::kTimeout);
  EXPECT_EQ(clock.WaitReadable({}, -1), WaitResult::kTimeout);
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST(FakeClock, ScheduledActionsRunWhenTheTimePassesThemAndEndAWait) {
  FakeClock clock(100, 0);
  std::vector<int> ran;
  bool released = false;
  // Scheduled later-first on purpose: actions run by their time, not by the order in which they
  // were added.
  clock.At(300, [&] { ran.push_back(300); });
  clock.At(100, [&] { ran.push_back(100); });
  clock.At(100, [&] { ran.push_back(101); });  // same moment: in the order given
  clock.SleepMs(200);
  EXPECT_EQ(ran, (std::vector<int>{100, 101}));
  EXPECT_EQ(clock.MonotonicMs(), 200);
  // A wait stops at each action; one that makes the source ready ends it then.
  clock.At(450, [&] { released = true; });
  const WaitSource sources[] = {{-1, [&] { return released; }}};
  EXPECT_EQ(clock.WaitReadable(sources, 1000), WaitResult::kReady);
  EXPECT_EQ(ran, (std::vector<int>{100, 101, 300}));
  EXPECT_EQ(clock.MonotonicMs(), 450);
  // The sleep took 200 ms and the wait ran from 200 to 450. The action at 300 did not end it,
  // because released was still false then.
  EXPECT_EQ(clock.waited_ms(), 200 + 250);
  EXPECT_EQ(clock.SecondsSinceMidnight(), 0);
  // One set for a moment already past runs at once.
  clock.At(10, [&] { ran.push_back(10); });
  EXPECT_EQ(ran.back(), 10);
  // An action may schedule another.
  clock.At(500, [&] { clock.At(600, [&] { ran.push_back(600); }); });
  clock.AdvanceMs(1000);
  EXPECT_EQ(ran.back(), 600);
}

TEST(ScopedClock, InstallsAndRestores) {
  Clock* before = &CurrentClock();
  {
    FakeClock fake;
    ScopedClock scope(fake);
    EXPECT_EQ(&CurrentClock(), &fake);
  }
  EXPECT_EQ(&CurrentClock(), before);
  // Holds only if no earlier test left its own clock installed.
  EXPECT_EQ(&CurrentClock(), &SystemClock());
}

TEST(SystemClock, ReportsPlausibleValues) {
  Clock& c = SystemClock();
  EXPECT_GT(c.Today(), 45000);  // after 2023
  EXPECT_LT(c.Today(), 65535);
  const std::int32_t secs = c.SecondsSinceMidnight();
  EXPECT_GE(secs, 0);
  EXPECT_LT(secs, 86400);
  const std::int32_t ticks = c.Ticks();
  EXPECT_GE(ticks, 0);
  EXPECT_LT(ticks, kTicksPerDay);
  const std::int64_t t0 = c.MonotonicMs();
  c.SleepMs(20);
  // Only a lower bound, since a loaded machine may sleep longer than asked.
  EXPECT_GE(c.MonotonicMs() - t0, 20);
}

// Gives each test a new, empty pipe: fds_[0] is the end to wait on, fds_[1] the end to write to.
class PipeFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(PipeFixture, WaitReturnsReadyWhenThePipeGetsData) {
  std::thread writer([this] {
    // The delay lets the wait begin first, so that data arriving is what wakes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds_[1], "x", 1), 1);
  });
  const WaitSource sources[] = {{fds_[0], nullptr}};
  const WaitResult r = SystemClock().WaitReadable(sources, 10000);
  writer.join();
  EXPECT_EQ(r, WaitResult::kReady);
}

TEST_F(PipeFixture, WaitTimesOutOnAnEmptyPipeAndSeesAReadyTest) {
  const WaitSource idle[] = {{fds_[0], nullptr}};
  EXPECT_EQ(SystemClock().WaitReadable(idle, 30), WaitResult::kTimeout);
  // The pipe is still empty, so only the test function can end this wait, which has no deadline.
  const WaitSource ready[] = {{fds_[0], nullptr}, {-1, [] { return true; }}};
  EXPECT_EQ(SystemClock().WaitReadable(ready, -1), WaitResult::kReady);
  // Nothing a poll could watch and no deadline: returns instead of hanging.
  const WaitSource never[] = {{-1, [] { return false; }}};
  EXPECT_EQ(SystemClock().WaitReadable(never, -1), WaitResult::kTimeout);
}

TEST_F(PipeFixture, ClosedDescriptorDoesNotEndTheWaitEarly) {
  // Leaves a descriptor number that is no longer open. poll reports such a number at once, so a
  // wait that took any return from poll as its end would stop before the 40 ms are over.
  const int closed = dup(fds_[0]);
  close(closed);
  const WaitSource sources[] = {{closed, nullptr}};
  const std::int64_t t0 = SystemClock().MonotonicMs();
  EXPECT_EQ(SystemClock().WaitReadable(sources, 40), WaitResult::kTimeout);
  EXPECT_GE(SystemClock().MonotonicMs() - t0, 40);
}

}  // namespace
}  // namespace qv::platform
