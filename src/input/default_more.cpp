/*
 * Pauses the display for a one-key answer and turns that key into flags in the shared display
 * state, then erases the prompt and restores the colour found at entry.
 */
#include "input/default_more.h"

#include <string>

#include "records/flags.h"
#include "input/prompted_reads.h"
#include "output/at_str_length.h"
#include "output/com_out.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "records/visit_state.h"

namespace qv {

void DoErasePrompt(std::uint8_t PromptLen, std::uint8_t FieldLen) {
  TTextStream& out = Out().Stream.Output;
  if (Visit().User.MorePrompt == mpNextLine) {
    WriteLn(out);
  } else if (Out().Display.AnsiEnable) {
    Write(out, "\r\x1b[K\r");
  } else {
    // Blanks out two columns more than prompt and field take: lengths 20 and 1 give 23 blanks. The
    // sum is computed wider than a byte, so large lengths do not wrap.
    Write(out, "\r" + std::string(PromptLen + FieldLen + 2u, ' ') + "\r");
  }
}

void DefaultMorePromptProc() {
  DisplayState& d = Out().Display;
  const std::uint8_t colour = GetColor();
  const bool allow_stop = d.AllowStop;
  const std::string prompt = PromptText(allow_stop ? tfMorePrompt1 : tfMorePrompt2);
  // Preset to continue, which stands if the read leaves ch unchanged.
  char ch = 'C';
  ReadCharacter(prompt, DefEditNoCr, platform::MakeCharSet(allow_stop ? "CNS" : "CN"), ch);
  DoErasePrompt(AtStrLength(prompt), 1);
  switch (platform::Upcase(ch)) {
    case 'N':
      d.TempNonStop = true;
      break;
    case 'S':
      d.CharStoppedOn = ' ';
      // While gfMsgReadPrompt is set, S records the stop key but leaves DisplayStopped alone.
      if (!gfFlagSet(gfMsgReadPrompt)) d.DisplayStopped = true;
      break;
    default:
      break;
  }
  if (GetColor() != colour) Write(Out().Stream.Output, "@" + platform::HexB(colour) + "@");
}

void InstallDefaultMore() {
  DisplayState& d = Out().Display;
  d.StopChars = platform::MakeCharSet(" ");
  d.MorePromptProc = DefaultMorePromptProc;
}

}  // namespace qv
