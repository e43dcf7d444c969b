// Module syswin.
// The sysop status window at the bottom of the node's local screen: who is
// on, the time left, the security profile and the node's switches, in one
// of the styles the node record's SysWindow selects (none, one line, two
// lines, or 18 lines with the whole user record). The caller's mirrored
// screen is shortened by the window's height; the caller never sees it.
//
// Window row r is screen row FirstRow + r. Texts are written with the
// console's flexible-attribute write: marker 1 switches to the highlight
// attribute, 2 to the value attribute, 3 back to the normal one; a text
// written at column c starts at screen column c + 1.
//
// Must never: write to the caller, write any file, or draw while the node's
// local screen switch (niScreenWrite) is off, except when the window is
// rebuilt.
#pragma once

#include <functional>
#include <string>

#include "platform/console.h"
#include "records/qvtype_basic.h"

namespace qv {

// {normal, highlight, value, normal}: the attribute sets of a colour and a
// monochrome local screen.
inline constexpr platform::FlexAttrs ColorAttrs{0x17, 0x1E, 0x1F, 0x17};
inline constexpr platform::FlexAttrs MonoAttrs{0x70, 0x0F, 0x7F, 0x70};

// The status window's seams; not part of the state, so a reset leaves them.
struct SysWinHooks {
  // The display files' LastDispFile: the name of the file shown last.
  // Empty: none shown yet.
  std::function<std::string()> LastDispFile;
};
SysWinHooks& StatusWindowHooks();

struct SysWinState {
  platform::FlexAttrs swTAttr = ColorAttrs;  // the set in force
  int FirstRow = 0;                          // the screen row above the window
  // The debug figure in place of the after-call text.
  bool DebugMode = false;
  // The style and screen mode the window was last built for (-1: not built
  // yet); a refresh rebuilds it when the node record asks for another.
  int BuiltStyle = -1;
  bool BuiltVga = false;

  void Reset() { *this = SysWinState{}; }
};

// Rows a style takes from the screen: 0, 1, 2 or 18.
int SysopWindowRows(TSysWindow style);
// swTAttr := ColorAttrs or MonoAttrs.
void SelectSysopWindowColors(bool color_screen);

// Screen mode, the mirror's height, the window's frame and labels.
void InitSysopWindow();
// The values of the current style and the switches; nothing while local
// screen output is off. A window built for another style or screen mode
// than the node record now names (another program changed it) is rebuilt
// first.
void UpdateSysopWindow();
// The switch boxes and the after-call text.
void UpdateFlags();

}  // namespace qv
