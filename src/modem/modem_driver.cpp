// The modem driver's state, opening and closing the line, its table of
// operations and its registration with the table switch.
#include "modem/modem_driver.h"

#include <charconv>
#include <string>
#include <utility>

#include "modem/modem_line.h"
#include "platform/process.h"
#include "input/key_reader.h"
#include "visit/startup_state.h"
#include "records/qvtype_config.h"
#include "support/errprocs.h"
#include "input/input_state.h"

namespace qv {

void ModemState::Reset() { *this = ModemState{}; }

ModemState& Modem() {
  static ModemState state;
  return state;
}

namespace {

constexpr std::int32_t kMaxStallLimit_s = 3600;

// QVSTALL in whole seconds; anything else is the standard limit.
std::int32_t StallLimitFromEnvironment() {
  const std::string text = platform::GetEnvironmentString(kLineStallVariable);
  std::int32_t secs = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), secs);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || secs < 1 ||
      secs > kMaxStallLimit_s) {
    return kLineStallLimit_s;
  }
  return secs;
}

}  // namespace

bool AsyncOpen(std::int32_t Speed_bps) {
  ModemState& m = Modem();
  const TModemProfile& profile = modem::Profile();
  // A second open replaces the line; the old one is let go of, not hung up.
  m.PortId.reset();
  m.InBuf.clear();
  m.OutputStalled = false;
  m.RefusedSinceMs = -1;
  m.StallLimitMs = StallLimitFromEnvironment() * 1000LL;
  int status = 0;
  std::unique_ptr<platform::CallerDevice> port =
      m.OpenDevice ? m.OpenDevice(profile.CommPort, Speed_bps, status)
                   : platform::OpenCallerDevice(profile.CommPort, Speed_bps, status);
  if (port == nullptr) {
    m.LastStatus = status != 0 ? status : kPortNotCreatedStatus;
    return false;
  }
  m.LastStatus = 0;
  const bool flow = (profile.pFlags & mpCtsRtsFlow) != 0;
  switch (profile.InterfaceType) {
    case iDigiboard:
      // A multi-port board always runs with hardware flow control, and its
      // own buffers need no output limit.
      port->SetHardwareFlow(true);
      m.OutLimit = OutBuffSize;
      break;
    case iFossil:
      if (flow) port->SetHardwareFlow(true);
      m.OutLimit = MinOutBuffSize;
      break;
    default:
      // A UART (iNone too). Its FIFOs are the Linux driver's to set up.
      m.Uart16550A = port->IsUart16550A();
      if (flow) port->SetHardwareFlow(true);
      m.OutLimit = MinOutBuffSize;
      break;
  }
  m.PortId = std::move(port);
  m.CommPortOpen = true;
  return true;
}

void AsyncClose() {
  ModemState& m = Modem();
  const TModemProfile& profile = modem::Profile();
  if (profile.CommPort == 0 || !m.CommPortOpen || m.PortId == nullptr) return;
  aLetBufferDrain(true);
  if (modem::IsSerialInterface()) {
    if ((profile.pFlags & mpCtsRtsFlow) != 0) m.PortId->SetRts(false);
    m.OutLimit = OutBuffSize;
  }
  // DTR keeps its state: the BBS goes on with the caller.
  m.PortId.reset();
  m.InBuf.clear();
}

void QvSavePort() {
  ModemState& m = Modem();
  if (modem::Profile().CommPort == 0 || !m.CommPortOpen || m.PortId == nullptr || !m.PortId->IsSerialPort()) {
    return;
  }
  aLetBufferDrain(false);
  m.ReleasedSpeed_bps = m.PortId->Speed();
  m.ReleasedFormat = m.PortId->Format();
  m.PortId.reset();  // the port never drops DTR on close
  m.PortReleased = true;
}

void QvRestorePort() {
  ModemState& m = Modem();
  if (!m.PortReleased) return;
  m.PortReleased = false;
  // What the caller typed before the shell is still the caller's.
  std::deque<unsigned char> received = std::move(m.InBuf);
  const bool opened = AsyncOpen(m.ReleasedSpeed_bps);
  m.InBuf = std::move(received);
  if (!opened) {
    m.CommPortOpen = false;
    NoteError("Unable to open communication port. Status = " + std::to_string(m.LastStatus));
    return;
  }
  if (m.ReleasedFormat != platform::LineFormat::k8N1) m.PortId->SetFormat(m.ReleasedFormat);
  m.PortId->SetDtr(true);
  m.PortId->SetRts(true);
}

platform::WaitSource CallerWaitSource() {
  platform::CallerDevice* port = Modem().PortId.get();
  if (port == nullptr) return {};
  platform::WaitSource line = port->ReadWaitSource();
  return platform::WaitSource{line.fd, [line_ready = std::move(line.ready)] {
                                return !Modem().InBuf.empty() || (line_ready && line_ready());
                              }};
}

namespace {
int AsyncLastStatus() { return Modem().LastStatus; }

platform::CallerTerminal AsyncTerminal() {
  const ModemState& m = Modem();
  return m.PortId ? m.PortId->Terminal() : platform::CallerTerminal{};
}
}  // namespace

const CommOperations& ModemOperations() {
  static const CommOperations ops = {
      .CharIn = aCharIn,
      .CharWaiting = aCharWaiting,
      .CommPressed = aCommPressed,
      .Connected = aConnected,
      .DteSpeed = aDteSpeed,
      .GetString = aGetString,
      .Is8Bits = aIs8Bits,
      .Online = aOnline,
      .PhoneIsRinging = aPhoneIsRinging,
      .AsyncWrite = aAsyncWrite,
      .ChangeTo7Bits = aChangeTo7Bits,
      .ChangeTo8Bits = aChangeTo8Bits,
      .CharOut = aCharOut,
      .ClearBuffer = aClearBuffer,
      .ClearPort = aClearPort,
      .DropDtr = aDropDtr,
      .LetBufferDrain = aLetBufferDrain,
      .SendModem = aSendModem,
      .SentToModem = aSentToModem,
      .SetCommSpeed = aSetCommSpeed,
      .StartAnsiTest = aStartAnsiTest,
      .TestForAnsi = aTestForAnsi,
      .ToggleDtr = aToggleDtr,
      .UseProtBuffer = aUseProtBuffer,
      .UseSmallBuffer = aUseSmallBuffer,
  };
  return ops;
}

void InstallModemDriver() {
  RegisterModemDriver(ModemDriver{ModemOperations(), AsyncOpen, AsyncLastStatus, AsyncTerminal});
  KeyReaderHooks().CallerWaitSource = CallerWaitSource;
  StartupHooks().AsyncClose = AsyncClose;
}

}  // namespace qv
