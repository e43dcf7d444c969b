// Module doorstub.
// The door's start-up and shutdown: InitQuorvelDoor turns a freshly started
// door into a running caller's visit on one BBS node (home directory and
// node, configuration, shared files, hand-off files, security profile,
// language, display mode, port, local screen); DoneQuorvelDoor hands the
// visit back to the BBS.
//
// InitQuorvelDoor returns only with the visit fully set up; every failure
// ends the program. DoneQuorvelDoor runs once after it, at the end of a
// normal run (a hang-up signal is one: it is noted in the activity log);
// fatal errors end the program without it.
//
// Must never: send anything to a modem before the port is opened (the local
// communication operations are in force until then), or drop the caller's
// line at shutdown: the BBS keeps the caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "visit/startup_state.h"

namespace qv {

// The program's callback for option arguments ("/", "-" or "?" first).
using CommandLineProc = std::function<void(const std::string& S, bool& Ask)>;

// The command line the program was started with (without its own name).
void SetProgramArguments(std::vector<std::string> args);

// Options to clp (when given); the other arguments, joined with blanks and
// cut to 25 characters, are a command-line login, which ends the run.
void ProcessCommandLine(const CommandLineProc& clp);

// `promptfile`: the door's own prompt file without extension (empty: none).
void InitQuorvelDoor(const CommandLineProc& clp, const std::string& promptfile);
void DoneQuorvelDoor();

}  // namespace qv
