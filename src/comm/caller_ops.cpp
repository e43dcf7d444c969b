#include "comm/caller_ops.h"

#include <string>

#include "comm/caller_ops_local.h"
#include "platform/console.h"
#include "support/errprocs.h"
#include "support/program_exit.h"
#include "support/std_out.h"
#include "records/visit_state.h"

namespace qv {

bool CommTableComplete(const CommOperations& o) {
  return o.CharIn && o.CharWaiting && o.CommPressed && o.Connected && o.DteSpeed && o.GetString &&
         o.Is8Bits && o.Online && o.PhoneIsRinging && o.AsyncWrite && o.ChangeTo7Bits && o.ChangeTo8Bits &&
         o.CharOut && o.ClearBuffer && o.ClearPort && o.DropDtr && o.LetBufferDrain && o.SendModem &&
         o.SentToModem && o.SetCommSpeed && o.StartAnsiTest && o.TestForAnsi && o.ToggleDtr &&
         o.UseProtBuffer && o.UseSmallBuffer;
}

CommState::CommState() : Ops(LocalOperations()) {}

void CommState::Reset() { *this = CommState(); }

CommState& Comm() {
  static CommState state;
  return state;
}

bool InstallCommOperations(const CommOperations& ops) {
  if (!CommTableComplete(ops)) return false;
  Comm().Ops = ops;
  return true;
}

void MakeLocalActive() { Comm().Ops = LocalOperations(); }

bool MakeCommActive() {
  const std::optional<ModemDriver>& modem = Comm().Modem;
  return modem && InstallCommOperations(modem->Variants);
}

bool RegisterModemDriver(const ModemDriver& driver) {
  if (!CommTableComplete(driver.Variants) || !driver.AsyncOpen || !driver.LastStatus) return false;
  Comm().Modem = driver;
  return true;
}

platform::CallerTerminal CallerTerminalFacts() {
  const std::optional<ModemDriver>& modem = Comm().Modem;
  return modem && modem->Terminal ? modem->Terminal() : platform::CallerTerminal{};
}

namespace {

[[noreturn]] void PortOpenFailed(int status) {
  // The display is not bound to the caller yet, so this reaches the local
  // screen.
  RefuseRun("Unable to open communication port. Status = " + std::to_string(status), 0);
}

}  // namespace

void InitializeComm() {
  // The serial layer never probes for PS/2 machines here, so there is no
  // detection mode to set.
  const TZaveVadiRec& config = Visit().MqConfig;
  if (config.ModemProfile.CommPort == 0 || config.NodeId == 0) {
    // NodeId 0 with a port configured does not set gfOnLocally: Online is
    // then false from the start, and every prompt returns at once.
    MakeLocalActive();
    return;
  }
  if (!MakeCommActive()) PortOpenFailed(kNoModemDriverStatus);
  const ModemDriver& modem = *Comm().Modem;
  if (!modem.AsyncOpen(config.ModemProfile.InitBaud)) PortOpenFailed(modem.LastStatus());
}

}  // namespace qv
