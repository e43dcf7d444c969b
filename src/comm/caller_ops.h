// Module async.
// The table of communication operations: every byte that goes to or comes
// from the remote caller passes through one of its 25 entries. The table is
// switched as a whole, either to the local variants (a caller at the node's
// own keyboard; localio.h) or to the modem variants (a serial port), so that
// no caller of these operations ever asks which driver is installed.
//
// Invariants: the table is never partly filled. It starts as the local
// variants (the first thing door start-up installs anyway), and every switch
// replaces all 25 entries together or nothing.
//
// Must never: touch the local console's screen or keyboard on the caller's
// behalf (the output path and the key reader serve the console themselves),
// or remember which driver is installed for anyone to test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/caller_device.h"

namespace qv {

// The 25 operations. Strings hold at most 255 characters, characters are
// code page 437 bytes, speeds are bits per second.
struct CommOperations {
  // Removes and returns the next received character; 0 when none waits.
  char (*CharIn)() = nullptr;
  // True when a received character waits; it is copied into Ch, not removed.
  bool (*CharWaiting)(char& Ch) = nullptr;
  // True when a received character waits.
  bool (*CommPressed)() = nullptr;
  // True while a modem carrier is present.
  bool (*Connected)() = nullptr;
  // The speed the port runs at.
  std::int32_t (*DteSpeed)() = nullptr;
  // Printable characters arriving from the modem until the line goes quiet.
  std::string (*GetString)() = nullptr;
  // True when the port uses 8 data bits.
  bool (*Is8Bits)() = nullptr;
  // True while the caller's visit is alive.
  bool (*Online)() = nullptr;
  // True once an incoming call has been detected.
  bool (*PhoneIsRinging)() = nullptr;
  // Sends every character of Txt, in order.
  void (*AsyncWrite)(std::string_view Txt) = nullptr;
  // 7 data bits, even parity.
  void (*ChangeTo7Bits)() = nullptr;
  // 8 data bits, no parity.
  void (*ChangeTo8Bits)() = nullptr;
  void (*CharOut)(char Ch) = nullptr;
  // 'I' the input buffer, 'O' the output buffer, 'B' both; others nothing.
  void (*ClearBuffer)(char Which) = nullptr;
  // Both buffers, then the ring check once.
  void (*ClearPort)() = nullptr;
  // Hangs up; Wait lets pending output drain first.
  void (*DropDtr)(bool Wait) = nullptr;
  // Waits until pending output has left; ExtraPause allows for the modem's
  // own buffer.
  void (*LetBufferDrain)(bool ExtraPause) = nullptr;
  // A command line for the modem.
  void (*SendModem)(std::string_view S) = nullptr;
  // A command for the modem and a wait of D_ms for "OK"; false when the
  // sysop aborted.
  bool (*SentToModem)(std::string_view S, std::uint16_t D_ms, bool Abort) = nullptr;
  void (*SetCommSpeed)(std::int32_t Speed_bps) = nullptr;
  // The terminal probe that starts ANSI detection.
  void (*StartAnsiTest)() = nullptr;
  // Reads the answers to the probes; sets AnsiDetected and RipDetected.
  void (*TestForAnsi)() = nullptr;
  // Raises (true) or lowers (false) DTR.
  void (*ToggleDtr)(bool Up) = nullptr;
  // The output buffer at its full size.
  void (*UseProtBuffer)() = nullptr;
  // The output buffer limited for slow connections.
  void (*UseSmallBuffer)() = nullptr;
};

// True when every one of the 25 entries is set.
bool CommTableComplete(const CommOperations& ops);

// What the modem driver gives this table: its 25 variants and the opening of
// the port. A program without a modem driver has none registered, and a
// modem visit then cannot start (InitializeComm).
struct ModemDriver {
  CommOperations Variants;
  // Opens the port at Speed_bps; false when it cannot be opened.
  bool (*AsyncOpen)(std::int32_t Speed_bps) = nullptr;
  // The serial layer's last status code (0 = success).
  int (*LastStatus)() = nullptr;
  // What the open line knows of the caller's terminal (platform
  // CallerTerminal); may be unset: then nothing is known.
  platform::CallerTerminal (*Terminal)() = nullptr;
};

// The status InitializeComm reports when a modem visit is asked of a
// program that has no modem driver registered.
inline constexpr int kNoModemDriverStatus = 255;

// The communication subsystem's program-wide state.
struct CommState {
  CommState();

  CommOperations Ops;  // the table in force
  // What the terminal answered to the probes (set by TestForAnsi, read by
  // the display code and start-up's display-mode choice).
  bool AnsiDetected = false;
  bool RipDetected = false;
  std::optional<ModemDriver> Modem;  // none registered

  // Back to program start: local variants, nothing detected, no modem driver.
  void Reset();
};
CommState& Comm();

// Installs a complete table as a whole. False, and nothing changes, when any
// entry is unset. Test doubles come in through here.
bool InstallCommOperations(const CommOperations& ops);

// Stores the 25 local variants in the table.
void MakeLocalActive();
// Stores the 25 modem variants in the table. False, and the table stays as
// it is, when no complete modem driver is registered.
bool MakeCommActive();
// Registers the modem driver; false (nothing registered) when it is
// incomplete.
bool RegisterModemDriver(const ModemDriver& driver);

// Chooses the driver for a modem visit and opens the port: with no port
// configured (CommPort 0) or no node number the local variants; otherwise
// the modem variants and the port opened at the profile's InitBaud. When the
// port cannot be opened (or there is no modem driver) the message "Unable
// to open communication port. Status = <n>" goes to the standard output
// (the local screen at this point of start-up), the normal cursor is
// restored and the program ends with exit code 0.
void InitializeComm();

// What is known of the remote caller's terminal: the registered driver's
// answer while a modem visit's line is open, nothing otherwise.
platform::CallerTerminal CallerTerminalFacts();

// --- The table entries, as every other module calls them. ---
inline char CharIn() { return Comm().Ops.CharIn(); }
inline bool CharWaiting(char& Ch) { return Comm().Ops.CharWaiting(Ch); }
inline bool CommPressed() { return Comm().Ops.CommPressed(); }
inline bool Connected() { return Comm().Ops.Connected(); }
inline std::int32_t DteSpeed() { return Comm().Ops.DteSpeed(); }
inline std::string GetString() { return Comm().Ops.GetString(); }
inline bool Is8Bits() { return Comm().Ops.Is8Bits(); }
inline bool Online() { return Comm().Ops.Online(); }
inline bool PhoneIsRinging() { return Comm().Ops.PhoneIsRinging(); }
// A text longer than one string goes out in pieces of 255, in order.
inline void AsyncWrite(std::string_view Txt) {
  do {
    Comm().Ops.AsyncWrite(Txt.substr(0, 255));
    Txt.remove_prefix(Txt.size() < 255 ? Txt.size() : 255);
  } while (!Txt.empty());
}
inline void ChangeTo7Bits() { Comm().Ops.ChangeTo7Bits(); }
inline void ChangeTo8Bits() { Comm().Ops.ChangeTo8Bits(); }
inline void CharOut(char Ch) { Comm().Ops.CharOut(Ch); }
inline void ClearBuffer(char Which) { Comm().Ops.ClearBuffer(Which); }
inline void ClearPort() { Comm().Ops.ClearPort(); }
inline void DropDtr(bool Wait) { Comm().Ops.DropDtr(Wait); }
inline void LetBufferDrain(bool ExtraPause) { Comm().Ops.LetBufferDrain(ExtraPause); }
inline void SendModem(std::string_view S) { Comm().Ops.SendModem(S.substr(0, 255)); }
inline bool SentToModem(std::string_view S, std::uint16_t D_ms, bool Abort) {
  return Comm().Ops.SentToModem(S.substr(0, 255), D_ms, Abort);
}
inline void SetCommSpeed(std::int32_t Speed_bps) { Comm().Ops.SetCommSpeed(Speed_bps); }
inline void StartAnsiTest() { Comm().Ops.StartAnsiTest(); }
inline void TestForAnsi() { Comm().Ops.TestForAnsi(); }
inline void ToggleDtr(bool Up) { Comm().Ops.ToggleDtr(Up); }
inline void UseProtBuffer() { Comm().Ops.UseProtBuffer(); }
inline void UseSmallBuffer() { Comm().Ops.UseSmallBuffer(); }

}  // namespace qv
