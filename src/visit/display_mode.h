// The caller's display mode: from the user record's screen choice and what
// the terminal answered (or the hand-off file said), whether ANSI and RIP
// are used and whether colour codes are shown or stripped; then the prompt
// file's half for that mode.
//
// Must never: send anything to the caller except the RIP reset when RIP is
// switched off.
#pragma once

namespace qv {

void CheckAnsiColorRip();

}  // namespace qv
