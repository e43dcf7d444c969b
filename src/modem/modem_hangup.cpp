// Hanging up (aDropDtr) and letting the output reach the caller first
// (aLetBufferDrain).
//
// A hang-up pulses DTR low, a little longer each time, until the carrier
// goes; from the 8th pulse on the modem is also told in words. A modem that
// still holds the line after ten pulses would keep the caller on (and the
// node busy) after the door has ended, so that ends the program instead.
#include <string>

#include "modem/modem_driver.h"
#include "modem/modem_line.h"
#include "data/lock_retry.h"
#include "platform/console.h"
#include "platform/timers.h"
#include "support/program_exit.h"
#include "records/qvtype_node.h"
#include "records/visit_state.h"

namespace qv {
namespace {

constexpr std::string_view kPausingText =
    ">  Pausing to empty the modem buffer before disconnect. Stand-by.  <";
constexpr std::uint8_t kPausingAttr = 0x78;
constexpr int kHangUpAttempts = 10;
constexpr int kFirstSpokenAttempt = 8;
constexpr std::int32_t kCommandGapMs = 50;
constexpr std::int32_t kSettleMs = 500;
constexpr std::uint16_t kDrainTics = 270;  // about 15 seconds
// What is left in a modem's own buffer, in bytes, when its port speed is
// locked above the connect rate.
constexpr std::int32_t kModemBufferBytes = 1536;
constexpr int kHangUpFailedExitCode = 1;

void SetDtrLine(platform::CallerDevice& port, bool up) {
  port.SetDtr(up);
  if (!modem::IsSerialInterface()) port.SetRts(true);
}

void TellModemToHangUp() {
  aSendModem("+++");
  QvDelay(kCommandGapMs);
  aSendModem("AT&C1&D2");
  QvDelay(kCommandGapMs);
  aSendModem("+++");
  QvDelay(kCommandGapMs);
  aSendModem("ATH0");
}

}  // namespace

void aLetBufferDrain(bool ExtraPause) {
  if (!modem::Carrier()) return;
  QvDrainOutBuffer(kDrainTics);
  if (!ExtraPause || (modem::Profile().pFlags & mpFixedRate) == 0) return;
  const std::int32_t bytes_per_s = Visit().ConnectRate / 10;
  const std::int32_t pause_s = bytes_per_s <= 0 ? 1 : kModemBufferBytes / bytes_per_s;
  modem::PauseTics(platform::SecsToTics(pause_s), true);
}

void aDropDtr(bool Wait) {
  if (Modem().PortId == nullptr) return;
  if (Wait && modem::Carrier()) {
    if ((Visit().NInfo.nFlags & niScreenWrite) != 0) {
      platform::CurrentConsole().FastCenter(kPausingText, 1, kPausingAttr);
    }
    aLetBufferDrain(true);
  }
  for (int attempt = 1; attempt <= kHangUpAttempts; ++attempt) {
    if (attempt >= kFirstSpokenAttempt) TellModemToHangUp();
    // The line may have been let go of by a fatal path while the modem was
    // told; there is nothing left to pulse then.
    platform::CallerDevice* port = Modem().PortId.get();
    if (port == nullptr) return;
    SetDtrLine(*port, false);
    QvDelay(200 * attempt + modem::Profile().DropDtrDelay);
    SetDtrLine(*port, true);
    QvDelay(kSettleMs);
    modem::FlushInput();
    port->FlushOutput();
    if (!modem::Carrier()) break;
  }
  // The carrier is read fresh from the line: no status to refresh.
  if (!modem::Carrier()) return;
  AsyncNoteInFile("Modem did not hangup. Delay set to: " + std::to_string(modem::Profile().DropDtrDelay));
  platform::CurrentConsole().NormalCursor();
  TerminateProgram(kHangUpFailedExitCode);
}

}  // namespace qv
