// Dates and times as text, by picture.
//
// A picture is a template of at most 40 characters in which runs of letters
// stand for fields; every other character is copied. Date pictures: m/M month,
// d/D day, y/Y year, n/N month name, w/W weekday name. Time pictures: h/H
// hour, m/M minute, s/S second, t the am/pm letter, e (after t) the "m".
// Numbers are right-aligned in their run and cut on the left when the run is
// shorter ("yy" of 1995 is "95"); a lower-case letter pads with zeros, an
// upper-case one with blanks. Names are left-aligned and cut to the run; N and
// W give them in upper case. "/" and ":" print as the separators of
// DateConfig(). An invalid value leaves blanks where its fields would be.
//
// Parsing reads each field from the same positions of the text, so the text
// must line up with the picture; literal characters are not checked.
#pragma once

#include <string>
#include <string_view>

#include "platform/dates.h"

namespace qv::platform {

inline constexpr std::size_t MaxPictureLen = 40;  // longer pictures are cut

std::string DateToDateString(std::string_view picture, Date date);
std::string TimeToTimeString(std::string_view picture, Time t);
std::string CurrentTimeString(std::string_view picture);

// BadDate when a field is not a number, the day is not in its month, the
// month is not 1..12 or the year not 1900..2078, or the picture has no month
// or day. A picture without a year takes the current year.
Date DateStringToDate(std::string_view picture, std::string_view s);
// BadTime when a field is not a number, the hour is not 0..23 or a minute or
// second not 0..60, the am/pm letter is not a or p, or the picture has no
// hour, minute or second field. Absent fields count as 0.
Time TimeStringToTime(std::string_view picture, std::string_view s);

// "January" .. "December" for 1..12, "Sunday" .. "Saturday" for 0..6; empty
// outside.
std::string_view MonthName(int month);
std::string_view DayName(int day_of_week);

}  // namespace qv::platform
