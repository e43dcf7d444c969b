// The plain "more" pause the prompted reads give the paging logic, and the
// erasing of a one-line prompt after its answer.
//
// Must never: leave the display in another colour than it found it, or
// wait when the caller is gone (the answer is then "continue").
#pragma once

#include <cstdint>

namespace qv {

// Removes a one-line prompt of PromptLen visible characters and a field of
// FieldLen: a new line for callers who asked for that, otherwise the line
// is blanked and the cursor put back to its start.
void DoErasePrompt(std::uint8_t PromptLen, std::uint8_t FieldLen);
// C continues, N runs the display on without pauses, S (only while the
// display may be stopped) stops it.
void DefaultMorePromptProc();
// The blank as the stop key and DefaultMorePromptProc as the more prompt.
void InstallDefaultMore();

}  // namespace qv
