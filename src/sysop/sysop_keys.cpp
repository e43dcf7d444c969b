#include "sysop/sysop_keys.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "data/console_access.h"
#include "data/nodeinfo.h"
#include "input/display_files.h"
#include "input/key_reader.h"
#include "output/display_services.h"
#include "output/display_services_state.h"
#include "output/local_view.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "output/prompt_numbers.h"
#include "platform/console.h"
#include "platform/dates.h"
#include "platform/file_system.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "support/errprocs.h"
#include "sysop/dos_shell.h"
#include "sysop/security_upgrade.h"
#include "sysop/status_window.h"
#include "sysop/sysop_chat.h"
#include "sysop/sysop_state.h"

namespace qv {

namespace {

// The password window: columns 26..55, rows 11..15, white on blue; the
// entry after its label at column 28 of row 13.
constexpr platform::ScreenRect kPasswordRect{26, 11, 55, 15};
constexpr std::uint8_t kPasswordAttr = 0x1F;
constexpr int kPasswordRow = 13;
constexpr int kPasswordCol = 28;
constexpr int kPasswordLen = 15;

constexpr std::int32_t kTimeStepSecs = 300;

bool AskConsolePassword(std::string_view title) {
  platform::Console& con = platform::CurrentConsole();
  platform::PopupWindow win;
  win.rect = kPasswordRect;
  win.window_attr = kPasswordAttr;
  win.frame_attr = kPasswordAttr;
  win.header_attr = kPasswordAttr;
  win.header = std::string(title);
  const std::optional<platform::PopupId> id = con.MakeWindow(win);
  if (!id) return false;
  if (!con.DisplayWindow(*id)) {
    con.DisposeWindow(*id);
    return false;
  }
  platform::ReadStringOptions options;
  options.prompt_attr = kPasswordAttr;
  options.field_attr = kPasswordAttr;
  options.hidden = true;
  options.upper_case = true;
  const platform::ReadStringResult entry =
      con.ReadString("Password : ", kPasswordRow, kPasswordCol, kPasswordLen, "", options);
  con.EraseTopWindow();
  con.DisposeWindow(*id);
  if (entry.escaped) return false;
  return ConsolePasswordMatches(entry.text, Visit().MqConfig);
}

std::string CaptureFileName() {
  return Visit().HomePath + "CAPTURE." + std::to_string(Visit().MqConfig.NodeId);
}

// Chat (F6): only with a remote caller.
SysopFuncType SysopChat() {
  if (gfFlagSet(gfOnLocally)) return SysopKey;
  DirectDisplayFile("BEGCHAT.BBS");
  LocalChat();
  if (!DirectDisplayFile("ENDCHAT.BBS")) WriteLnPrompt(tfAfterChatPrompt);
  return SysopKeyReDraw;
}

// The digit comes from the distance to Alt-1: Alt-1 gives ALT1.BBS and Alt-9 gives ALT9.BBS. Alt-0
// has the scan code after Alt-9, which would compute to 10, hence its own case.
SysopFuncType AltDisplayFile(std::uint8_t scan) {
  const int digit = scan == kScanAlt0 ? 0 : scan - kScanAlt1 + 1;
  const bool shown = DirectDisplayFile("ALT" + std::to_string(digit) + ".BBS");
  // Alt-0 locks the user out even when ALT0.BBS could not be shown.
  if (scan == kScanAlt0) uFlagOn(ufLockedOut);
  return shown ? SysopKeyReDraw : SysopKey;
}

void AltC() {
  // The flag must flip first: ToggleCaptureFile reads it to decide whether to open or close.
  UpdateNInfo([](TNodeInfo& n) { n.nFlags ^= niCapture; });
  ToggleCaptureFile();
  UpdateSysopWindow();
}

void AltV() {
  if (gfFlagSet(gfFullScreenEd)) return;
  // No window refresh here, because the window must first be rebuilt for the new screen mode.
  ToggleNodeStatus(niUseVgaMode, false);
  InitSysopWindow();
  UpdateSysopWindow();
}

// The local screen follows the switch: on, the window is rebuilt over the
// mirror; off, the screen is cleared and nothing more is drawn.
void AltW() {
  ToggleNodeStatus(niScreenWrite, false);
  if (!niFlagSet(niScreenWrite)) {
    SetLocalScreen(false);
    return;
  }
  // Mirror writes are enabled before the window is rebuilt, and the final UpdateScreen comes once
  // display output is on again.
  Out().Mirror.ScreenWritesEnabled = true;
  InitSysopWindow();
  UpdateSysopWindow();
  Out().Display.DisplayOn = true;
  UpdateScreen();
}

// One row of the key table. `refresh`: the local screen is brought up to
// date afterwards (the keys that may have written to it).
struct SysopKeyAction {
  std::uint8_t scan;
  std::function<SysopFuncType()> run;
  bool refresh = false;
};

SysopFuncType Handled(const std::function<void()>& f) {
  f();
  return SysopKey;
}

const std::vector<SysopKeyAction>& KeyTable() {
  static const std::vector<SysopKeyAction> table = [] {
    std::vector<SysopKeyAction> t = {
        {platform::kScanF1, [] { return Handled([] { ToggleLocalFlags(niSysopNext); }); }},
        {kScanAltS, [] { return Handled([] { ToggleLocalFlags(niSysopNext); }); }},
        {platform::kScanF1 + 1, [] { return Handled([] { ToggleNodeStatus(niKybd, true); }); }},
        {platform::kScanF1 + 2, [] { return Handled([] { ToggleNodeStatus(niLptr, true); }); }},
        {platform::kScanF1 + 3, [] { return Handled([] { ToggleNodeStatus(niPage, true); }); }},
        {platform::kScanF1 + 4, [] { return Handled([] { ToggleNodeStatus(niBell, true); }); }},
        {platform::kScanF1 + 5, SysopChat, true},
        {platform::kScanF1 + 6, [] { return Handled([] { UpdateTime(true); }); }},
        {platform::kScanF1 + 7, [] { return Handled([] { UpdateTime(false); }); }},
        {platform::kScanF1 + 8,
         [] {
           return Handled([] {
             // During sign-on the key is swallowed without effect.
             if (Visit().NInfo.NodeStatus == nsSigningOn) return;
             UpgradeSecurity();
             UpdateSysopWindow();
           });
         }},
        {platform::kScanF1 + 9, [] { return Handled([] { ToggleLocalFlags(niBringDown); }); }},
        {kScanAltX, [] { return Handled([] { ToggleLocalFlags(niBringDown); }); }},
        {kScanAltL, [] { return Handled([] { ToggleLocalFlags(niLocalNext); }); }},
        {kScanAltU,
         [] {
           return Handled([] {
             if (!gfFlagSet(gfFullScreenEd)) IncrementWindow();
           });
         }},
        {kScanAltV, [] { return Handled(AltV); }},
        {kScanAltW, [] { return Handled(AltW); }},
        {kScanAltC, [] { return Handled(AltC); }},
        {kScanAltD,
         [] {
           Invoke("");
           // The shell may outlast the connection; a redraw is asked for only while there still is
           // one.
           return Connected() ? SysopKeyReDraw : SysopKey;
         },
         true},
        {kScanAltMinus, [] { return Handled([] { SayBye(loSysopForce); }); }, true},
    };
    // Relies on the scan codes of Alt-1 to Alt-9 and Alt-0 being consecutive and ascending.
    for (std::uint8_t scan = kScanAlt1; scan <= kScanAlt0; ++scan) {
      t.push_back({scan, [scan] { return AltDisplayFile(scan); }, true});
    }
    return t;
  }();
  return table;
}

// The pointer stays valid because the table is static and never changed after it is built.
const SysopKeyAction* FindKey(std::uint8_t scan) {
  for (const SysopKeyAction& a : KeyTable()) {
    if (a.scan == scan) return &a;
  }
  return nullptr;
}

}  // namespace

// The checks run in this order so that a password is asked only for a key that has a function, and
// not while another function runs. ProcessSysop blocks nesting: a sysop key arriving here during a
// function is reported as NotSysopKey.
SysopFuncType IsSysopFunc(std::uint8_t Ch) {
  SysopKeysState& k = Sysop().Keys;
  if (FindKey(Ch) == nullptr || k.ProcessSysop || !CheckConsoleAccess()) return NotSysopKey;
  k.ProcessSysop = true;
  SysopFuncType result = SysopKey;
  try {
    result = HandleSysopFunc(Ch);
  } catch (...) {
    // A fatal error inside a function unwinds to main; the flag goes with it.
    k.ProcessSysop = false;
    throw;
  }
  k.ProcessSysop = false;
  return result;
}

// Does no access check and sets no guard against nesting; IsSysopFunc does both. An unknown key
// merely refreshes the screen and counts as handled.
SysopFuncType HandleSysopFunc(std::uint8_t Ch) {
  const SysopKeyAction* action = FindKey(Ch);
  if (action == nullptr) {
    UpdateScreen();
    return SysopKey;
  }
  const SysopFuncType result = action->run();
  if (action->refresh) UpdateScreen();
  return result;
}

bool CheckConsoleAccess(std::string_view title) {
  switch (ConsoleRuleOf(Visit().MqConfig)) {
    case ConsoleRule::kOpen:
      return true;
    case ConsoleRule::kPassword:
      return AskConsolePassword(title);
    case ConsoleRule::kRefused:
      return false;
  }
  return false;
}

// Flips nothing itself: it brings the capture file in line with niCapture, and does nothing when
// gfCaptureActive already agrees, so repeated calls are harmless.
void ToggleCaptureFile() {
  SysopKeysState& k = Sysop().Keys;
  const bool wanted = niFlagSet(niCapture);
  const bool active = gfFlagSet(gfCaptureActive);
  if (wanted && !active) {
    const std::string name = CaptureFileName();
    if (OpenEchoFile(Out().Stream.Output, name, platform::CurrentFs().Exists(name))) {
      gfFlagOn(gfCaptureActive);
      k.CaptureRefused.clear();
    } else if (k.CaptureRefused != name) {
      k.CaptureRefused = name;
      NoteError("Unable to open capture file " + name);
    }
  } else if (!wanted && active) {
    CloseEchoFile(Out().Stream.Output);
    gfClearFlag(gfCaptureActive);
  }
  // Switching capture off forgets the refusal, so a failure after the next switch-on is logged
  // again.
  if (!wanted) k.CaptureRefused.clear();
}

void ToggleNodeStatus(std::int32_t Flag, bool Display) {
  UpdateNInfo([Flag](TNodeInfo& n) { n.nFlags ^= Flag; });
  if (Display) UpdateSysopWindow();
}

void ToggleLocalFlags(std::int32_t Flag) {
  static constexpr std::int32_t kAfterCall = niSysopNext | niLocalNext | niBringDown;
  UpdateNInfo([Flag](TNodeInfo& n) {
    // Clears the other after-call flags but keeps Flag's own bit for the flip. With niSysopNext
    // set, niLocalNext replaces it; a second niLocalNext leaves none set.
    n.nFlags &= ~(kAfterCall & ~Flag);
    n.nFlags ^= Flag;
  });
  UpdateSysopWindow();
}

void IncrementWindow() {
  UpdateNInfo([](TNodeInfo& n) {
    // Steps through the styles and wraps from swBigWindow to swNoWindow; a value beyond the last
    // style wraps too.
    n.SysWindow = n.SysWindow >= swBigWindow ? swNoWindow : static_cast<TSysWindow>(n.SysWindow + 1);
  });
  ResetPage();
  InitSysopWindow();
  UpdateSysopWindow();
}

// Moves the log-off time itself, by 300 seconds: 21:58 becomes 22:03 or 21:53. Working on a full
// date and time lets a step cross midnight.
void UpdateTime(bool UpOrDown) {
  UpdateNInfo([UpOrDown](TNodeInfo& n) {
    DateTimeRec moved{};
    platform::IncDateTime(n.TimeOff, moved, 0, UpOrDown ? kTimeStepSecs : -kTimeStepSecs);
    n.TimeOff = moved;
  });
  UpdateSysopWindow();
}

}  // namespace qv
