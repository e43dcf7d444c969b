// The BBS's side of NODEINFO.DAT around a visit: what the BBS writes into a
// node's record before it starts a door for a caller, and after the caller
// has gone. The door only reads these fields (TimeOff every 10 seconds,
// niOnLocally, BaudRate, Security); a launcher that stands in for the BBS,
// and the sysop's tool, change them here.
//
// Every change is the lock-read-change-write of nodeinfo.h on one record;
// the system record's set of active nodes is changed the same way, after the
// node's own record, never with both locked at once. Fields a visit does not
// own are carried through unchanged. NODEINFO.DAT must be open
// (OpenNodeInfoFile); failures are the shared-file layer's fatal errors.
//
// Must never: touch the globals NInfo and MInfo of a running door, or hold
// a record lock beyond one update.
#pragma once

#include <cstdint>
#include <string>

#include "records/qvtype_node.h"

namespace qv {

// A caller coming onto a node, as the BBS knows the caller.
struct NodeLogin {
  std::string CallersName;
  std::string From;
  std::string Security;  // the caller's security profile (TUserRec.SecLevel)
  std::int32_t UserID = 0;
  bool Local = true;          // at the node's own keyboard
  std::int32_t BaudRate = 0;  // the connect speed; 0 for a local caller
  std::int32_t Minutes = 60;  // time left in this call, from now
};

// Node numbers a launcher may hand out.
inline constexpr int kFirstNode = 1;
inline constexpr int kLastNode = 250;

// A node with nobody on it: down or waiting for a caller, and not held down
// by the sysop (niStayDown, niBringDown).
bool NodeIsFree(const TNodeInfo& rec);

// Takes the first free node of first..last for a caller: its record goes to
// nsSigningOn under the record's lock, so that two launchers never take the
// same node. false (nothing changed) when every one is busy.
bool ClaimFreeNode(std::uint8_t first, std::uint8_t last, std::uint8_t& node);

// The caller is on `node`: status nsLoggedIn, in a door; name, where from,
// profile and id; TimeCalled now and TimeOff now + Minutes; the speed and
// niOnLocally/niKybd (the local keyboard types for a local caller only);
// then the node's bit in the system record's ActiveNodes and one more call
// in TotalCalls.
void LogInNode(std::uint8_t node, const NodeLogin& login);

// The caller has left `node`: PrevCaller and PrevLogOff now, the caller's
// fields emptied, the node waiting for the next caller (nsUp, usNone); then
// its bit in ActiveNodes cleared.
void LogOutNode(std::uint8_t node);

// The node's bit in the system record's ActiveNodes (read without a lock).
bool NodeIsActive(std::uint8_t node);

}  // namespace qv
