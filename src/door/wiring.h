// The fennick program: binds the door's main flow to the real subsystems
// (start-up, the address dialogue, shutdown, the output path and the
// prompted reads), installs the local console and the error reporter, and
// turns the end of the run into the process exit code.
//
// Must never: let an exit request escape to the C runtime, or run shutdown
// after a fatal error.
#pragma once

#include <string>
#include <vector>

#include "door/fennick.h"

namespace qv {

// The one place the real program is wired: binds every hook and callback
// slot the lower layers leave for the layers above them, grouped by the
// subsystem that owns the slot. Only assigns; calling it again (a test after
// resetting the state) gives the same result.
void WireProgram();

// The collaborators of the main flow in the real program.
DoorCollaborators RealDoorCollaborators();

// Runs the door with the given command-line arguments (without the program's
// own name); returns the process exit code.
int FennickProgram(const std::vector<std::string>& args);

}  // namespace qv
