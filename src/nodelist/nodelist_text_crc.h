// The check value of a FidoNet nodelist text: CRC-16 with polynomial 1021h
// (initial value 0, no reflection) over every line after the first, each
// line ended by CR LF whatever the file uses, an end-of-file ^Z excluded.
// The first line carries the value as a decimal number at its end
// (";A ... Day number 362 : 21696").
//
// Pure: bytes in, numbers out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// CRC-16 (polynomial 1021h) of `bytes`, continuing from `crc`.
std::uint16_t NodeListCrc16(std::string_view bytes, std::uint16_t crc = 0);

// The text without its end-of-file marker: trailing ^Z bytes removed.
std::string_view StripEofMarker(std::string_view text);

// The first line, without its line end (CR LF or LF).
std::string_view NodeListFirstLine(std::string_view text);

// The decimal number at the end of the first line (trailing blanks ignored),
// when there is one of 1 to 5 digits and at most 65535.
std::optional<std::uint16_t> StatedNodeListCrc(std::string_view first_line);

// The day of the year after "Day number" in the first line, when present.
std::optional<std::uint16_t> NodeListDayNumber(std::string_view first_line);

struct NodeListCrcCheck {
  std::optional<std::uint16_t> Stated;  // none: the first line carries no value
  std::uint16_t Computed = 0;
  bool Valid() const { return Stated && *Stated == Computed; }
};

// Computes the check value of a whole nodelist text and reads the stated one.
NodeListCrcCheck CheckNodeListCrc(std::string_view text);

}  // namespace qv
