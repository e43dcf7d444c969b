/*
 * Tests the date arithmetic built on day numbers, where 0 is 1 January 1900 and MaxDate is 31
 * December 2078, and on times in seconds since midnight. Conversions are checked against known
 * days and then over the whole range; differences and increments rely on the same numbering.
 * Values outside the range become BadDate or BadTime, or a false result from the functions that
 * split a value. Two-digit years depend on the shared DateConfig() threshold, today and now on the
 * installed clock.
 */
#include "platform/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace qv::platform {
namespace {

struct KnownDay {
  int day, month, year;
  Date date;
  int weekday;  // 0 = Sunday
};

TEST(Dates, KnownDayNumbersBothWays) {
  const KnownDay cases[] = {
      {1, 1, 1900, 0, 1},       {28, 2, 1900, 58, 3},     {1, 3, 1900, 59, 4},     {1, 1, 1970, 25567, 4},
      {25, 12, 1995, 35056, 1}, {1, 1, 2000, 36524, 6},   {29, 2, 2000, 36583, 2}, {29, 2, 2024, 45349, 4},
      {15, 6, 2025, 45821, 0},  {31, 12, 2078, 65378, 6},
  };
  for (const KnownDay& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
    EXPECT_EQ(DMYtoDate(c.day, c.month, c.year), c.date);
    EXPECT_EQ(DayOfWeek(c.date), c.weekday);
    int d, m, y;
    // ASSERT ends the test on failure, so the uninitialised d, m and y are not read after a
    // refused conversion.
    ASSERT_TRUE(DateToDMY(c.date, d, m, y));
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(y, c.year);
  }
}

TEST(Dates, EveryDayNumberRoundTrips) {
  // This covers 65379 days, including each leap day in the range. ASSERT stops at the first
  // mismatch instead of reporting thousands.
  for (int n = 0; n <= MaxDate; ++n) {
    int d, m, y;
    ASSERT_TRUE(DateToDMY(static_cast<Date>(n), d, m, y)) << n;
    ASSERT_EQ(DMYtoDate(d, m, y), n);
  }
}

TEST(Dates, ImpossibleOrOutOfRangeDatesAreBad) {
  // Each row is day, month, year. The rows for 1899 and 2079 are the days directly outside the
  // range, and -5 is not taken for a two-digit year.
  const int cases[][3] = {{29, 2, 1900}, {30, 2, 2000},  {31, 4, 2020}, {0, 1, 2000}, {1, 0, 2000},
                          {1, 13, 2000}, {31, 12, 1899}, {1, 1, 2079},  {1, 1, -5}};
  for (const auto& c : cases) {
    EXPECT_EQ(DMYtoDate(c[0], c[1], c[2]), BadDate) << c[0] << "." << c[1] << "." << c[2];
  }
  int d, m, y;
  EXPECT_FALSE(DateToDMY(BadDate, d, m, y));
  EXPECT_FALSE(DateToDMY(MaxDate + 1, d, m, y));
}

TEST(Dates, LeapYearRules) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_FALSE(IsLeapYear(2100));
  // 4000 is divisible by 400 and still no leap year here, while 8400 is one. IsLeapYear also
  // answers for years that no Date can hold.
  EXPECT_FALSE(IsLeapYear(4000));
  EXPECT_TRUE(IsLeapYear(8400));
}

TEST(Dates, TwoDigitYearsFollowTheThreshold) {
  // There is no fixture here, so the test itself starts from the default threshold and restores it
  // at the end for the tests that follow.
  DateConfig().Reset();
  EXPECT_EQ(DMYtoDate(1, 1, 95), DMYtoDate(1, 1, 1995));
  EXPECT_EQ(DMYtoDate(1, 1, 0), DMYtoDate(1, 1, 2000));
  DateConfig().Threshold2000 = 1900;  // no year is below 1900: every yy is 19yy
  EXPECT_EQ(DMYtoDate(1, 1, 5), DMYtoDate(1, 1, 1905));
  DateConfig().Threshold2000 = 1980;
  // A year that would fall below the threshold as 19yy moves to 20yy: 1979 is below 1980 and
  // becomes 2079, while 1980 is not and stays.
  EXPECT_EQ(ResolveCentury(79), 2079);
  EXPECT_EQ(DMYtoDate(1, 1, 79), BadDate);  // 2079 is past the range
  EXPECT_EQ(ResolveCentury(80), 1980);
  DateConfig().Reset();
}

TEST(Dates, TimesFromHoursMinutesSeconds) {
  EXPECT_EQ(HMStoTime(0, 0, 0), 0);
  EXPECT_EQ(HMStoTime(23, 59, 59), 86399);
  EXPECT_EQ(HMStoTime(24, 1, 0), 60);  // hours taken mod 24
  EXPECT_EQ(HMStoTime(23, 60, 0), 0);  // then the sum mod one day
  int h, m, s;
  ASSERT_TRUE(TimeToHMS(45296, h, m, s));
  // 45296 is 12 * 3600 + 34 * 60 + 56, and packing the parts as decimal digits checks all three at
  // once.
  EXPECT_EQ(h * 10000 + m * 100 + s, 123456);
  EXPECT_FALSE(TimeToHMS(-1, h, m, s));
  EXPECT_FALSE(TimeToHMS(86400, h, m, s));
}

TEST(Dates, TodayAndCurrentTimeComeFromTheClock) {
  FakeClock clock(36583, 3661);
  ScopedClock scope(clock);
  EXPECT_EQ(Today(), 36583);
  EXPECT_EQ(CurrentTime(), 3661);
}

TEST(DateDiff, CalendarDifferenceBorrowsAndIgnoresOrder) {
  // Negative days borrow the length of the month before the later date. For 15 January to 10 March
  // 2000, 10 - 15 = -5, plus 29 for February, gives 24 days and leaves 1 month. From 31 January to
  // 1 March 2001, -30 + 28 is still negative, so January's 31 is added as well, giving 29 days and
  // no months.
  struct Case {
    Date from, to;
    int years, months, days;
  } const cases[] = {
      {DMYtoDate(15, 1, 2000), DMYtoDate(10, 3, 2000), 0, 1, 24},  // borrow February of a leap year
      {DMYtoDate(15, 1, 2001), DMYtoDate(10, 3, 2001), 0, 1, 23},
      {DMYtoDate(31, 1, 2001), DMYtoDate(1, 3, 2001), 0, 0, 29},   // borrow twice
      {DMYtoDate(20, 11, 1999), DMYtoDate(5, 2, 2000), 0, 2, 16},  // borrow a month across a year
      {DMYtoDate(1, 6, 1960), DMYtoDate(31, 5, 2000), 39, 11, 30},
      {DMYtoDate(1, 6, 1960), DMYtoDate(1, 6, 2000), 40, 0, 0},
      {DMYtoDate(5, 5, 2020), DMYtoDate(5, 5, 2020), 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (bool swapped : {false, true}) {
      // Starting at -1 makes an output that was left unwritten show up as a failure.
      std::int32_t days = -1, months = -1, years = -1;
      DateDiff(swapped ? c.to : c.from, swapped ? c.from : c.to, days, months, years);
      EXPECT_EQ(years * 10000 + months * 100 + days, c.years * 10000 + c.months * 100 + c.days)
          << c.from << " " << c.to << " swapped " << swapped;
    }
  }
  std::int32_t days = -1, months = -1, years = -1;
  DateDiff(BadDate, 100, days, months, years);
  // The OR is zero only when all three outputs are zero, which is the answer for an invalid date.
  EXPECT_EQ(days | months | years, 0);
}

TEST(DateTimeDiff, WholeDaysPlusSecondsInEitherOrder) {
  // When the later time of day is the smaller one, a day is turned into seconds: 1000 on day 100
  // to 500 on day 103 is 2 days and 86400 - 500 = 85900 seconds.
  struct Case {
    DateTimeRec a, b;
    std::int32_t days, secs;
  } const cases[] = {
      {{100, 80000}, {101, 1000}, 0, 7400},  // across midnight
      {{100, 1000}, {103, 500}, 2, 85900},
      {{100, 500}, {100, 500}, 0, 0},
      {{0, 0}, {MaxDate, 86399}, MaxDate, 86399},
  };
  for (const Case& c : cases) {
    for (bool swapped : {false, true}) {
      std::int32_t days = -1, secs = -1;
      DateTimeDiff(swapped ? c.b : c.a, swapped ? c.a : c.b, days, secs);
      EXPECT_EQ(days, c.days);
      EXPECT_EQ(secs, c.secs);
    }
  }
}

TEST(IncDateTime, CarriesAcrossMidnightBothWays) {
  // Seconds are carried into days before the range is judged. In the third row 100 + 259205
  // seconds is 3 days and 105 seconds, and with -2 days that ends on day 101.
  struct Case {
    DateTimeRec from;
    std::int32_t days, secs;
    DateTimeRec want;
  } const cases[] = {
      {{100, 86000}, 0, 500, {101, 100}},
      {{100, 100}, 0, -200, {99, 86300}},
      {{100, 100}, -2, 86400 * 3 + 5, {101, 105}},
      {{100, 0}, 1, -1, {100, 86399}},
      {{100, 50}, 0, -86400 * 2, {98, 50}},
      {{0, 10}, 0, -11, {BadDate, BadTime}},         // before 1 January 1900
      {{MaxDate, 86399}, 0, 1, {BadDate, BadTime}},  // past 2078
      {{BadDate, 0}, 1, 0, {BadDate, BadTime}},
      {{100, 86400}, 0, 0, {BadDate, BadTime}},  // an invalid time is not carried
  };
  for (const Case& c : cases) {
    // No row expects {7, 7}, so a failing call must store BadDate and BadTime itself to pass.
    DateTimeRec got{7, 7};
    IncDateTime(c.from, got, c.days, c.secs);
    // Packed fields are copied out before gtest binds references to them.
    const Date from_d = c.from.D, got_d = got.D, want_d = c.want.D;
    const Time from_t = c.from.T, got_t = got.T, want_t = c.want.T;
    EXPECT_EQ(got_d, want_d) << from_d << "/" << from_t << " + " << c.days << "d " << c.secs << "s";
    EXPECT_EQ(got_t, want_t) << from_d << "/" << from_t << " + " << c.days << "d " << c.secs << "s";
  }
}

TEST(RoundToNearestMinute, RoundsOrTruncatesWithinOneDay) {
  // Without truncation half a minute goes up: 3629 is 29 seconds past the minute and drops, 3630
  // is 30 past and rises.
  EXPECT_EQ(RoundToNearestMinute(3629, false), 3600);
  EXPECT_EQ(RoundToNearestMinute(3630, false), 3660);
  EXPECT_EQ(RoundToNearestMinute(3659, true), 3600);
  EXPECT_EQ(RoundToNearestMinute(86399, false), 0);  // rounds into the next day
  // The time is reduced to one day, leaving 125 seconds, and then truncated to 120.
  EXPECT_EQ(RoundToNearestMinute(86400 + 125, true), 120);
  EXPECT_EQ(RoundToNearestMinute(BadTime, true), BadTime);
}

}  // namespace
}  // namespace qv::platform
