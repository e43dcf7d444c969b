#include "input/key_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "output/display_services_state.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "output/local_view.h"
#include "platform/console.h"
#include "platform/dates.h"
#include "logs/qvlog.h"
#include "support/timedate.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "input/input_state.h"

namespace qv {

InputHooks& KeyReaderHooks() {
  static InputHooks hooks;
  return hooks;
}

namespace {

using platform::EventTimer;

// Milliseconds until `ticks` more timer ticks have passed, rounded up so that
// a wait for them never ends a tick early (which would make the loop poll
// again at once, over and over, until the tick came).
std::int32_t TicksToWaitMs(std::int32_t ticks) {
  if (ticks <= 0) return 0;
  const std::int64_t ms_per_day = 86400LL * 1000;
  return static_cast<std::int32_t>((ticks * ms_per_day + platform::kTicksPerDay - 1) /
                                   platform::kTicksPerDay);
}

bool CheckDue(const EventTimer& t) {
  return platform::TimerExpired(t) || platform::RemainingTimeInSecs(t) > KeyCheckPeriodSecs;
}

void RestartKeyTimer() { platform::NewTimerSecs(Input().Keys.KeyTimer, KeyCheckPeriodSecs); }

// One empty poll's worth of waiting: blocks until the local keyboard or the
// caller's line may have something, or `ticks` have passed.
//
// A source that keeps reporting ready without giving a key (a line whose
// driver has not yet noticed the hang-up) would turn the wait into a spin;
// after a few such wake-ups in a row the wait sleeps one tick instead.
class IdleWait {
 public:
  // True when a source woke the wait before the deadline.
  bool Wait(std::int32_t ticks) {
    platform::Clock& clock = platform::CurrentClock();
    const std::int32_t wait_ms = TicksToWaitMs(ticks);
    if (empty_wakeups_ >= kMaxEmptyWakeups) {
      clock.SleepMs(wait_ms < kTickMs ? wait_ms : kTickMs);
      return true;
    }
    std::array<platform::WaitSource, 2> sources{platform::CurrentConsole().KeyWaitSource()};
    std::size_t n = 1;
    if (const auto& caller = KeyReaderHooks().CallerWaitSource) sources[n++] = caller();
    return clock.WaitReadable(std::span(sources.data(), n), wait_ms) == platform::WaitResult::kReady;
  }
  // What the poll after a wake-up found: a key or key of the sysop's taken
  // (a real wake-up), or nothing at all.
  void After(bool consumed) { empty_wakeups_ = consumed ? 0 : empty_wakeups_ + 1; }

 private:
  static constexpr int kMaxEmptyWakeups = 3;
  static constexpr std::int32_t kTickMs = 55;
  int empty_wakeups_ = 0;
};

// One poll of both sources; `consumed` tells whether anything was taken
// from them (a key may be taken and dropped, or go to the sysop console).
TKeyStatus PollKeySources(char& Ch, bool& consumed) {
  KeyInputState& k = Input().Keys;
  consumed = true;
  if (k.ExtendedKey != 0) {
    Ch = k.ExtendedKey;
    k.ExtendedKey = 0;
    return KeyHit;
  }
  platform::Console& console = platform::CurrentConsole();
  if (console.KeyPressed()) {
    const platform::KeyWord key = console.ReadKeyWord();
    if (key == platform::kNoKey) return NoKeyHit;  // the keyboard ran dry between test and read
    Ch = static_cast<char>(platform::KeyChar(key));
    if (!gfFlagSet(gfFullScreenEd) && ProcessScrollbackKey(key)) return NoKeyHit;
    if (Ch != 0) return niFlagSet(niKybd) ? KeyHit : NoKeyHit;
    const std::uint8_t scan = platform::KeyScan(key);
    const SysopFuncType sysop = KeyReaderHooks().IsSysopFunc ? KeyReaderHooks().IsSysopFunc(scan) : NotSysopKey;
    if (sysop == SysopKey) return NoKeyHit;
    if (sysop == SysopKeyReDraw) return NoKeyReDraw;
    if (!niFlagSet(niKybd)) return NoKeyHit;
    k.ExtendedKey = static_cast<char>(scan);
    Ch = 0;
    return KeyHit;
  }
  if (CommPressed()) {
    Ch = k.ModemKeyProc != nullptr ? k.ModemKeyProc() : CharIn();
    return KeyHit;
  }
  consumed = false;
  return NoKeyHit;
}

// The poll loop shared by GetKey and GetKeyTimeOut; `own` is the caller's
// time limit (none for GetKey).
bool WaitForKey(char& Ch, const EventTimer* own) {
  KeyInputState& k = Input().Keys;
  std::uint8_t count = 0;
  TKeyStatus status = NoKeyHit;
  IdleWait idle;
  const auto own_expired = [own] { return own != nullptr && platform::TimerExpired(*own); };
  do {
    while (status == NoKeyHit && Online() && !platform::TimerExpired(k.KeyTimer) && !own_expired()) {
      status = GetKeyPrim(Ch);
      // A sysop function may have ended the visit: no reason to wait then.
      if (status != NoKeyHit || !Online()) break;
      std::int32_t ticks = platform::RemainingTimeInTics(k.KeyTimer);
      if (own != nullptr) ticks = std::min(ticks, platform::RemainingTimeInTics(*own));
      if (!idle.Wait(ticks)) continue;
      // What woke the wait came before its deadline, so it is read before
      // the timers are looked at again, as a poll at that moment would have.
      bool consumed = false;
      status = PollKeySources(Ch, consumed);
      idle.After(consumed);
    }
    if (CheckDue(k.KeyTimer)) {
      KeyReadNodeInfo();
      KeyCheckInActivity(count);
      RestartKeyTimer();
    }
  } while (status == NoKeyHit && Online() && !own_expired());
  return status == KeyHit;
}

// The prompt line of a non-stop message: a beep instead while the caller is
// in the full-screen editor (a line would break its screen).
void WarnOrBeep(std::uint16_t prompt) {
  if (gfFlagSet(gfFullScreenEd)) {
    Beep();
  } else {
    WriteLnPrompt(prompt);
  }
}

bool PastTimeOff(const DateTimeRec& off) {
  DateTimeRec now;
  SetDateTime(now);
  if (off.D == platform::BadDate) return false;
  return now.D > off.D || (now.D == off.D && now.T > off.T);
}

}  // namespace

TKeyStatus GetKeyPrim(char& Ch) {
  bool consumed = false;
  return PollKeySources(Ch, consumed);
}

bool GetKey(char& Ch) {
  if (CheckDue(Input().Keys.KeyTimer)) {
    KeyReadNodeInfo();
    RestartKeyTimer();
  }
  UpdateScreen();
  return WaitForKey(Ch, nullptr);
}

bool GetKeyTimeOut(char& Ch, std::uint16_t Tics) {
  if (CheckDue(Input().Keys.KeyTimer)) {
    KeyReadNodeInfo();
    RestartKeyTimer();
  }
  EventTimer own;
  platform::NewTimer(own, Tics);
  return WaitForKey(Ch, &own);
}

void KeyCheckInActivity(std::uint8_t& NoActivityCount) {
  const KeyInputState& k = Input().Keys;
  if (gfFlagSet(gfScriptEvent)) return;
  if (!gfFlagSet(gfTimeWarning) && MinutesRemaining() < 2) {
    DisplayNonStopMessage(2);
    gfFlagOn(gfTimeWarning);
  }
  if (niFlagSet(niOnLocally)) return;
  if (NoActivityCount == k.NoActTimer1 / 10) {
    DisplayNonStopMessage(1);
    SayBye(loNoActivity);
    return;
  }
  if (NoActivityCount == k.NoActTimer2 / 10) DisplayNonStopMessage(0);
  ++NoActivityCount;
}

void KeyReadNodeInfo() {
  VisitState& v = Visit();
  // Before start-up has opened the node information file there is nothing
  // to re-read: the record in memory is all there is.
  if (Data().NodeInfo.NodeInfoFile.IsOpen()) ReadNInfo(false);
  if (KeyReaderHooks().RefreshSysopWindow) KeyReaderHooks().RefreshSysopWindow();

  if (!gfFlagSet(gfTimeCheckOff) && !gfFlagSet(gfScriptEvent) && PastTimeOff(v.NInfo.TimeOff)) {
    DisplayNonStopMessage(3);
    SayBye(loNoTime);
  }

  if (v.NInfo.Security.view() != v.User.SecLevel.view() && v.NInfo.NodeStatus == nsLoggedIn &&
      KeyReaderHooks().SwitchSecProfile) {
    const std::string wanted = v.NInfo.Security.str();
    if (const std::optional<std::string> loaded = KeyReaderHooks().SwitchSecProfile(wanted)) {
      WriteAct("Security profile changed to " + *loaded + " via nodeinfo");
    }
  }

  if (niFlagSet(niKillCaller) && gfFlagSet(gfScriptEvent)) SayBye(loSysopForce);

  const bool screen_wanted = niFlagSet(niScreenWrite);
  if (screen_wanted != Out().Mirror.ScreenWritesEnabled) SetLocalScreen(screen_wanted);

  if (KeyReaderHooks().ToggleCaptureFile) KeyReaderHooks().ToggleCaptureFile();
}

void DisplayNonStopMessage(std::uint16_t ID) {
  DisplayState& d = Out().Display;
  const bool check_stop = d.DispCheckStop;
  d.DispCheckStop = false;
  WriteLn(Out().Stream.Output);
  switch (ID) {
    case 0:
      WarnOrBeep(tfInActivityWarn);
      break;
    case 1:
      WriteLnPrompt(tfInActivity5);
      break;
    case 2:
      WarnOrBeep(tfTimeExpireWarn);
      break;
    case 3:
      WriteLnPrompt(tfTimeExpired);
      break;
    default:
      break;
  }
  UpdateScreen();
  d.DispCheckStop = check_stop;
}

bool WaitForCallerChar(std::uint16_t Tics) {
  EventTimer t;
  platform::NewTimer(t, Tics);
  const auto& caller = KeyReaderHooks().CallerWaitSource;
  platform::Clock& clock = platform::CurrentClock();
  while (!CommPressed() && !platform::TimerExpired(t)) {
    const std::int32_t wait_ms = TicksToWaitMs(platform::RemainingTimeInTics(t));
    if (!caller) {
      clock.WaitReadable({}, wait_ms);
      continue;
    }
    const platform::WaitSource source[] = {caller()};
    // A line that wakes the wait without a character would make this loop
    // spin: the rest of the time is slept instead.
    if (clock.WaitReadable(source, wait_ms) == platform::WaitResult::kReady && !CommPressed()) {
      clock.SleepMs(wait_ms);
    }
  }
  return CommPressed();
}

void SetLocalScreen(bool On) {
  OutputState& o = Out();
  const InputHooks& hooks = KeyReaderHooks();
  if (On) {
    o.Mirror.ScreenWritesEnabled = true;
    if (hooks.RedrawSysopWindow) {
      hooks.RedrawSysopWindow();
    } else if (hooks.RefreshSysopWindow) {
      hooks.RefreshSysopWindow();
    }
    Out().Display.DisplayOn = true;
    UpdateScreen();
  } else {
    platform::Console& console = platform::CurrentConsole();
    console.Window(1, 1, platform::kScreenColumns, console.ScreenRows());
    console.SetTextAttr(platform::kDefaultAttr);
    console.ClrScr();
    Out().Display.DisplayOn = false;
    o.Mirror.ScreenWritesEnabled = false;
  }
}

}  // namespace qv
