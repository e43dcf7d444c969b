// A caller's line in memory, for tests: scripted input (at once or from a
// moment of the current clock on), captured output, a carrier switch, an
// output queue that drains at a set rate on the clock, and a log of the
// line changes (DTR, RTS, flushes, format, speed, flow control).
//
// The test keeps the MemoryLine; the device the code under test owns only
// points at it, so the line can still be looked at after the device is
// gone.
//
// Like a UART, the line sends whether or not a carrier is present; a line
// with no room is one whose capacity is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caller_device.h"

namespace qv::platform {

struct MemoryLine {
  // --- input ---
  // Bytes available once CurrentClock().MonotonicMs() >= at_ms, in order.
  void Arrive(std::string_view bytes, std::int64_t at_ms = 0);
  std::size_t InputLeft() const { return input.size(); }

  // --- output ---
  std::string written;  // every byte the line took, in order
  // The most bytes queued at once; the rest of a write is refused.
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  // How fast queued bytes leave: per second of the clock; 0 never, negative
  // at once.
  std::int32_t drain_bytes_per_s = -1;

  // FlushOutput empties the queue (false: a queue that is not ours to
  // empty, like a socket's).
  bool flush_discards = true;
  // Only the reader empties the queue (a socket, a pipe), not a modem's
  // flow control: ReaderPacesOutput.
  bool reader_paced = false;

  // --- line state ---
  bool carrier = true;
  // The carrier goes once CurrentClock().MonotonicMs() reaches this (-1: not
  // on its own).
  std::int64_t carrier_lost_at_ms = -1;
  // The carrier goes when DTR is lowered for the n-th time (0: never: a
  // modem that does not hang up).
  int carrier_drops_at_dtr_drop = 1;
  int dtr_drops = 0;
  bool ring_changed = false;  // reported (and cleared) by RingChanged
  bool uart16550a = false;
  bool serial_port = false;   // IsSerialPort: a port the shell may let go of
  bool refuse_speed = false;  // SetSpeed fails
  // "DTR 0", "DTR 1", "RTS 0", "RTS 1", "FlushInput", "FlushOutput",
  // "Format 7E1", "Format 8N1", "Speed <bps>", "Flow 0", "Flow 1", "Closed".
  std::vector<std::string> events;

  LineFormat format = LineFormat::k8N1;
  std::int32_t speed_bps = 0;

  // Queued bytes not yet gone, after the clock's time has been accounted.
  std::size_t Pending();

 private:
  friend class MemoryCallerDevice;
  struct Timed {
    unsigned char byte;
    std::int64_t at_ms;
  };
  std::deque<Timed> input;
  std::size_t pending = 0;
  std::int64_t drained_to_ms = 0;
  std::int64_t drain_carry = 0;  // byte-milliseconds not yet a whole byte
};

class MemoryCallerDevice final : public CallerDevice {
 public:
  explicit MemoryCallerDevice(std::shared_ptr<MemoryLine> line) : line_(std::move(line)) {}
  ~MemoryCallerDevice() override { line_->events.push_back("Closed"); }

  std::size_t Read(std::span<unsigned char> buf) override;
  std::size_t Write(std::span<const unsigned char> data) override;
  std::size_t OutputPending() override { return line_->Pending(); }
  void FlushInput() override;
  void FlushOutput() override;
  bool ReaderPacesOutput() const override { return line_->reader_paced; }
  bool Carrier() override;
  void SetDtr(bool up) override;
  void SetRts(bool up) override { line_->events.push_back(up ? "RTS 1" : "RTS 0"); }
  bool RingChanged() override;
  bool SetFormat(LineFormat format) override;
  LineFormat Format() const override { return line_->format; }
  bool SetSpeed(std::int32_t speed_bps) override;
  std::int32_t Speed() const override { return line_->speed_bps; }
  void SetHardwareFlow(bool rts_cts) override { line_->events.push_back(rts_cts ? "Flow 1" : "Flow 0"); }
  bool IsUart16550A() override { return line_->uart16550a; }
  bool IsSerialPort() const override { return line_->serial_port; }
  WaitSource ReadWaitSource() override;

 private:
  bool InputReady() const;
  std::shared_ptr<MemoryLine> line_;
};

}  // namespace qv::platform
