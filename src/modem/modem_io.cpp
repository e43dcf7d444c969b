// The modem variants that read, write and set the line: characters in and
// out, buffers, carrier, speed, data bits and the output limit.
#include <string_view>

#include "modem/modem_driver.h"
#include "modem/modem_line.h"
#include "data/lock_retry.h"
#include "records/visit_state.h"

namespace qv {
namespace {

// The time a character may wait for room in the output buffer: one minute.
constexpr std::int32_t kCharOutTimeoutTics = 1092;
constexpr std::uint16_t kBufferSwitchDrainTics = 40;
constexpr std::int32_t kSmallBufferMaxRate_bps = 2400;
constexpr std::int32_t kSpeedChangePauseMs = 500;

platform::CallerDevice* Port() { return Modem().PortId.get(); }

// Sends Txt a character at a time, as aCharOut does: a character that finds
// no room within a minute is lost with everything still queued, and the
// next one starts afresh. On a stalled line the rest goes at once: nothing
// queued there is ours to discard.
void PutChars(std::string_view Txt) {
  while (!Txt.empty()) {
    const std::size_t queued = modem::Queue(Txt, kCharOutTimeoutTics);
    Txt.remove_prefix(queued);
    if (Txt.empty() || Modem().OutputStalled) break;
    modem::DiscardOutput();
    Txt.remove_prefix(1);
  }
}

}  // namespace

char aCharIn() {
  std::deque<unsigned char>& in = Modem().InBuf;
  if (in.empty()) modem::FillInput();
  if (in.empty()) return 0;
  const unsigned char c = in.front();
  in.pop_front();
  return static_cast<char>(c);
}

bool aCharWaiting(char& Ch) {
  std::deque<unsigned char>& in = Modem().InBuf;
  if (in.empty()) modem::FillInput();
  if (in.empty()) return false;
  Ch = static_cast<char>(in.front());
  return true;
}

bool aCommPressed() {
  std::deque<unsigned char>& in = Modem().InBuf;
  if (in.empty()) modem::FillInput();
  return !in.empty();
}

bool aConnected() { return modem::Carrier(); }
bool aOnline() { return modem::Carrier(); }

std::int32_t aDteSpeed() {
  const platform::CallerDevice* port = Port();
  return port != nullptr ? port->Speed() : 0;
}

bool aIs8Bits() {
  const platform::CallerDevice* port = Port();
  return port == nullptr || port->Format() == platform::LineFormat::k8N1;
}

void aChangeTo7Bits() {
  if (platform::CallerDevice* port = Port()) port->SetFormat(platform::LineFormat::k7E1);
}

void aChangeTo8Bits() {
  if (platform::CallerDevice* port = Port()) port->SetFormat(platform::LineFormat::k8N1);
}

void aCharOut(char Ch) { PutChars(std::string_view(&Ch, 1)); }

void aAsyncWrite(std::string_view Txt) { PutChars(Txt); }

void aClearBuffer(char Which) {
  if (Which == 'I' || Which == 'B') modem::FlushInput();
  if (Which == 'O' || Which == 'B') {
    if (platform::CallerDevice* port = Port()) port->FlushOutput();
  }
}

void aSetCommSpeed(std::int32_t Speed_bps) {
  QvDelay(kSpeedChangePauseMs);
  // The modem status needs no refresh: the carrier is read when asked for.
  if (platform::CallerDevice* port = Port()) port->SetSpeed(Speed_bps);
}

void aToggleDtr(bool Up) {
  platform::CallerDevice* port = Port();
  if (port == nullptr) return;
  port->SetDtr(Up);
  // The other kinds of port take DTR and RTS together.
  if (!modem::IsSerialInterface()) port->SetRts(true);
}

void aUseProtBuffer() {
  ModemState& m = Modem();
  if (!modem::IsSerialInterface() || m.OutLimit == OutBuffSize) return;
  QvDrainOutBuffer(kBufferSwitchDrainTics);
  m.OutLimit = OutBuffSize;
}

void aUseSmallBuffer() {
  if (!modem::IsSerialInterface()) return;
  if (Visit().ConnectRate <= kSmallBufferMaxRate_bps) {
    QvDrainOutBuffer(kBufferSwitchDrainTics);
    Modem().OutLimit = MinOutBuffSize;
  } else {
    aUseProtBuffer();
  }
}

void QvDrainOutBuffer(std::uint16_t Timeout_tics) { modem::DrainOutput(Timeout_tics, true); }

}  // namespace qv
