#include "output/paging.h"

#include <algorithm>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "output/com_out.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "output/local_view.h"
#include "platform/console.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "records/visit_state.h"

namespace qv {

namespace {

// Rows the sysop window takes from the local screen, and the one row the
// more prompt itself needs.
int LocalRowsLost(TSysWindow w) {
  switch (w) {
    case swSingleWindow:
      return 2;
    case swOrigWindow:
      return 3;
    case swBigWindow:
      return 19;
    default:
      return 1;
  }
}

// A reported window taller than this pages as this many lines, the most the
// user record can hold.
constexpr int kMaxPageLength = 255;

// The remote caller's page length: the window height its telnet client
// reported when QVPAGELENGTH=terminal asks for it and one was (asked afresh
// at every page, so a resized window counts from the next one), otherwise
// the user record's. A record saying 0 (never pause) is the caller's own
// choice and holds either way.
int CallerPageLength() {
  if (Visit().TerminalPageLength && Visit().User.LinesPerPage != 0) {
    const int rows = CallerTerminalFacts().rows;
    if (rows > 0) return std::min(rows, kMaxPageLength);
  }
  return Visit().User.LinesPerPage;
}

// Clears a flag for the length of a scope and puts back what it was.
class FlagCleared {
 public:
  explicit FlagCleared(std::int32_t mask) : mask_(mask), was_set_(gfFlagSet(mask)) { gfClearFlag(mask); }
  ~FlagCleared() {
    if (was_set_) gfFlagOn(mask_);
  }
  FlagCleared(const FlagCleared&) = delete;
  FlagCleared& operator=(const FlagCleared&) = delete;

 private:
  std::int32_t mask_;
  bool was_set_;
};

class GuardSet {
 public:
  explicit GuardSet(bool& flag) : flag_(flag) { flag_ = true; }
  ~GuardSet() { flag_ = false; }
  GuardSet(const GuardSet&) = delete;
  GuardSet& operator=(const GuardSet&) = delete;

 private:
  bool& flag_;
};

// The page counter's part of ProcessLF; false when the more prompt stopped
// the display.
bool CountLine(DisplayState& d) {
  RipFilter& rip = Out().Rip;
  // A RIPscrip command line takes no row of the caller's text screen.
  if (!rip.RipLine) {
    if (d.LinesRemaining > 1) {
      --d.LinesRemaining;
    } else if (d.LinesRemaining != -1) {
      DisplayMorePrompt();
      if (d.DisplayStopped) return false;
    }
  }
  rip.RipLine = false;
  return true;
}

}  // namespace

void ResetPage() {
  DisplayState& d = Out().Display;
  d.TempNonStop = false;
  d.DisplayStopped = false;
  int lines;
  if (gfFlagSet(gfOnLocally)) {
    lines = platform::CurrentConsole().ScreenRows() - LocalRowsLost(Visit().NInfo.SysWindow);
  } else if (d.RipEnable) {
    const int height = Out().Rip.RipHeight;
    lines = height > 1 ? height - 1 : -1;
  } else {
    const int per_page = CallerPageLength();
    lines = per_page == 0 ? -1 : per_page - 1;
  }
  d.LinesRemaining = static_cast<std::int16_t>(lines);
}

bool ProcessLF() {
  DisplayState& d = Out().Display;
  bool online = true;
  {
    // The prompt and the stop message may use @-variables even where the
    // text being shown has them switched off. Only this one bit is put
    // back afterwards: anything the more prompt changed in the flags (the
    // sysop's switches, a hang-up) stays.
    FlagCleared at_cmds(gfAtCmdDisable);
    bool go_on = true;
    if (d.DispCheckStop) {
      if (!d.TempNonStop) go_on = CountLine(d);
      if (go_on && d.AllowStop && (platform::CurrentConsole().KeyPressed() || CommPressed())) CheckForStop();
    }
    online = Online();
  }
  if (!online) gfClearFlag(gfOnLocally);
  return !d.DisplayStopped;
}

void ProcessLFHook() { ProcessLF(); }

void CheckForStop() {
  DisplayState& d = Out().Display;
  if (d.InCheckForStop) return;  // the stop message passes the line-feed hook
  GuardSet guard(d.InCheckForStop);

  platform::Console& console = platform::CurrentConsole();
  bool stop = false;
  char key = 0;
  platform::KeyWord word = platform::kNoKey;
  if (console.CheckKbd(word)) {
    key = platform::Upcase(static_cast<char>(platform::KeyChar(word)));
    if (ProcessScrollbackKey(word)) {
      console.ReadKeyWord();
    } else if (!platform::IsExtendedKey(word) && platform::InCharSet(d.StopChars, key)) {
      console.ReadKeyWord();
      stop = niFlagSet(niKybd);
    }
  } else {
    char ch = 0;
    if (CharWaiting(ch)) {
      key = platform::Upcase(ch);
      if (platform::InCharSet(d.StopChars, key)) {
        CharIn();
        stop = true;
      }
    }
  }
  if (!stop) return;

  WritePrompt(tfDefPromptColor);
  ClearBuffer('O');
  AsyncWrite("\r\n");
  if (d.DisplayOn) WriteLn(Out().Stream.Output);
  d.CharStoppedOn = key;
  d.DisplayStopped = true;
}

void DisplayMorePrompt() {
  // The screen writer's attribute is the colour the text was shown in.
  const std::uint8_t before = GetColor();
  if (Out().Display.MorePromptProc) Out().Display.MorePromptProc();
  if (GetColor() != before) Write(Out().Stream.Output, "@" + platform::HexB(before) + "@");
}

}  // namespace qv
