// A caller's line that hands every call to the line it wraps: the base of
// the layers put around a line (the UTF-8 translation, the bytes the caller
// typed while the terminal was probed), so each overrides only the calls it
// changes and the rest stay the wrapped line's.
//
// Must never: be handed a null line (the wrappers' factories pass nullptr
// through instead of wrapping it).
#pragma once

#include <memory>
#include <utility>

#include "platform/caller_device.h"

namespace qv::platform {

class ForwardingCallerDevice : public CallerDevice {
 public:
  explicit ForwardingCallerDevice(std::unique_ptr<CallerDevice> line) : line_(std::move(line)) {}

  std::size_t Read(std::span<unsigned char> buf) override { return line_->Read(buf); }
  std::size_t Write(std::span<const unsigned char> data) override { return line_->Write(data); }
  std::size_t OutputPending() override { return line_->OutputPending(); }
  void FlushInput() override { line_->FlushInput(); }
  void FlushOutput() override { line_->FlushOutput(); }
  bool ReaderPacesOutput() const override { return line_->ReaderPacesOutput(); }
  bool Carrier() override { return line_->Carrier(); }
  void SetDtr(bool up) override { line_->SetDtr(up); }
  void SetRts(bool up) override { line_->SetRts(up); }
  bool RingChanged() override { return line_->RingChanged(); }
  bool SetFormat(LineFormat format) override { return line_->SetFormat(format); }
  LineFormat Format() const override { return line_->Format(); }
  bool SetSpeed(std::int32_t speed_bps) override { return line_->SetSpeed(speed_bps); }
  std::int32_t Speed() const override { return line_->Speed(); }
  void SetHardwareFlow(bool rts_cts) override { line_->SetHardwareFlow(rts_cts); }
  bool IsUart16550A() override { return line_->IsUart16550A(); }
  WaitSource ReadWaitSource() override { return line_->ReadWaitSource(); }
  bool IsSerialPort() const override { return line_->IsSerialPort(); }
  CallerTerminal Terminal() override { return line_->Terminal(); }

 protected:
  CallerDevice& line() { return *line_; }

 private:
  std::unique_ptr<CallerDevice> line_;
};

}  // namespace qv::platform
