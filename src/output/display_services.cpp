/*
 * Carries out screen and session actions, mostly by writing text and escape sequences to the
 * shared output stream. Settings changed for the length of one action, such as the colour action
 * or stop checking, are saved first and put back by the same function. The goodbye is different in
 * part: the log-off reason and the halt of local refreshes remain after it.
 */
#include "output/display_services.h"

#include <string>

#include "comm/caller_ops.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/local_bell.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "output/prompt_numbers.h"
#include "output/local_view.h"
#include "platform/console.h"
#include "platform/strings.h"
#include "support/timedate.h"
#include "records/visit_state.h"

namespace qv {

namespace {

// The status line's attribute, for a colour and a monochrome screen.
constexpr std::uint8_t qvDAttrColor = 0x1F;  // bright white on blue
constexpr std::uint8_t qvDAttrMono = 0x70;   // reverse

// The action holds for this one Write; putting the old one back lets later output treat its codes
// as before.
void WriteWithAction(std::string_view S, TAtColorAction action) {
  OutputState& o = Out();
  const TAtColorAction saved = o.Stream.AtColorAction;
  o.Stream.AtColorAction = action;
  Write(o.Stream.Output, S);
  o.Stream.AtColorAction = saved;
}

}  // namespace

void ClearWholeScreen() {
  DisplayState& d = Out().Display;
  // Kept across ResetPage, so that starting a new page cannot undo the caller's choice of non-stop
  // output.
  const bool non_stop = d.TempNonStop;
  ResetPage();
  d.TempNonStop = non_stop;
  Out().Rip.RipClearScreen();
  if (d.AnsiEnable) {
    // Home is sent as well as clear, because a terminal may leave its cursor in place on ESC[2J.
    // Without ANSI a form feed stands in for both.
    Write(Out().Stream.Output, d.RipEnable ? "\x1b[H\x1b[2J\r" : "\x1b[H\x1b[2J");
  } else {
    Write(Out().Stream.Output, "\f");
  }
  UpdateScreen();
}

void AnsiPosition(std::uint8_t X, std::uint8_t Y) {
  // X = 5 and Y = 10 give ESC[10;5f. The numbers go out as they are, without a range check.
  Write(Out().Stream.Output, "\x1b[" + std::to_string(Y) + ";" + std::to_string(X) + "f");
}

void WriteShowAt(std::string_view S) { WriteWithAction(S, acPassThru); }
void WriteStripAt(std::string_view S) { WriteWithAction(S, acStrip); }

void WritePrompt(std::uint16_t Prompt) { Write(Out().Stream.Output, PromptText(Prompt)); }
void WriteLnPrompt(std::uint16_t Prompt) { WriteLn(Out().Stream.Output, PromptText(Prompt)); }

void StringOut(std::string_view S) {
  if (Online()) AsyncWrite(S);
}

void Beep() {
  CharOut(7);
  LocalBell();
}

void DisplayStatus(std::string_view S) {
  // Cut before centring, so that Center never gets more text than the field holds.
  const std::string text = platform::Center(S.substr(0, MaxStatusSize), MaxStatusSize);
  platform::CurrentConsole().FastWrite(text, 17, 25, Visit().ColorScreen ? qvDAttrColor : qvDAttrMono);
}

void SayBye(TLogOff LfMethod) {
  DisplayState& d = Out().Display;
  const bool check_stop = d.DispCheckStop;
  d.DispCheckStop = false;  // no paging during the goodbye
  Visit().LogOff = LfMethod;
  if (LfMethod != loAltMinus && LfMethod != loAtCmd) {
    const int minutes = MinutesRemaining() + Visit().BankedTime;
    // Must be set before the prompt is written, because the prompt's text can show it through
    // @SUB1@. With 20 minutes remaining and 15 banked it is "35".
    d.SubText[1] = std::to_string(minutes);
    WriteLnPrompt(tfMinutesLogged);
    WriteLn(Out().Stream.Output);
    WriteLnPrompt(tfThankYouForCall);
    WriteLn(Out().Stream.Output);
  }
  UpdateScreen();
  // Draining comes before the hang-up; dropping the line first could lose goodbye text still
  // waiting to be sent.
  LetBufferDrain(true);
  DropDtr(true);
  // From here on UpdateScreen returns without drawing.
  Out().Mirror.ScreenWritesEnabled = false;
  d.DispCheckStop = check_stop;
}

}  // namespace qv
