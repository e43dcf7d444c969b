// Time accounting on a fake clock: minutes left and on line, minutes until a
// moment, the order of stamps, and the age text.
#include "support/timedate.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dates.h"
#include "records/visit_state.h"

namespace qv {
namespace {

constexpr std::uint16_t kToday = 45000;
// Seconds since midnight: At(14, 30) is 14 * 3600 + 30 * 60 = 52200.
constexpr std::int32_t At(int h, int m, int s = 0) { return h * 3600 + m * 60 + s; }

class TimeDateTest : public ::testing::Test {
 protected:
  // Log-off and call times live in the shared visit state, so each test starts from a cleared one.
  void SetUp() override { ResetVisitState(); }
  void Now(std::uint16_t day, std::int32_t secs) { clock.Set(day, secs); }

  // The clock must be declared before the scope that refers to it: members are built in this order
  // and destroyed in reverse.
  platform::FakeClock clock{kToday, At(14, 0)};
  platform::ScopedClock scoped{clock};
};

TEST_F(TimeDateTest, MinutesRemainingCutsBothTimesToWholeMinutes) {
  struct Case {
    std::uint16_t off_day;
    std::int32_t off, now;
    int minutes;
  };
  const Case cases[] = {
      {kToday, At(14, 30), At(14, 0, 59), 30}, {kToday, At(14, 30), At(14, 30, 5), 0},
      {kToday, At(14, 30), At(14, 45), 0},     {kToday + 1, At(0, 20), At(23, 50), 30},
      {kToday + 5, At(0, 20), At(23, 50), 30},  // one day is added however many lie between
      {kToday - 1, At(23, 0), At(22, 0), 60},   // only the times of day are compared
  };
  // In the first case 14:00:59 counts as 14:00, which leaves 30 minutes until 14:30. Across
  // midnight, 00:20 becomes minute 1460 of the day, and 1460 - 1430 is again 30.
  for (const Case& c : cases) {
    Visit().NInfo.TimeOff = {c.off_day, c.off};
    Now(kToday, c.now);
    EXPECT_EQ(MinutesRemaining(), c.minutes) << c.off << " " << c.now;
    // The function writes to TimeOff, so a second call works on a changed value and must not add
    // another day.
    EXPECT_EQ(MinutesRemaining(), c.minutes) << "called again";
  }
}

TEST_F(TimeDateTest, MinutesRemainingStoresTheNormalisedTimeBack) {
  Visit().NInfo.TimeOff = {kToday + 1, At(0, 20, 40)};
  Now(kToday, At(23, 50));
  for (int i = 0; i < 3; ++i) MinutesRemaining();
  // 00:20:40 is cut to 00:20, or 1200 seconds, and one day is added once: 87600 after three calls,
  // not 1200 plus three days.
  EXPECT_EQ(+Visit().NInfo.TimeOff.T, At(0, 20) + 86400);
  // No time stamp at all: no minutes, and nothing out of range.
  Visit().NInfo.TimeOff = {0, platform::BadTime};
  EXPECT_EQ(MinutesRemaining(), 0);
}

TEST_F(TimeDateTest, TimeOnRoundsToTheNearestMinute) {
  Visit().NInfo.TimeCalled = {kToday, At(13, 0)};
  Now(kToday, At(13, 1, 30));
  // 90 seconds round up to 2 minutes, while the 89 seconds below round down to 1.
  EXPECT_EQ(TimeOn(), 2);
  Now(kToday, At(13, 1, 29));
  EXPECT_EQ(TimeOn(), 1);
  Visit().NInfo.TimeCalled = {kToday - 1, At(23, 59)};
  Now(kToday, At(0, 9));
  // The call began on the day before, so the days count here: one minute before midnight and nine
  // after it.
  EXPECT_EQ(TimeOn(), 10);
}

TEST_F(TimeDateTest, TimeTillCountsAStartedMinuteAndIsCapped) {
  struct Case {
    DateTimeRec future;
    int minutes;
  };
  const Case cases[] = {
      {{kToday, At(14, 59, 1)}, 60},     {{kToday, At(14, 59, 0)}, 59},
      {{kToday, At(13, 0)}, 0},          {{platform::BadDate, 0}, 10000},
      {{kToday + 10, At(14, 0)}, 10000}, {{kToday + 1, At(13, 59, 59)}, 1440},
  };
  // The clock stands at 14:00. One second past 59 minutes counts as 60, a past moment gives 0, and
  // ten days, or 14400 minutes, are held at 10000. BadDate gives the same cap.
  for (const Case& c : cases) EXPECT_EQ(TimeTill(c.future), c.minutes) << c.future.D << " " << c.future.T;
}

TEST_F(TimeDateTest, MinutesPassedTruncates) {
  // 3599 seconds have passed, one short of an hour, and the started minute is not counted.
  EXPECT_EQ(MinutesPassed({kToday, At(13, 0, 1)}), 59);
  EXPECT_EQ(MinutesPassed({kToday - 1, At(14, 0)}), 1440);
}

TEST_F(TimeDateTest, EarlierDateOrdersStamps) {
  EXPECT_FALSE(EarlierDate({kToday, 100}, {kToday, 100}));
  EXPECT_TRUE(EarlierDate({kToday, 99}, {kToday, 100}));
  EXPECT_TRUE(EarlierDate({kToday - 1, 86399}, {kToday, 0}));
  // BadDate sorts after real days, so a stamp without a valid date does not pass for an old one.
  EXPECT_FALSE(EarlierDate({platform::BadDate, 0}, {kToday, 0}));
}

TEST_F(TimeDateTest, ShortTextsAreFixedWidth) {
  Now(platform::DMYtoDate(5, 3, 1996), At(9, 7, 59));
  // DMYtoDate takes the day first, but the text puts the month first: 5 March becomes 03/05. The
  // 59 seconds of the time are dropped, not rounded up.
  EXPECT_EQ(ShortDate(), "03/05/96");
  EXPECT_EQ(TimeStr(), "09:07");
}

TEST_F(TimeDateTest, AgeInWholeYears) {
  Now(platform::DMYtoDate(10, 6, 2020), At(12, 0));
  EXPECT_EQ(Age(platform::DMYtoDate(9, 6, 2000)), "20");
  // The birthday is one day ahead, so the twentieth year is not complete yet.
  EXPECT_EQ(Age(platform::DMYtoDate(11, 6, 2000)), "19");
  // Less than a whole year gives the unknown mark instead of 0, as do a birth date in the future
  // and the two invalid dates below.
  EXPECT_EQ(Age(platform::DMYtoDate(1, 1, 2020)), "??");
  EXPECT_EQ(Age(platform::DMYtoDate(1, 1, 2030)), "??");
  EXPECT_EQ(Age(0), "??");
  EXPECT_EQ(Age(platform::BadDate), "??");
}

}  // namespace
}  // namespace qv
