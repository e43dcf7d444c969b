// The settings of the caller's terminal, read from the environment:
//   QVCHARSET    cp437 | utf8 (also utf-8) | auto: the character set the
//                caller's terminal is spoken to in; auto probes the terminal
//                when the line opens (caller_charset_probe.h). Unset: auto
//                on a telnet socket (QVSOCKET), cp437 on a serial line and
//                on standard input and output, whose terminals are most
//                often DOS ones or a pipe.
//   QVPAGELENGTH record | terminal: where a remote caller's page length
//                comes from: the user record's LinesPerPage (record, the
//                default), or the window height the caller's telnet client
//                reported (terminal; the record's value while none was).
// Values are taken in any case. A value not in its list is refused: the
// reader returns false and names the valid values, and start-up ends the
// program with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr std::string_view kCallerCharsetVariable = "QVCHARSET";
inline constexpr std::string_view kPageLengthVariable = "QVPAGELENGTH";

enum class CallerCharset : unsigned char { kCp437, kUtf8, kAuto };
enum class PageLengthSource : unsigned char { kRecord, kTerminal };

// QVCHARSET's value: nullopt when unset (the line's default holds). False
// for a value not in the list, given in `valid`.
bool ReadCallerCharset(std::optional<CallerCharset>& charset, std::string& valid);
// The character set a line gets when QVCHARSET is unset.
CallerCharset DefaultCallerCharset(bool telnet_line);

// QVPAGELENGTH's value (kRecord when unset); false as above.
bool ReadPageLengthSource(PageLengthSource& source, std::string& valid);

}  // namespace qv::platform
