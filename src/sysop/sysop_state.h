// The sysop subsystem's program-wide state: the status window's (and, as the
// sysop console grows, its keys', chat's and shell's). Reached only through
// Sysop(); zero at program start and after Reset.
#pragma once

#include "sysop/status_window.h"

namespace qv {

struct SysopState {
  SysWinState Window;  // status_window.h

  void Reset() { Window.Reset(); }
};

SysopState& Sysop();

}  // namespace qv
