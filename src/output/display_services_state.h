// The display services' program-wide state: the page counter and the stop
// key, the terminal's capabilities in force, the substitution texts of
// @SUB1@ to @SUB10@. Part of the output state (Out().Display); Reset gives
// the state of program start. The values other modules own come through
// DisplaySourceHooks() (display_services_sources.h), which a reset leaves.
//
// Must never: hold behaviour; paging.h, at_variables.h, qvscreen.h and
// display_init.h act on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "output/display_services_sources.h"
#include "platform/pstring.h"
#include "platform/strings.h"

namespace qv {

// Substitution texts: SubText[1] to SubText[10], 80 characters each (index
// 0 is not used).
inline constexpr int kSubTexts = 10;
using TSubTexts = std::array<PString<80>, kSubTexts + 1>;

struct DisplayState {
  DisplayState();

  // Paging and the stop key.
  bool DispCheckStop = true;        // false: line feeds neither count nor look for stop keys
  bool AllowStop = true;            // stop keys are looked for only while true
  bool TempNonStop = false;         // the caller asked for non-stop output
  bool DisplayStopped = false;      // the caller stopped the output: it is discarded
  std::int16_t LinesRemaining = 0;  // lines before the next more prompt; -1 never
  char CharStoppedOn = 0;           // the (upper-cased) key that stopped the output
  platform::CharSet StopChars;      // characters that stop output (space)
  // Shows the more prompt and sets the state from the answer. The prompted
  // reads install theirs; until then a plain one (more_prompt.h).
  std::function<void()> MorePromptProc;
  bool InCheckForStop = false;  // re-entrancy guard of CheckForStop
  bool DisplayOn = false;       // the display is initialised and switched on

  // The caller's terminal, as start-up chose it.
  bool AnsiEnable = false;
  bool RipEnable = false;
  bool AtCodesEnabled = true;  // false: every @-variable expands to nothing

  TSubTexts SubText;

  void Reset();
};

}  // namespace qv
