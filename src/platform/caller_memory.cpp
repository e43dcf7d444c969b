// The in-memory caller's line.
#include "platform/caller_memory.h"

#include <algorithm>

namespace qv::platform {

// Simulates a caller's line on the current clock: input becomes readable at its arrival time,
// while output is recorded at once but counts as queued until it drains. No timer runs; Pending
// works out the drain when called, so Write and FlushOutput call it before touching the queue.
void MemoryLine::Arrive(std::string_view bytes, std::int64_t at_ms) {
  for (const char c : bytes) input.push_back({static_cast<unsigned char>(c), at_ms});
}

std::size_t MemoryLine::Pending() {
  const std::int64_t now = CurrentClock().MonotonicMs();
  if (drain_bytes_per_s < 0) {
    pending = 0;
  } else if (drain_bytes_per_s > 0 && now > drained_to_ms) {
    // At 300 bytes per second, 5 ms adds 1500: one byte leaves and 500 carries over, so frequent
    // calls lose no fractions.
    drain_carry += (now - drained_to_ms) * drain_bytes_per_s;
    const auto gone = static_cast<std::size_t>(drain_carry / 1000);
    drain_carry %= 1000;
    pending -= std::min(pending, gone);
    // An idle line must not save up credit for bytes queued later.
    if (pending == 0) drain_carry = 0;
  }
  drained_to_ms = now;
  return pending;
}

bool MemoryCallerDevice::InputReady() const {
  // Only the front is checked, so a byte due earlier still waits behind a later one.
  return !line_->input.empty() && line_->input.front().at_ms <= CurrentClock().MonotonicMs();
}

std::size_t MemoryCallerDevice::Read(std::span<unsigned char> buf) {
  std::size_t n = 0;
  while (n < buf.size() && InputReady()) {
    buf[n++] = line_->input.front().byte;
    line_->input.pop_front();
  }
  return n;
}

std::size_t MemoryCallerDevice::Write(std::span<const unsigned char> data) {
  const std::size_t queued = line_->Pending();
  const std::size_t room = line_->capacity > queued ? line_->capacity - queued : 0;
  const std::size_t n = std::min(room, data.size());
  line_->written.append(reinterpret_cast<const char*>(data.data()), n);
  line_->pending += n;
  // With a negative rate this empties the queue at once.
  line_->Pending();
  return n;
}

void MemoryCallerDevice::FlushInput() {
  line_->events.push_back("FlushInput");
  while (InputReady()) line_->input.pop_front();
}

void MemoryCallerDevice::FlushOutput() {
  line_->events.push_back("FlushOutput");
  line_->Pending();
  if (line_->flush_discards) line_->pending = 0;
}

bool MemoryCallerDevice::Carrier() {
  // The loss is latched: carrier stays false afterwards.
  if (line_->carrier_lost_at_ms >= 0 && CurrentClock().MonotonicMs() >= line_->carrier_lost_at_ms) {
    line_->carrier = false;
  }
  return line_->carrier;
}

void MemoryCallerDevice::SetDtr(bool up) {
  line_->events.push_back(up ? "DTR 1" : "DTR 0");
  if (up) return;
  ++line_->dtr_drops;
  // The count is at least 1 here, so a setting of 0 never matches.
  if (line_->dtr_drops == line_->carrier_drops_at_dtr_drop) line_->carrier = false;
}

bool MemoryCallerDevice::RingChanged() {
  const bool changed = line_->ring_changed;
  line_->ring_changed = false;
  return changed;
}

bool MemoryCallerDevice::SetFormat(LineFormat format) {
  line_->events.push_back(format == LineFormat::k7E1 ? "Format 7E1" : "Format 8N1");
  line_->format = format;
  return true;
}

bool MemoryCallerDevice::SetSpeed(std::int32_t speed_bps) {
  if (line_->refuse_speed) return false;
  line_->events.push_back("Speed " + std::to_string(speed_bps));
  line_->speed_bps = speed_bps;
  return true;
}

WaitSource MemoryCallerDevice::ReadWaitSource() {
  // The lambda holds this device's pointer, so it must not be called after the device is gone.
  return WaitSource{-1, [this] { return InputReady(); }};
}

}  // namespace qv::platform
