// Day numbers and time arithmetic; see dates.h for the representations.
#include "platform/dates.h"

#include <utility>

#include "platform/clock.h"

namespace qv::platform {

// One object for the whole program, created on the first call. Callers get a reference, so a
// change affects every later conversion.
DateSettings& DateConfig() {
  static DateSettings settings;
  return settings;
}

namespace {

// Leap years in 1..year.
std::int64_t LeapsThrough(std::int64_t year) { return year / 4 - year / 100 + year / 400 - year / 4000; }

// Day number of 1 January of `year` (relative to 1 January 1900).
std::int64_t DaysBeforeYear(int year) {
  // 365 days a year plus the leap days of the years from MinYear up to, but not including, `year`.
  // For 1901 both leap counts are 460, so the result is 365.
  return (year - MinYear) * 365LL + LeapsThrough(year - 1) - LeapsThrough(MinYear - 1);
}

int DaysBeforeMonth(int month, int year) {
  int days = 0;
  for (int m = 1; m < month; ++m) days += DaysInMonth(m, year);
  return days;
}

// Division in C++ rounds toward zero; this rounds down, so -1 second belongs to day -1 and not to
// day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds since day 0 of a valid moment.
std::int64_t Moment(const DateTimeRec& dt) { return dt.D * static_cast<std::int64_t>(SecondsInDay) + dt.T; }

// D is unsigned, so the upper bound is enough, and it also excludes BadDate.
bool ValidMoment(const DateTimeRec& dt) { return dt.D <= MaxDate && dt.T >= 0 && dt.T < SecondsInDay; }

}  // namespace

bool IsLeapYear(int year) {
  if (year % 4 != 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0 && year % 4000 != 0;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return (month == 2 && IsLeapYear(year)) ? 29 : kDays[month - 1];
}

int ResolveCentury(int year) {
  if (year < 0 || year >= 100) return year;
  // With the default threshold of 1950, 49 becomes 2049 and 50 becomes 1950.
  return (1900 + year < DateConfig().Threshold2000) ? 2000 + year : 1900 + year;
}

bool ValidDate(int day, int month, int year) {
  year = ResolveCentury(year);
  if (year < MinYear || year > MaxYear) return false;
  // DaysInMonth gives 0 for a month outside 1..12, so no day passes then.
  return day >= 1 && day <= DaysInMonth(month, year);
}

Date DMYtoDate(int day, int month, int year) {
  // ValidDate resolves only its own copy; the day count below needs the full year as well.
  year = ResolveCentury(year);
  if (!ValidDate(day, month, year)) return BadDate;
  return static_cast<Date>(DaysBeforeYear(year) + DaysBeforeMonth(month, year) + day - 1);
}

bool DateToDMY(Date date, int& day, int& month, int& year) {
  day = month = year = 0;
  if (date > MaxDate) return false;
  // Dividing by 366 can guess too early a year but never too late, so the loop only steps forward.
  // Day 365 starts at 1900 and moves to 1901, leaving rest 0: 1 January.
  int y = MinYear + date / 366;
  while (DaysBeforeYear(y + 1) <= date) ++y;
  int rest = static_cast<int>(date - DaysBeforeYear(y));
  int m = 1;
  while (rest >= DaysInMonth(m, y)) rest -= DaysInMonth(m++, y);
  day = rest + 1;
  month = m;
  year = y;
  return true;
}

// Day 0 was a Monday, hence the + 1.
int DayOfWeek(Date date) { return (date + 1) % 7; }

Time HMStoTime(int hours, int minutes, int seconds) {
  const std::int64_t t = (hours % 24) * 3600LL + minutes * 60LL + seconds;
  // The second remainder brings a negative sum into range: -1 becomes 86399.
  return static_cast<Time>(((t % SecondsInDay) + SecondsInDay) % SecondsInDay);
}

bool TimeToHMS(Time t, int& hours, int& minutes, int& seconds) {
  hours = minutes = seconds = 0;
  if (t < 0 || t >= SecondsInDay) return false;
  hours = t / SecondsInHour;
  minutes = (t % SecondsInHour) / SecondsInMinute;
  seconds = t % SecondsInMinute;
  return true;
}

Date Today() { return CurrentClock().Today(); }

Time CurrentTime() { return CurrentClock().SecondsSinceMidnight(); }

void DateDiff(Date d1, Date d2, std::int32_t& days, std::int32_t& months, std::int32_t& years) {
  days = months = years = 0;
  // From here d2 is the later date, so the year difference is not negative.
  if (d1 > d2) std::swap(d1, d2);
  int dd1, mm1, yy1, dd2, mm2, yy2;
  if (!DateToDMY(d1, dd1, mm1, yy1) || !DateToDMY(d2, dd2, mm2, yy2)) return;
  int dd = dd2 - dd1;
  int mm = mm2 - mm1;
  int yy = yy2 - yy1;
  // Borrow whole months counted back from the later date's month: 15 January
  // to 10 March is one month (to 15 February) and 23 days.
  int borrow_month = mm2;
  int borrow_year = yy2;
  // One borrow may not be enough: from 31 January to 1 March 1901, dd is -30, then -2 after
  // February's 28 days, then 29 after January's 31, leaving 0 months and 29 days.
  while (dd < 0) {
    if (--borrow_month == 0) {
      borrow_month = 12;
      --borrow_year;
    }
    dd += DaysInMonth(borrow_month, borrow_year);
    --mm;
  }
  while (mm < 0) {
    mm += 12;
    --yy;
  }
  days = dd;
  months = mm;
  years = yy;
}

void DateTimeDiff(const DateTimeRec& dt1, const DateTimeRec& dt2, std::int32_t& days, std::int32_t& secs) {
  days = secs = 0;
  if (!ValidMoment(dt1) || !ValidMoment(dt2)) return;
  // Needs 64 bits: the last valid day times 86400 is over 5 thousand million.
  std::int64_t diff = Moment(dt2) - Moment(dt1);
  if (diff < 0) diff = -diff;
  days = static_cast<std::int32_t>(diff / SecondsInDay);
  secs = static_cast<std::int32_t>(diff % SecondsInDay);
}

void IncDateTime(const DateTimeRec& dt1, DateTimeRec& dt2, std::int32_t days, std::int32_t secs) {
  if (!ValidMoment(dt1)) {
    dt2 = DateTimeRec{BadDate, BadTime};
    return;
  }
  // Both results are worked out before dt2 is written, so dt1 and dt2 may be the same record.
  const std::int64_t total_secs = static_cast<std::int64_t>(dt1.T) + secs;
  const std::int64_t day = dt1.D + static_cast<std::int64_t>(days) + FloorDiv(total_secs, SecondsInDay);
  if (day < MinDate || day > MaxDate) {
    dt2 = DateTimeRec{BadDate, BadTime};
    return;
  }
  dt2.D = static_cast<Date>(day);
  // What remains after whole days, 0..86399: T = 10 with secs = -20 gives -10, so one day back and
  // T = 86390.
  dt2.T = static_cast<Time>(total_secs - FloorDiv(total_secs, SecondsInDay) * SecondsInDay);
}

Time RoundToNearestMinute(Time t, bool truncate) {
  if (t < 0) return BadTime;
  std::int64_t minutes = t / SecondsInMinute;
  if (!truncate && t % SecondsInMinute >= 30) ++minutes;
  // 23:59:30 rounds up to 1440 minutes and wraps to 0; the caller is not told that the day
  // changed.
  return static_cast<Time>((minutes * SecondsInMinute) % SecondsInDay);
}

}  // namespace qv::platform
