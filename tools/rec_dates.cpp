/*
 * Turns stored day numbers and seconds into ISO text and back, leaving the calendar work to
 * platform/dates. The combined date and time is made from the two single conversions in both
 * directions. A value or text that has no counterpart gives nullopt instead of a nearest match,
 * and the caller decides what to do with it.
 */
#include "rec_dates.h"

#include <cstdio>

#include "platform/dates.h"

namespace qv::tool {

namespace {

// The value of `n` decimal digits at `text[at]`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  // A field that would run past the end is refused before reading; -1 cannot be mistaken for a
  // result, as digits give zero or more.
  if (at + n > text.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<std::string> IsoDate(std::uint16_t day) {
  int d = 0, m = 0, y = 0;
  if (!platform::DateToDMY(day, d, m, y)) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(buf);
}

std::optional<std::string> IsoTime(std::int32_t seconds) {
  int h = 0, m = 0, s = 0;
  if (!platform::TimeToHMS(seconds, h, m, s)) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  return std::string(buf);
}

std::optional<std::string> IsoDateTime(std::uint16_t day, std::int32_t seconds) {
  const auto date = IsoDate(day);
  const auto time = IsoTime(seconds);
  if (!date || !time) return std::nullopt;
  return *date + "T" + *time;
}

std::optional<std::uint16_t> ParseIsoDate(std::string_view text) {
  // Fixing the length first keeps the character positions used below inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  // DMYtoDate would put a year below 100 into a century; here a year is
  // always written out, so those are simply out of range.
  if (y < platform::MinYear || y > platform::MaxYear || m < 0 || d < 0) return std::nullopt;
  const platform::Date day = platform::DMYtoDate(d, m, y);
  if (day == platform::BadDate) return std::nullopt;
  return day;
}

std::optional<std::int32_t> ParseIsoTime(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const int h = Digits(text, 0, 2), m = Digits(text, 3, 2), s = Digits(text, 6, 2);
  // A -1 from Digits falls under the tests for below zero. 23:59:59 gives 82800 + 3540 + 59 =
  // 86399.
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
  return h * platform::SecondsInHour + m * platform::SecondsInMinute + s;
}

std::optional<DayAndTime> ParseIsoDateTime(std::string_view text) {
  if (text.size() != 19 || text[10] != 'T') return std::nullopt;
  const auto day = ParseIsoDate(text.substr(0, 10));
  const auto seconds = ParseIsoTime(text.substr(11));
  if (!day || !seconds) return std::nullopt;
  return DayAndTime{*day, *seconds};
}

}  // namespace qv::tool
