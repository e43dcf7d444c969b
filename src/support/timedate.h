// Time accounting of the caller's visit: minutes on line, minutes left,
// minutes until a moment, the order of two time stamps, one consistent
// reading of date and clock, and the short date and time texts of the
// screens.
//
// Everything is computed from this node's in-memory record (NInfo.TimeCalled
// and NInfo.TimeOff) and the current Clock. MinutesRemaining writes its
// normalised TimeOff.T back into that record, and only there: reading the
// record from NODEINFO.DAT or writing it is the node information module's
// business.
//
// Must never: read or write a file, or let a repeated call drift (every
// result depends only on the record as stored and the clock).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dates.h"
#include "records/qvtype_basic.h"

namespace qv {

// The cap of TimeTill, also its answer for a stamp with no date.
inline constexpr std::int16_t MaxTimeTillMinutes = 10000;

// Today and the time of day, both read on the same day: a reading that
// straddles midnight is taken again.
void SetDateTime(DateTimeRec& DateTime);
// True when d1 lies before d2; a stamp with no date is never earlier.
bool EarlierDate(const DateTimeRec& d1, const DateTimeRec& d2);
// Whole minutes from now until FutureTime, a started minute counted as one;
// 0 for a moment past, MaxTimeTillMinutes for no date and at most that.
std::int16_t TimeTill(const DateTimeRec& FutureTime);
// Minutes from MarkTime until now, truncated, as a 16-bit count.
std::uint16_t MinutesPassed(const DateTimeRec& MarkTime);
// Minutes since NInfo.TimeCalled, rounded to the nearest minute (the seconds
// part of the difference only, as the BBS counts it).
std::uint16_t TimeOn();
// Minutes until NInfo.TimeOff, never negative. NInfo.TimeOff.T is stored
// back cut to whole minutes of one day, plus one day when the log-off date
// is after today.
std::int16_t MinutesRemaining();
// Today as "mm/dd/yy" and the time as "hh:mm", zero-padded.
std::string ShortDate();
std::string TimeStr();
// Whole years since BirthDate as text; "??" for no birth date, one less than
// a year ago, or one in the future.
std::string Age(platform::Date BirthDate);

}  // namespace qv
