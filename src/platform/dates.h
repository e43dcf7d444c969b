// Day numbers, times of day and their arithmetic.
//
// A Date is the day number the BBS stores in its files: 0 = 1 January 1900,
// Gregorian (1900 is not a leap year, nor is a year divisible by 4000), valid
// up to 31 December 2078; BadDate means "no date". A Time is seconds since
// midnight, 0..86399; -1 means "no time". These values are embedded in files
// other programs write: never change their meaning.
//
// Nothing here reads the clock except Today and CurrentTime, which ask the
// current Clock, so tests run on a fake one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform {

using Date = std::uint16_t;
using Time = std::int32_t;

inline constexpr Date BadDate = 0xFFFF;
inline constexpr Time BadTime = -1;
inline constexpr Date MinDate = 0;      // 1 January 1900
inline constexpr Date MaxDate = 65378;  // 31 December 2078
inline constexpr int MinYear = 1900;
inline constexpr int MaxYear = 2078;
inline constexpr std::int32_t SecondsInDay = 86400;
inline constexpr std::int32_t SecondsInHour = 3600;
inline constexpr std::int32_t SecondsInMinute = 60;

// A date and time as stored in records (zero, like every record, until set).
//   off size field
//     0    2 D   Date; BadDate = no date
//     2    4 T   Time; BadTime = no time
#pragma pack(push, 1)
struct DateTimeRec {
  Date D{};
  Time T{};
};
#pragma pack(pop)
static_assert(sizeof(DateTimeRec) == 6);
static_assert(offsetof(DateTimeRec, D) == 0);
static_assert(offsetof(DateTimeRec, T) == 2);

// Settings of the date services; Reset gives the defaults.
struct DateSettings {
  // A two-digit year yy is 19yy, or 20yy when 19yy is below this year.
  int Threshold2000 = 1950;
  // What "/" in a date picture and ":" in a time picture print as.
  char DateSlashChar = '/';
  char TimeColonChar = ':';

  void Reset() { *this = DateSettings{}; }
};
DateSettings& DateConfig();

bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
int DaysInMonth(int month, int year);
// A year below 100 is put in its century by Threshold2000; others unchanged.
int ResolveCentury(int year);
bool ValidDate(int day, int month, int year);
// The day number of a calendar date; BadDate when the date does not exist or
// lies outside 1900..2078. Two-digit years are resolved first.
Date DMYtoDate(int day, int month, int year);
// The calendar date of a day number; false (and zeros) for an invalid Date.
bool DateToDMY(Date date, int& day, int& month, int& year);
// 0 = Sunday .. 6 = Saturday.
int DayOfWeek(Date date);

// From hours, minutes and seconds as (h mod 24)*3600 + m*60 + s, mod 86400.
Time HMStoTime(int hours, int minutes, int seconds);
// Splits a valid Time; false (and zeros) for a value outside 0..86399.
bool TimeToHMS(Time t, int& hours, int& minutes, int& seconds);

Date Today();
Time CurrentTime();

// Calendar difference between two dates in either order: whole years, then
// months, then days, borrowing from the month before the later date. All zero
// when either date is invalid.
void DateDiff(Date d1, Date d2, std::int32_t& days, std::int32_t& months, std::int32_t& years);
// Absolute difference between two moments: whole days plus seconds 0..86399.
void DateTimeDiff(const DateTimeRec& dt1, const DateTimeRec& dt2, std::int32_t& days, std::int32_t& secs);
// dt2 := dt1 + days + secs (either negative), carrying across midnight.
// Gives BadDate/BadTime when dt1 is invalid or the result leaves the date range.
void IncDateTime(const DateTimeRec& dt1, DateTimeRec& dt2, std::int32_t days, std::int32_t secs);
// Drops the seconds (rounding 30 and more up unless truncating) and reduces
// the result modulo one day. A negative value (no time) stays BadTime.
Time RoundToNearestMinute(Time t, bool truncate);

}  // namespace qv::platform
