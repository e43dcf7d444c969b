// Descriptor helpers shared by the caller devices (serial, socket, stdio):
// reads and writes that never wait and never raise SIGPIPE, and the small
// "has this line ended" bookkeeping they all need.
//
// Internal to platform/: nothing outside this folder includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/caller_device.h"

namespace qv::platform::caller_fd {

// A line with no UART behind it (a socket, a pipe): the line settings are
// only remembered, there are no modem signals but carrier, and no ring.
class VirtualLine : public CallerDevice {
 public:
  explicit VirtualLine(std::int32_t speed_bps) : speed_bps_(speed_bps) {}

  bool ReaderPacesOutput() const override { return true; }
  void SetRts(bool /*up*/) override {}
  bool RingChanged() override { return false; }
  bool SetFormat(LineFormat format) override {
    format_ = format;
    return true;
  }
  LineFormat Format() const override { return format_; }
  bool SetSpeed(std::int32_t speed_bps) override {
    speed_bps_ = speed_bps;
    return true;
  }
  std::int32_t Speed() const override { return speed_bps_; }
  void SetHardwareFlow(bool /*rts_cts*/) override {}
  bool IsUart16550A() override { return false; }

 private:
  std::int32_t speed_bps_;
  LineFormat format_ = LineFormat::k8N1;
};

// What one attempt at the descriptor gave.
struct IoResult {
  std::size_t bytes = 0;  // moved
  bool ended = false;     // the line is gone (end of input, hang-up, a hard error)
};

// Reads what has arrived without waiting (the descriptor need not be
// non-blocking: it is polled first).
IoResult ReadNow(int fd, unsigned char* buf, std::size_t n);
// Writes what the descriptor takes now. The descriptor must be non-blocking
// (or a socket, which is written with MSG_DONTWAIT). A reader that went away
// ends the line instead of raising SIGPIPE.
IoResult WriteNow(int fd, const unsigned char* data, std::size_t n, bool is_socket);
// The descriptor has input or an end of input waiting.
bool ReadableNow(int fd);

}  // namespace qv::platform::caller_fd
