// The program-wide reset: every subsystem's state back to "all zero at
// program start", lowest layer first. Tests use it to start each case from a
// fresh program; the real program starts fresh and never needs it.
//
// It resets state only. The seams bound by WireProgram are bound again by
// calling WireProgram after it (a few states still hold their slots; those
// are cleared too).
//
// Must never: touch a file, the console or the caller's line.
#pragma once

namespace qv {

void ResetProgramState();

// Every seam WireProgram binds back to empty. Only tests need it: after a
// case that bound a recorder, the next starts with nothing bound.
void UnbindProgramSeams();

}  // namespace qv
