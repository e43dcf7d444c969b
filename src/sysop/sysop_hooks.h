// What the sysop console needs from modules above it, bound when the
// program is wired: the DOS shell closes and re-opens the door's shared
// files (start-up's) and lets go of the serial port and takes it back (the
// modem driver's). Each hook may be empty; the comment says what happens
// then.
//
// Must never: hold state of the modules behind the hooks.
#pragma once

#include <functional>

namespace qv {

struct SysopHooks {
  // CloseAllFiles and OpenAllFiles of start-up (visit/open_files.h). Empty:
  // the files stay open while the shell runs.
  std::function<void()> CloseAllFiles;
  std::function<void()> OpenAllFiles;
  // QvSavePort and QvRestorePort of the modem driver: a serial port is let
  // go of around the shell, DTR left up, and taken back. Empty: the port
  // stays the door's.
  std::function<void()> QvSavePort;
  std::function<void()> QvRestorePort;
};

// The sysop console's seams; not part of the state, so a reset leaves them.
SysopHooks& SysopConsoleHooks();

}  // namespace qv
