// AtTranslate: a whole text with colour codes and @-variables made plain (or
// made ANSI) in one go, for texts that do not pass the screen writer, such
// as activity-log lines.
//
// Variables are expanded through the output path's @-variable hook with
// their side effects suppressed; @NODEn@ becomes that node's status line.
//
// Must never: write output, or let any variable's action run.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// S and the result hold at most 255 characters. ATColors leaves colour
// codes as text; otherwise they are removed (StripAnsi) or become
// differential SGR sequences.
std::string AtTranslate(std::string_view S, bool ATColors, bool StripAnsi);

}  // namespace qv
