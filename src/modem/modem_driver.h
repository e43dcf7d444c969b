// Module commio.
// The modem driver: the modem variants of the communication operations
// (names beginning with a), on the caller's line of platform/caller_device.h
// (a serial port, a telnet socket or standard input/output), plus opening and
// closing that line (AsyncOpen, AsyncClose), waiting for output to drain
// (QvDrainOutBuffer) and noting line trouble in ERROR.LOG (AsyncNoteInFile).
//
// The driver keeps the port's buffers as the serial layer did: an input
// buffer of InBuffSize bytes filled from the line, and an output limit (256
// or 2078 bytes) on what may be queued on the line and not yet sent, so a
// slow caller's stop key takes effect quickly. Timeouts are in timer ticks of
// the current clock (18.2 a second); a timed wait watches the line and looks
// again at least every tick, so nothing spins and a fake clock runs it the
// same way every time.
//
// The carrier is the line's own (DCD, a live connection, input not at its
// end), and is also gone after a hang-up signal (hang_up_signals.h) and while
// the line is stalled: on a line that only its reader empties (a socket, a
// pipe, a pty) output that finds no room for the stall limit in all means
// the reader has gone, and from then on output is dropped at once instead of
// a minute per character. A serial port keeps the one-minute rule per
// character (its modem may hold output back while the carrier stays).
//
// Invariants: every operation works with no line open (after AsyncClose, or
// before AsyncOpen): nothing is sent, nothing arrives, there is no carrier.
// On a 7-bit line bit 7 of every byte is cleared both ways.
//
// Must never: hang up except in aDropDtr (closing the line leaves DTR and the
// connection as they are), wait without a deadline, or end the program
// except when a modem will not hang up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm/caller_ops.h"
#include "platform/caller_device.h"
#include "platform/clock.h"

namespace qv {

// Port buffer sizes in bytes.
inline constexpr std::size_t InBuffSize = 2078;
inline constexpr std::size_t OutBuffSize = 2078;
inline constexpr std::size_t MinOutBuffSize = 256;

// The status AsyncOpen leaves when the line's opener gave no line and no
// reason.
inline constexpr int kPortNotCreatedStatus = 254;

// How long a line that only its reader empties may take nothing of what
// waits for it before the caller counts as gone; QVSTALL=<seconds> (1 to
// 3600) sets another limit for the line opened next.
inline constexpr std::int32_t kLineStallLimit_s = 60;
inline constexpr std::string_view kLineStallVariable = "QVSTALL";

struct ModemState {
  std::unique_ptr<platform::CallerDevice> PortId;  // the open line; none before AsyncOpen
  bool CommPortOpen = false;                       // AsyncOpen succeeded
  bool Uart16550A = false;                         // the UART is a 16550A (serial lines)
  std::size_t OutLimit = OutBuffSize;              // bytes that may wait on the line
  std::deque<unsigned char> InBuf;                 // received, not taken; at most InBuffSize
  // The line is stalled: one minute passed without room and discarding did
  // not make room (a queue that is not ours to empty), or a line that only
  // its reader empties took nothing for StallLimitMs. Until the line takes
  // bytes again output is dropped at once and there is no carrier.
  bool OutputStalled = false;
  // When the line began refusing what waits for it (monotonic ms of the
  // clock); -1 while it takes what it is given.
  std::int64_t RefusedSinceMs = -1;
  std::int64_t StallLimitMs = kLineStallLimit_s * 1000LL;
  int LastStatus = 0;  // the last open's status; 0 = success
  // QvSavePort let go of the serial port; QvRestorePort opens it again at
  // this speed and format.
  bool PortReleased = false;
  std::int32_t ReleasedSpeed_bps = 0;
  platform::LineFormat ReleasedFormat = platform::LineFormat::k8N1;
  // Opens the caller's line for AsyncOpen. Empty: platform::OpenCallerDevice.
  // Tests put a memory line here.
  std::function<std::unique_ptr<platform::CallerDevice>(int CommPort, std::int32_t Speed_bps, int& Status)>
      OpenDevice;

  // Back to program start: no line (a line still open is let go of, not
  // hung up), nothing buffered.
  void Reset();
};
ModemState& Modem();

// Opens the caller's line at Speed_bps as the modem profile says; false (and
// LastStatus says why) when it cannot be opened.
bool AsyncOpen(std::int32_t Speed_bps);
// Drains the output and closes the line without hanging up.
void AsyncClose();
// Around a DOS shell: a serial port is let go of (closed with DTR left up,
// so that a program the sysop runs may open it) and opened again with its
// speed and format, DTR and RTS raised. A socket or pipe line stays open
// throughout. A port that cannot be opened again is noted in the error log;
// the visit then has no line (the carrier is gone).
void QvSavePort();
void QvRestorePort();
// Waits until the output has left, the carrier drops or Timeout_tics pass.
void QvDrainOutBuffer(std::uint16_t Timeout_tics);
// "Node <n>: " + Txt as a line of ERROR.LOG in the home directory; nothing
// when the drive has 1024 bytes or less free or the file cannot be opened.
void AsyncNoteInFile(std::string_view Txt);

// The caller's line as a source a key wait can watch (nothing to watch
// while no line is open).
platform::WaitSource CallerWaitSource();

char aCharIn();
bool aCharWaiting(char& Ch);
bool aCommPressed();
bool aConnected();
std::int32_t aDteSpeed();
std::string aGetString();
bool aIs8Bits();
bool aOnline();
bool aPhoneIsRinging();
void aAsyncWrite(std::string_view Txt);
void aChangeTo7Bits();
void aChangeTo8Bits();
void aCharOut(char Ch);
void aClearBuffer(char Which);
void aClearPort();
void aDropDtr(bool Wait);
void aLetBufferDrain(bool ExtraPause);
void aSendModem(std::string_view S);
bool aSentToModem(std::string_view S, std::uint16_t D_ms, bool Abort);
void aSetCommSpeed(std::int32_t Speed_bps);
void aStartAnsiTest();
void aTestForAnsi();
void aToggleDtr(bool Up);
void aUseProtBuffer();
void aUseSmallBuffer();

// The 25 modem variants as one table.
const CommOperations& ModemOperations();

// Registers this driver with the table (RegisterModemDriver), so that
// InitializeComm opens the line for a modem visit, and binds the two seams
// that reach it: the key reader's CallerWaitSource and shutdown's
// AsyncClose. Only assigns; calling it again changes nothing.
void InstallModemDriver();

}  // namespace qv
