// What the key reader and the field editor need from modules that start-up
// wires in later: the sysop console (function keys, status window, capture,
// pages), the security profiles, and the caller's line as a source a wait
// can watch. Each hook may be empty; the comment says what happens then, so
// the door still reads keys (without those services) before they are bound.
//
// Must never: hold state of the modules behind the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qv {

// What the sysop console made of an extended local key.
enum SysopFuncType : std::uint8_t {
  NotSysopKey,     // not a sysop key (or refused): an ordinary extended key
  SysopKey,        // handled; the prompt stays as it is
  SysopKeyReDraw,  // handled; the screen changed and the prompt is redrawn
};

struct InputHooks {
  // The sysop console's IsSysopFunc for a scan code. Empty: no key is a
  // sysop key.
  std::function<SysopFuncType(std::uint8_t Scan)> IsSysopFunc;
  // Refreshes the sysop status window from NInfo. Empty: nothing.
  std::function<void()> RefreshSysopWindow;
  // Rebuilds and redraws the sysop status window (the local screen came
  // back on). Empty: RefreshSysopWindow.
  std::function<void()> RedrawSysopWindow;
  // Makes the capture file follow NInfo's niCapture (ToggleCaptureFile).
  // Empty: capture never changes.
  std::function<void()> ToggleCaptureFile;
  // Shows the pages other nodes left for this caller (ReadUserPages).
  // Empty: nothing is shown.
  std::function<void()> ReadUserPages;
  // Loads the security profile Name (as the primary one) and switches the
  // caller to it with the time adjusted (ChangeSecProfile); the loaded
  // profile's name, or nothing when no profile of that name exists. Empty:
  // no profile ever exists.
  std::function<std::optional<std::string>(std::string_view Name)> SwitchSecProfile;
  // The caller's line as a wait source, so that a key wait wakes when a
  // character arrives or the line drops. Empty: only the local keyboard
  // and the check deadlines end a wait (right for a local visit).
  std::function<platform::WaitSource()> CallerWaitSource;
};

}  // namespace qv
