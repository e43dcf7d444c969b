/*
 * Sets RipEnable, AnsiEnable and AtColorAction afresh from the user's ScreenDisplay, the detected
 * terminal and the configured RipMode. All three start at plain text and the cases below raise
 * them. The prompts are opened last, because they depend on the resulting RipEnable.
 */
#include "visit/display_mode.h"

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/display_services.h"
#include "output/prompt_file.h"
#include "support/std_out.h"
#include "records/visit_state.h"

namespace qv {

void CheckAnsiColorRip() {
  DisplayState& d = Out().Display;
  const CommState& comm = Comm();
  // Kept before the switch is cleared: the reset below goes out only when RIP was on and ends up
  // off.
  const bool rip_before = d.RipEnable;
  const bool rip_allowed = Visit().MqConfig.RipMode != trNone;
  d.RipEnable = false;
  d.AnsiEnable = false;
  Out().Stream.AtColorAction = acStrip;
  switch (Visit().User.ScreenDisplay) {
    case sdAuto:
      d.RipEnable = rip_allowed && comm.RipDetected;
      d.AnsiEnable = comm.AnsiDetected;
      if (comm.AnsiDetected) Out().Stream.AtColorAction = acDisplay;
      break;
    case sdColor:
      d.AnsiEnable = true;
      Out().Stream.AtColorAction = acDisplay;
      break;
    case sdRip:
      d.AnsiEnable = true;
      Out().Stream.AtColorAction = acDisplay;
      d.RipEnable = rip_allowed && !gfFlagSet(gfOnLocally);
      break;
    case sdNoColor:
      // Colour codes stay stripped here even when ANSI is on.
      d.AnsiEnable = comm.AnsiDetected;
      break;
    default:  // an ordinal this program does not know: plain text, no codes
      break;
  }
  if (rip_before && !d.RipEnable) {
    // The RIP terminal's reset, then a clean screen in text mode.
    WriteLnStdOut("");
    WriteLnStdOut("!|*");
    ClearWholeScreen();
  }
  OpenTextPrompts(d.RipEnable);
}

}  // namespace qv
