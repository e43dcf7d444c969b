/*
 * Checks the conversion between seconds and timer ticks, and timers that run on a fake clock. A
 * ScopedClock puts the fake clock in force for the length of a test, and time moves only when the
 * test advances it. The later tests place a timer around midnight, where the tick counter starts
 * again from 0, and let one run for a whole day.
 */
#include "platform/timers.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(Timers, SecondsConvertToTicksAndBack) {
  EXPECT_EQ(SecsToTics(1), 18);
  EXPECT_EQ(SecsToTics(10), 182);
  // A second is slightly more than 18.2 ticks: 300 seconds come to about 5461.9, and the fraction
  // is dropped.
  EXPECT_EQ(SecsToTics(300), 5461);
  EXPECT_EQ(SecsToTics(-5), 0);
  EXPECT_EQ(SecsToTics(2 * 86400), kMaxTimerTics);  // at most one day
  EXPECT_EQ(TicsToSecs(182), 10);
  EXPECT_EQ(TicsToSecs(1), 0);
  // This direction rounds to the nearest second: 9 ticks are about 0.49 s and give 0, 10 are about
  // 0.55 s and give 1.
  EXPECT_EQ(TicsToSecs(9), 0);
  EXPECT_EQ(TicsToSecs(10), 1);
}

TEST(Timers, ExpireAfterTheirTicks) {
  FakeClock clock(100, 3600);
  ScopedClock scope(clock);
  EventTimer t;
  NewTimerSecs(t, 10);
  EXPECT_EQ(t.ExpireTics - t.StartTics, 182);
  EXPECT_FALSE(TimerExpired(t));
  EXPECT_EQ(RemainingTimeInSecs(t), 10);
  clock.AdvanceMs(9000);
  EXPECT_FALSE(TimerExpired(t));
  EXPECT_EQ(RemainingTimeInSecs(t), 1);
  clock.AdvanceMs(1000);
  EXPECT_TRUE(TimerExpired(t));
  EXPECT_EQ(RemainingTimeInSecs(t), 0);
  clock.AdvanceMs(60000);
  EXPECT_EQ(RemainingTimeInSecs(t), 0);  // never negative
  EXPECT_EQ(RemainingTimeInTics(t), 0);
}

TEST(Timers, ZeroOrNegativeTimerHasExpiredAtOnce) {
  FakeClock clock(100, 3600);
  ScopedClock scope(clock);
  EventTimer t;
  NewTimer(t, -50);
  EXPECT_TRUE(TimerExpired(t));
  EXPECT_EQ(RemainingTimeInSecs(t), 0);
}

TEST(Timers, SurviveTheMidnightWrapOfTheCounter) {
  FakeClock clock(100, 86400 - 5);
  ScopedClock scope(clock);
  EventTimer t;
  NewTimerSecs(t, 10);
  // Started 5 seconds before midnight, the 10-second timer keeps an expiry beyond the day's last
  // tick instead of a wrapped one.
  EXPECT_GT(t.ExpireTics, kTicksPerDay);
  clock.AdvanceMs(6000);  // past midnight: the counter has started again from 0
  ASSERT_LT(clock.Ticks(), t.StartTics);
  EXPECT_FALSE(TimerExpired(t));
  EXPECT_EQ(RemainingTimeInSecs(t), 4);
  clock.AdvanceMs(4000);
  EXPECT_TRUE(TimerExpired(t));

  // A timer that ends before midnight has expired once the counter wrapped.
  clock.Set(100, 86400 - 5);
  // This one ends 3 seconds before midnight, and the check comes 5 seconds after it, when the
  // counter is small again.
  NewTimerSecs(t, 2);
  clock.AdvanceMs(10000);
  EXPECT_TRUE(TimerExpired(t));
  EXPECT_EQ(RemainingTimeInSecs(t), 0);
}

TEST(Timers, LongestTimerStillExpires) {
  FakeClock clock(100, 7200);
  ScopedClock scope(clock);
  EventTimer t;
  NewTimerSecs(t, 86400);
  clock.AdvanceMs(86400LL * 1000 - 1000);
  EXPECT_FALSE(TimerExpired(t));
  // The check now falls 50 ms short of a full day, less than one tick of about 55 ms. After the
  // whole day the counter would be back at its starting value.
  clock.AdvanceMs(950);
  EXPECT_TRUE(TimerExpired(t));
}

}  // namespace
}  // namespace qv::platform
