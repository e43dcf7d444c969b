// The plain more prompt: what MorePromptProc shows until the prompted reads
// install their own. It writes the more prompt, waits for C (continue, also
// Enter), N (non-stop) or, while the display may be stopped, S (stop), from
// the local keyboard or the caller, erases the prompt and acts on the
// answer.
//
// The wait ends with "continue" when the caller is gone or after the
// 300-second inactivity limit, so it can never hang.
//
// Must never: read a key beyond the one answer.
#pragma once

namespace qv {

void PlainMorePrompt();

}  // namespace qv
