// Binds the framework services and the display files into the seams the
// lower layers left for them: the prompt file's language directory and
// "<<" display-file prompts, the @-variables' name casing, @LOGOFF@ and
// @NOPREV@ switches, the sysop window's last display file, and start-up's
// password scrambler. The program calls it once, before InitQuorvelDoor.
//
// Must never: do anything but assign hooks; it may be called again (a test
// after resetting the state) with the same result.
#pragma once

namespace qv {

void InstallFrameworkHooks();

}  // namespace qv
