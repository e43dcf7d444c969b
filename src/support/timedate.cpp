#include "support/timedate.h"

#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "records/visit_state.h"

namespace qv {

void SetDateTime(DateTimeRec& DateTime) {
  platform::Date before;
  do {
    before = platform::Today();
    DateTime.T = platform::CurrentTime();
    DateTime.D = platform::Today();
  } while (DateTime.D != before);
}

bool EarlierDate(const DateTimeRec& d1, const DateTimeRec& d2) {
  if (d1.D == platform::BadDate) return false;
  if (d1.D < d2.D) return true;
  return d1.D == d2.D && d1.T < d2.T;
}

std::int16_t TimeTill(const DateTimeRec& FutureTime) {
  if (FutureTime.D == platform::BadDate) return MaxTimeTillMinutes;
  DateTimeRec now;
  SetDateTime(now);
  if (EarlierDate(FutureTime, now)) return 0;
  // Days and seconds are taken apart: the seconds difference may be
  // negative when the moment lies on a later day, and truncation toward
  // zero then rounds up, as a started minute should.
  const std::int64_t days = static_cast<std::int64_t>(FutureTime.D) - now.D;
  const std::int64_t secs = static_cast<std::int64_t>(FutureTime.T) - now.T;
  std::int64_t minutes = days * 1440 + secs / 60;
  if (secs % 60 > 0) ++minutes;
  if (minutes > MaxTimeTillMinutes) minutes = MaxTimeTillMinutes;
  if (minutes < 0) minutes = 0;
  return static_cast<std::int16_t>(minutes);
}

std::uint16_t MinutesPassed(const DateTimeRec& MarkTime) {
  DateTimeRec now;
  SetDateTime(now);
  // The BBS's arithmetic: the day difference as an unsigned 16-bit number,
  // the sum in signed 32 bits (wrapping, not undefined), the result's low
  // 16 bits.
  const std::uint16_t days = static_cast<std::uint16_t>(now.D - MarkTime.D);
  const std::int64_t wide =
      static_cast<std::int64_t>(now.T) - MarkTime.T + static_cast<std::int64_t>(days) * 86400;
  const std::int32_t secs = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
  return static_cast<std::uint16_t>(secs / 60);
}

std::uint16_t TimeOn() {
  DateTimeRec now;
  SetDateTime(now);
  std::int32_t days = 0;
  std::int32_t secs = 0;
  platform::DateTimeDiff(Visit().NInfo.TimeCalled, now, days, secs);
  return static_cast<std::uint16_t>(secs / 60 + (secs % 60 >= 30 ? 1 : 0));
}

std::int16_t MinutesRemaining() {
  DateTimeRec now;
  SetDateTime(now);
  DateTimeRec& off = Visit().NInfo.TimeOff;
  // Reduced to one day first, so that the day added below never piles up
  // over repeated calls.
  off.T = platform::RoundToNearestMinute(off.T, true);
  if (now.D < off.D) off.T += platform::SecondsInDay;
  const std::int32_t now_minute = platform::RoundToNearestMinute(now.T, true);
  const std::int32_t minutes = (off.T - now_minute) / 60;
  return static_cast<std::int16_t>(minutes < 0 ? 0 : minutes);
}

std::string ShortDate() { return platform::DateToDateString("mm/dd/yy", platform::Today()); }

std::string TimeStr() { return platform::TimeToTimeString("hh:mm", platform::CurrentTime()); }

std::string Age(platform::Date BirthDate) {
  if (BirthDate == 0 || BirthDate == platform::BadDate) return "??";
  const platform::Date today = platform::Today();
  // The calendar difference works in either order; a birth date still to
  // come is no age at all.
  if (BirthDate > today) return "??";
  std::int32_t days = 0;
  std::int32_t months = 0;
  std::int32_t years = 0;
  platform::DateDiff(today, BirthDate, days, months, years);
  return years > 0 ? std::to_string(years) : "??";
}

}  // namespace qv
