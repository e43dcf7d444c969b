// The modem driver's line primitives; see modem_line.h.
//
// Timed waits look at the line at least once per timer tick: a wait for input
// blocks in the clock's poll on the line (woken by a byte), a wait for room
// or for the output to drain sleeps one tick at a time (no descriptor says
// "the queue has shrunk below the limit").
#include "modem/modem_line.h"

#include <algorithm>
#include <array>
#include <string>

#include "modem/modem_driver.h"
#include "platform/hang_up_signals.h"
#include "platform/timers.h"
#include "records/visit_state.h"

namespace qv::modem {
namespace {

using platform::EventTimer;

constexpr std::int32_t kTickStepMs = 55;

platform::CallerDevice* Port() { return Modem().PortId.get(); }

bool SevenBitLine() {
  platform::CallerDevice* port = Port();
  return port != nullptr && port->Format() == platform::LineFormat::k7E1;
}

// Milliseconds of the rest of `t`, at most one tick step, rounded up so that
// a step never ends before the tick it waits for.
std::int32_t StepMs(const EventTimer& t) {
  const std::int64_t ticks = platform::RemainingTimeInTics(t);
  const std::int64_t ms = (ticks * 86400000LL + platform::kTicksPerDay - 1) / platform::kTicksPerDay;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 1, kTickStepMs));
}

void WaitForInput(const EventTimer& t) {
  platform::Clock& clock = platform::CurrentClock();
  platform::CallerDevice* port = Port();
  if (port == nullptr) {
    clock.SleepMs(StepMs(t));
    return;
  }
  const platform::WaitSource source[] = {port->ReadWaitSource()};
  // A line that reports ready without a byte (telnet commands, an ended
  // line) would end every wait at once: the rest of the step is slept.
  const std::int64_t start_ms = clock.MonotonicMs();
  const std::int32_t step_ms = StepMs(t);
  if (clock.WaitReadable(source, step_ms) == platform::WaitResult::kReady) {
    FillInput();
    if (Modem().InBuf.empty()) {
      const std::int64_t left = step_ms - (clock.MonotonicMs() - start_ms);
      if (left > 0) clock.SleepMs(static_cast<std::int32_t>(left));
    }
  }
}

std::optional<unsigned char> ReadByteUntil(const EventTimer& t) {
  std::deque<unsigned char>& in = Modem().InBuf;
  for (;;) {
    if (in.empty()) FillInput();
    if (!in.empty()) {
      const unsigned char c = in.front();
      in.pop_front();
      return c;
    }
    if (Port() == nullptr || platform::TimerExpired(t)) return std::nullopt;
    WaitForInput(t);
  }
}

// The line takes nothing and nothing of ours would make it: the caller has
// gone. Noted once per stall, as line trouble in ERROR.LOG.
void MarkStalled(std::int64_t refused_ms) {
  ModemState& m = Modem();
  if (m.OutputStalled) return;
  m.OutputStalled = true;
  AsyncNoteInFile("Caller's line took nothing for " + std::to_string(refused_ms / 1000) +
                  " s: the caller is gone");
}

}  // namespace

const TModemProfile& Profile() { return Visit().MqConfig.ModemProfile; }

bool IsSerialInterface() { return Profile().InterfaceType == iSerial; }

bool Carrier() {
  platform::CallerDevice* port = Port();
  return port != nullptr && !Modem().OutputStalled && !platform::HangUpSignalled() && port->Carrier();
}

void FillInput() {
  platform::CallerDevice* port = Port();
  std::deque<unsigned char>& in = Modem().InBuf;
  if (port == nullptr || in.size() >= InBuffSize) return;
  std::array<unsigned char, InBuffSize> buf;
  const std::size_t n = port->Read(std::span(buf.data(), InBuffSize - in.size()));
  const unsigned char mask = SevenBitLine() ? 0x7F : 0xFF;
  for (std::size_t i = 0; i < n; ++i) in.push_back(buf[i] & mask);
}

void FlushInput() {
  Modem().InBuf.clear();
  if (platform::CallerDevice* port = Port()) port->FlushInput();
}

std::optional<unsigned char> ReadByte(std::int32_t timeout_tics) {
  EventTimer t;
  platform::NewTimer(t, timeout_tics);
  return ReadByteUntil(t);
}

std::string ReadText(std::size_t max_len, std::string_view stop, std::int32_t timeout_tics) {
  EventTimer t;
  platform::NewTimer(t, timeout_tics);
  std::string text;
  while (text.size() < max_len) {
    const std::optional<unsigned char> c = ReadByteUntil(t);
    if (!c) break;
    text += static_cast<char>(*c);
    if (stop.find(static_cast<char>(*c)) != std::string_view::npos) break;
  }
  return text;
}

std::size_t Queue(std::string_view bytes, std::int32_t timeout_tics) {
  ModemState& m = Modem();
  platform::Clock& clock = platform::CurrentClock();
  const unsigned char mask = SevenBitLine() ? 0x7F : 0xFF;
  std::array<unsigned char, OutBuffSize> chunk;
  std::size_t done = 0;
  EventTimer t;
  platform::NewTimer(t, timeout_tics);
  while (done < bytes.size()) {
    platform::CallerDevice* port = Port();
    if (port == nullptr) break;
    const std::size_t pending = port->OutputPending();
    const std::size_t room = m.OutLimit > pending ? std::min(m.OutLimit - pending, OutBuffSize) : 0;
    if (room > 0) {
      const std::size_t n = std::min(room, bytes.size() - done);
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<unsigned char>(bytes[done + i]) & mask;
      const std::size_t taken = port->Write(std::span<const unsigned char>(chunk.data(), n));
      if (taken > 0) {
        done += taken;
        m.OutputStalled = false;
        m.RefusedSinceMs = -1;
        platform::NewTimer(t, timeout_tics);  // the time is for each byte
        continue;
      }
    }
    // No room. The refusal is counted across characters and calls: it ends
    // only when the line takes something again.
    const std::int64_t now = clock.MonotonicMs();
    if (m.RefusedSinceMs < 0) m.RefusedSinceMs = now;
    std::int32_t step_ms = 0;
    if (port->ReaderPacesOutput()) {
      // Only the reader makes room here, and no discarding would: the wait
      // goes on for all the characters together up to the stall limit.
      const std::int64_t left = m.StallLimitMs - (now - m.RefusedSinceMs);
      if (left <= 0) MarkStalled(now - m.RefusedSinceMs);
      step_ms = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 1, kTickStepMs));
    } else if (platform::TimerExpired(t)) {
      break;
    } else {
      step_ms = StepMs(t);
    }
    // Nobody to wait for when the line is stuck or the caller gone.
    if (!Carrier()) break;
    clock.SleepMs(step_ms);
  }
  return done;
}

void DiscardOutput() {
  ModemState& m = Modem();
  platform::CallerDevice* port = Port();
  if (port == nullptr) return;
  port->FlushOutput();
  if (port->OutputPending() >= m.OutLimit) {
    MarkStalled(m.RefusedSinceMs < 0 ? 0 : platform::CurrentClock().MonotonicMs() - m.RefusedSinceMs);
  }
}

void DrainOutput(std::int32_t timeout_tics, bool while_carrier) {
  EventTimer t;
  platform::NewTimer(t, timeout_tics);
  for (;;) {
    platform::CallerDevice* port = Port();
    if (port == nullptr || port->OutputPending() == 0 || platform::TimerExpired(t)) return;
    if (while_carrier && !Carrier()) return;
    platform::CurrentClock().SleepMs(StepMs(t));
  }
}

void PauseTics(std::int32_t tics, bool while_carrier) {
  EventTimer t;
  platform::NewTimer(t, tics);
  while (!platform::TimerExpired(t) && (!while_carrier || Carrier())) {
    platform::CurrentClock().SleepMs(StepMs(t));
  }
}

}  // namespace qv::modem
