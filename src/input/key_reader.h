// Module keyin.
// The key reader: every wait for a key in the door. It merges the node's
// local keyboard (the sysop's) and the remote caller's characters, hands the
// sysop's extended keys to the sysop console, and while it waits keeps the
// visit under control: every 10 seconds it re-reads this node's record,
// enforces the log-off time, follows changes made from elsewhere, warns about
// and ends inactivity, and warns once when less than two minutes remain.
//
// Waiting never spins: between two polls the reader blocks in the clock's
// WaitReadable over the local keyboard and the caller's line, until a key
// may have come or the next check is due. The checks happen at the same
// moments of the clock as in a polling loop, so a fake clock runs minutes of
// waiting in microseconds.
//
// Invariants: KeyTimer never runs longer than 10 seconds past a check; an
// inactivity count lives for one wait only; ExtendedKey is 0 or the scan code
// of an extended key whose 0 has been delivered.
//
// Must never: filter a remote character, give a local key to the caller
// while the node's keyboard switch (niKybd) is off, or end the program (a
// lost caller ends the wait through Online).
#pragma once

#include <cstdint>

#include "input/input_hooks.h"
#include "platform/timers.h"

namespace qv {

enum TKeyStatus : std::uint8_t {
  KeyHit,      // a character was delivered
  NoKeyHit,    // nothing yet
  NoKeyReDraw  // nothing, and the prompt must be redrawn (a sysop function changed the screen)
};

// The start-up values of the inactivity limits, in seconds.
inline constexpr std::uint16_t DefaultNoActTimer1 = 300;  // log-off
inline constexpr std::uint16_t DefaultNoActTimer2 = 240;  // warning
// Seconds between two checks of the node record.
inline constexpr std::int32_t KeyCheckPeriodSecs = 10;

// The key reader's seams (input_hooks.h). Not part of the state: a state
// reset leaves them bound.
InputHooks& KeyReaderHooks();

struct KeyInputState {
  char ExtendedKey = 0;           // second half of an extended key, for the next read
  platform::EventTimer KeyTimer;  // the 10-second check period, shared by every wait
  // Fetches one remote character; start-up sets it to the driver's CharIn.
  // Empty: the table's CharIn.
  char (*ModemKeyProc)() = nullptr;
  std::uint16_t NoActTimer1 = DefaultNoActTimer1;
  std::uint16_t NoActTimer2 = DefaultNoActTimer2;

  void Reset() { *this = KeyInputState{}; }
};

// One poll of both key sources: a pending extended-key half, then the local
// keyboard, then the caller.
TKeyStatus GetKeyPrim(char& Ch);
// Waits for a key. False when the caller is gone (or was logged off) or a
// sysop function asked for a redraw; Ch is then not meaningful.
bool GetKey(char& Ch);
// GetKey without the screen refresh, ending after Tics ticks without a key.
bool GetKeyTimeOut(char& Ch, std::uint16_t Tics);
// Once per 10-second period of waiting: the two-minute warning, then the
// inactivity warning and log-off.
void KeyCheckInActivity(std::uint8_t& NoActivityCount);
// The 10-second refresh from this node's record.
void KeyReadNodeInfo();
// 0 inactivity warning, 1 inactivity log-off, 2 time running out, 3 time
// expired; none of them can be paused or stopped.
void DisplayNonStopMessage(std::uint16_t ID);
// Waits up to Tics ticks for a character from the caller; true when one is
// waiting (it stays waiting). Used where a terminal's trailing byte may
// follow an answer.
bool WaitForCallerChar(std::uint16_t Tics);
// Switches the local screen on (writes enabled, sysop window redrawn) or off
// (full-screen window, attribute 7, cleared, writes off), as the node's
// niScreenWrite says.
void SetLocalScreen(bool On);

}  // namespace qv
