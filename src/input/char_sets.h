// The character sets of the prompted reads and the command stack.
//
// Must never: be changed at run time; every prompt relies on them.
#pragma once

#include "platform/strings.h"

namespace qv {

using platform::CharSet;

inline const CharSet EmptySet{};
inline const CharSet AnyCharSet = ~CharSet{};
inline const CharSet NumberOnlySet = platform::MakeCharSet("0123456789");
// The separators of stacked commands.
inline const CharSet Delimiters = platform::MakeCharSet(" ,:;|");

}  // namespace qv
