#include "door/fennick.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "door/msg_header_io.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "support/errprocs.h"
#include "support/program_exit.h"

namespace qv {

bool ChargeNetMail(std::int32_t& balance, std::int16_t cost) {
  const std::int32_t wide = cost;
  if (wide > balance) return false;
  // A negative cost raises the balance; one the field cannot hold is
  // refused like too little credit (the message is not sent, the balance
  // stays), never wrapped round to a large debt.
  const std::int64_t after = static_cast<std::int64_t>(balance) - wide;
  if (after > std::numeric_limits<std::int32_t>::max()) return false;
  balance = static_cast<std::int32_t>(after);
  return true;
}

std::string FennickHelpText() {
  return "\r\n"
         "Fennick v4.00\r\n"
         "Zeva Dizovav Evar\r\n"
         "\r\n"
         "Fennick must be run from the REZIVEZO.BAT file in order to operate\r\n";
}

void ProcessCommands(const std::string& S, bool& /*Ask*/) {
  if (S.size() >= 2 && S[1] == '?') {
    // The help is read after the program has ended: the local screen gives
    // the terminal back first, or the text would go down with it.
    platform::CurrentConsole().ReleaseScreen();
    const std::string text = FennickHelpText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    TerminateProgram(0);
  }
}

void CancelMsgHdr() { platform::CurrentFs().Delete(kMsgHeaderFile); }

DoorOutcome RunFennick(const DoorCollaborators& door, DoorState& state) {
  door.InitQuorvelDoor(ProcessCommands, "");

  if (platform::CurrentFs().ChangeDir(door.QvWorkDir()) != platform::kDosOk)
    LogFatalError("Error finding node directory", 0);

  ReadMsgHdr(state.MsgHdr);
  door.Write("@0E@");

  DoorOutcome outcome;
  std::int32_t balance = 0;
  if (!door.GetNodeAddress(state.NAddr, state.MAddr, state.Cost)) {
    CancelMsgHdr();
    outcome = DoorOutcome::kCancelled;
  } else if (balance = door.NetMailBalance(); ChargeNetMail(balance, state.Cost)) {
    door.SetNetMailBalance(balance);
    static_assert(sizeof state.MsgHdr.FidoTo == sizeof state.NAddr);
    static_assert(sizeof state.MsgHdr.FidoFrom == sizeof state.MAddr);
    std::memcpy(&state.MsgHdr.FidoTo, &state.NAddr, sizeof state.NAddr);
    std::memcpy(&state.MsgHdr.FidoFrom, &state.MAddr, sizeof state.MAddr);
    WriteMsgHdr(state.MsgHdr);
    outcome = DoorOutcome::kSent;
  } else {
    door.SendAndWait("@0E@You do not have enough credit to send a message there.");
    CancelMsgHdr();
    outcome = DoorOutcome::kNoCredit;
  }

  door.DoneQuorvelDoor();
  return outcome;
}

}  // namespace qv
