// ISO 8601 forms of the dates and times the records store, for qvtool rec:
// a day number (0 = 1900-01-01) as "YYYY-MM-DD", seconds since midnight as
// "HH:MM:SS", and a DateTimeRec as "YYYY-MM-DDTHH:MM:SS".
//
// Only values with an ISO form have one: a day number past 2078-12-31 (the
// BBS's 65535, "no date") or a time outside 0..86399 has none, and the dump
// shows it as the number it is. Parsing is strict (four-digit year, two-digit
// fields, no zone, no fractions), so every accepted text names exactly one
// stored value and a dump built back gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::tool {

std::optional<std::string> IsoDate(std::uint16_t day);
std::optional<std::string> IsoTime(std::int32_t seconds);
std::optional<std::string> IsoDateTime(std::uint16_t day, std::int32_t seconds);

std::optional<std::uint16_t> ParseIsoDate(std::string_view text);
std::optional<std::int32_t> ParseIsoTime(std::string_view text);
struct DayAndTime {
  std::uint16_t day;
  std::int32_t seconds;
};
std::optional<DayAndTime> ParseIsoDateTime(std::string_view text);

// What the parsers accept, for refusal messages.
inline constexpr std::string_view kIsoDateForm = "YYYY-MM-DD from 1900-01-01 to 2078-12-31";
inline constexpr std::string_view kIsoTimeForm = "HH:MM:SS from 00:00:00 to 23:59:59";
inline constexpr std::string_view kIsoDateTimeForm =
    "YYYY-MM-DDTHH:MM:SS from 1900-01-01T00:00:00 to 2078-12-31T23:59:59";

}  // namespace qv::tool
