// The caller's line: the one device a remote caller's bytes come and go
// through, whatever carries them. The comm layer's modem variants sit on this
// interface and never learn which kind of line they drive.
//
// Which line a modem visit uses (OpenCallerDevice):
//   1. QVSOCKET=<n> set: the connected stream socket that the BBS handed over
//      as descriptor n, spoken to as a telnet server (we WILL ECHO, WILL SGA,
//      and ask for BINARY both ways; IAC bytes are doubled out and undoubled
//      in). Carrier = the connection is alive. The window size (NAWS) and
//      the terminal type (TTYPE) the client reports are kept (Terminal()).
//   2. otherwise QVSTDIO=1: standard input and output (a pipe or a pty; a
//      terminal is put in raw mode while the door runs). Carrier = input not
//      at its end and output still taken. When that terminal is also the
//      controlling one, it is the caller's and not the sysop's
//      (CallerLineIsControllingTerminal).
//   3. otherwise the serial device QVCOMDEV, default /dev/ttyS<CommPort-1>:
//      raw 8N1 at the given speed, CLOCAL (DCD never hangs the port up; it is
//      read as the carrier), HUPCL cleared (closing never drops DTR), RTS/CTS
//      only when asked for. Carrier = DCD. A device whose driver has no modem
//      lines (a pty, some adapters) counts as carrying a carrier until DTR is
//      first dropped. A DCD change does not wake a wait (no descriptor tells
//      of it): a key wait sees it at its next check, or sooner when the
//      modem's "NO CARRIER" arrives.
//
// Around the line goes the character set of QVCHARSET (caller_settings.h):
// none for cp437, the UTF-8 translation (caller_utf8.h) for utf8, the probe
// of the terminal (caller_charset_probe.h) and what it found for auto.
//
// Status codes: 0 is success; anything else is the errno of what failed
// (2: no such device, 13: permission denied, 25: QVCOMDEV is not a
// terminal, 22: a speed the serial driver does not know, 9: QVSOCKET is not
// an open descriptor or not a number, 88: QVSOCKET is not a stream socket,
// 19: no QVCOMDEV and no port number, 22 also: QVCHARSET is not a value it
// takes).
//
// Reads and writes never block: a read takes what has arrived, a write
// queues what the line takes now. Waiting for input goes through the
// device's WaitSource (one poll of the program's clock); waiting for room to
// write and for output to drain is the comm layer's business, on its clock.
//
// Opening with QVCHARSET=auto is the one wait: for the terminal's answers
// to the probe, on the clock, at most kCharsetProbeTimeout_ms.
//
// Must never: block, raise SIGPIPE, hang up on its own (closing the device
// lets go of the line and leaves DTR and the connection as they are), or
// touch the local console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qv::platform {

inline constexpr std::string_view kCallerSocketVariable = "QVSOCKET";
inline constexpr std::string_view kCallerStdioVariable = "QVSTDIO";
inline constexpr std::string_view kCallerComDeviceVariable = "QVCOMDEV";

// Data bits and parity; one stop bit always.
enum class LineFormat : std::uint8_t { k8N1, k7E1 };

// What is known of the terminal at the other end of the line: what a telnet
// client told of itself, and the character set it is spoken to in.
struct CallerTerminal {
  // The window as the client last reported it (NAWS); 0 while it has not.
  int columns = 0;
  int rows = 0;
  // The terminal type it reported (TTYPE); empty while it has not.
  std::string type;
  // The door's code page 437 is translated to and from UTF-8 (caller_utf8.h).
  bool utf8 = false;
  // The character set came from the terminal's answers to the probe
  // (QVCHARSET=auto, caller_charset_probe.h), or from no answer.
  bool charset_probed = false;
  bool probe_answered = false;
};

class CallerDevice {
 public:
  virtual ~CallerDevice() = default;

  // Up to buf.size() bytes that have arrived; 0 when none (or the line is
  // gone). Never waits.
  virtual std::size_t Read(std::span<unsigned char> buf) = 0;
  // Queues as much of `data` as the line takes now and returns how much
  // that was; 0 when it has no room or the line is gone. Never waits.
  virtual std::size_t Write(std::span<const unsigned char> data) = 0;
  // Bytes queued that have not left yet, as far as the device can tell (0
  // when it cannot).
  virtual std::size_t OutputPending() = 0;
  // Discards what was received and not read, or queued and not sent.
  virtual void FlushInput() = 0;
  virtual void FlushOutput() = 0;
  // True when nothing but the reader at the other end takes what is queued
  // (a socket, a pipe, a pty): output that finds no room there for long
  // means the reader has gone. False for a serial port, whose modem may
  // hold output back by flow control while the carrier stays.
  virtual bool ReaderPacesOutput() const = 0;

  // The line is up: DCD, a live connection, input not at its end.
  virtual bool Carrier() = 0;
  // DTR and RTS; lowering DTR on a socket or a pipe ends the connection
  // (there is no raising it again).
  virtual void SetDtr(bool up) = 0;
  virtual void SetRts(bool up) = 0;
  // True when the ring indicator changed since the last call (serial only).
  virtual bool RingChanged() = 0;

  // Line settings. False when the device refused them (nothing changed).
  virtual bool SetFormat(LineFormat format) = 0;
  virtual LineFormat Format() const = 0;
  virtual bool SetSpeed(std::int32_t speed_bps) = 0;
  virtual std::int32_t Speed() const = 0;
  virtual void SetHardwareFlow(bool rts_cts) = 0;
  // The UART behind the line is a 16550A (serial only).
  virtual bool IsUart16550A() = 0;

  // Ready when bytes may be read (or the line has ended); for
  // Clock::WaitReadable.
  virtual WaitSource ReadWaitSource() = 0;
  // A port that can be closed and opened again while the caller stays on
  // (a serial line: DTR stays as it is); a socket or a pipe cannot.
  virtual bool IsSerialPort() const { return false; }
  // What the line knows of the caller's terminal (nothing, but on a telnet
  // socket or behind a translation).
  virtual CallerTerminal Terminal() { return {}; }
};

// Standard input and output are the caller's line by the rule above
// (QVSTDIO=1 and no QVSOCKET).
bool StandardIoIsCallerLine();
// ... and one of them is the controlling terminal (/dev/tty): a door started
// on a pty that is the caller's has no terminal of the sysop's.
bool CallerLineIsControllingTerminal();

// The line chosen by the rule above, opened at speed_bps. On failure
// nullptr and `status` says why.
std::unique_ptr<CallerDevice> OpenCallerDevice(int comm_port, std::int32_t speed_bps, int& status);

// The three kinds, for the rule above and for tests.
std::unique_ptr<CallerDevice> OpenSerialDevice(const char* path, std::int32_t speed_bps, int& status);
// Takes over descriptor `fd` (it is closed with the device; the BBS's own
// copy keeps the connection).
std::unique_ptr<CallerDevice> OpenSocketDevice(int fd, std::int32_t speed_bps, int& status);
// Reads in_fd and writes out_fd (0 and 1 for a visit); neither is closed.
std::unique_ptr<CallerDevice> OpenStdioDevice(int in_fd, int out_fd, std::int32_t speed_bps, int& status);

}  // namespace qv::platform
