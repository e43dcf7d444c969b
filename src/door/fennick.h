// The door's main flow: take the visit over, read the message header, let the
// caller choose a destination, charge it against the netmail credit, write or
// delete REZIVEZO.DAT, hand the visit back.
//
// The flow is written over its collaborators (start-up, the address dialogue,
// shutdown, the caller's display) so that it runs end to end with stand-ins
// in tests and with the real subsystems in the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "door/msg_header.h"
#include "visit/startup.h"
#include "records/qvtype_basic.h"

namespace qv {

struct DoorCollaborators {
  // Start-up: returns only with the visit fully set up (ends the program
  // itself on failure). Calls the callback for every option argument.
  std::function<void(const CommandLineProc& clp, const std::string& promptfile)> InitQuorvelDoor;
  // The node work directory, HomePath + "QVWORK\NODE<n>", no trailing backslash.
  std::function<std::string()> QvWorkDir;
  // The destination dialogue: true with an address that exists and its cost.
  std::function<bool(NodeAddressType& NAddr, NodeAddressType& MAddr, std::int16_t& Cost)> GetNodeAddress;
  // Text to the caller's display (colour codes honoured).
  std::function<void(std::string_view)> Write;
  // Text and a line end, then a wait for the caller's acknowledgement.
  std::function<void(std::string_view)> SendAndWait;
  // Shutdown: hands the visit back to the BBS.
  std::function<void()> DoneQuorvelDoor;
  // The caller's netmail credit, in hundredths (User.NetMailBalance), read
  // and written by value: the field sits unaligned in its packed record.
  std::function<std::int32_t()> NetMailBalance;
  std::function<void(std::int32_t)> SetNetMailBalance;
};

// What the flow decided, for the caller of RunFennick and for tests.
enum class DoorOutcome { kSent, kNoCredit, kCancelled };

// The main flow's state (all zero at program start).
struct DoorState {
  TMsgHeader MsgHdr{};
  NodeAddressType NAddr{};
  NodeAddressType MAddr{};
  std::int16_t Cost = 0;
};

// The credit rule: the cost, widened to 32 bits, must not exceed the balance
// (both signed). On success the balance is reduced by the cost. A negative
// cost that would carry the balance past 2147483647 is refused as well: the
// result must fit the 32-bit field the BBS reads back.
bool ChargeNetMail(std::int32_t& balance, std::int16_t cost);

// Deletes REZIVEZO.DAT in the current directory (the node work directory):
// the message is cancelled. A file that cannot be deleted stays as it is.
void CancelMsgHdr();

// The command-line callback: "?" as the second character shows the help text
// and ends the program with exit code 0; anything else is ignored.
void ProcessCommands(const std::string& S, bool& Ask);
// The help text ProcessCommands writes.
std::string FennickHelpText();

// Runs the whole flow once; ends normally with the outcome (the program then
// exits with 0). Fatal errors end the program through the error reporter.
DoorOutcome RunFennick(const DoorCollaborators& door, DoorState& state);

}  // namespace qv
