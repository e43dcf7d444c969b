/*
 * Takes a node's record through a caller's visit: a claim marks it taken, a log-in fills it, and a
 * log-out empties it for the next caller. Each step edits a local copy read under lock, and the
 * write gives the lock back. Log-in and log-out then make a second, separate update to the system
 * record, so for a moment the two records can disagree.
 */
#include "data/node_visit.h"

#include <span>

#include "data/data_state.h"
#include "data/nodeinfo.h"
#include "data/shared_file.h"
#include "platform/dates.h"
#include "records/flags.h"

namespace qv {
namespace {

constexpr std::int32_t kVisitFlags = niOnLocally | niKybd;

FileVar& NodeInfoFile() { return Data().NodeInfo.NodeInfoFile; }

std::int32_t RecordOffset(std::uint8_t node) {
  return (node + 1) * static_cast<std::int32_t>(kNodeInfoRecSize);
}

// The system record's change for a visit, under its own lock.
void ChangeActive(std::uint8_t node, bool active) {
  TMasterInfo master;
  ReadFile(NodeInfoFile(), 0, master, true);
  if (active) {
    bsSetBit(std::span<std::uint8_t>(master.ActiveNodes), node);
    ++master.TotalCalls;
  } else {
    bsClearBit(std::span<std::uint8_t>(master.ActiveNodes), node);
  }
  WriteFile(NodeInfoFile(), 0, master);
}

}  // namespace

bool NodeIsFree(const TNodeInfo& rec) {
  const bool nobody = rec.NodeStatus == nsDown || rec.NodeStatus == nsUp;
  return nobody && (rec.nFlags & (niStayDown | niBringDown)) == 0;
}

bool ClaimFreeNode(std::uint8_t first, std::uint8_t last, std::uint8_t& node) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop
  // when last is 255.
  for (int n = first; n <= last; ++n) {
    TNodeInfo rec;
    ReadNodeInfo(static_cast<std::uint8_t>(n), rec, true);
    if (!NodeIsFree(rec)) {
      // A busy node's record is not written back, so its lock has to be released by hand; for node
      // 1 the locked range starts at 2 * 241 = 482.
      UnLockDosRecord(*NodeInfoFile().Handle, RecordOffset(static_cast<std::uint8_t>(n)), kNodeInfoRecSize,
                      NodeInfoFile().Name);
      continue;
    }
    rec.NodeStatus = nsSigningOn;
    WriteFile(NodeInfoFile(), n + 1, rec);
    node = static_cast<std::uint8_t>(n);
    return true;
  }
  return false;
}

void LogInNode(std::uint8_t node, const NodeLogin& login) {
  TNodeInfo rec;
  ReadNodeInfo(node, rec, true);
  rec.NodeStatus = nsLoggedIn;
  rec.UserStatus = usInDoor;
  rec.CallersName = login.CallersName;
  rec.From = login.From;
  rec.Security = login.Security;
  rec.UserID = login.UserID;
  rec.BaudRate = login.Local ? 0 : login.BaudRate;
  rec.nFlags = (rec.nFlags & ~kVisitFlags) | (login.Local ? kVisitFlags : 0);
  const DateTimeRec now = NowStamp();
  rec.TimeCalled = now;
  platform::IncDateTime(now, rec.TimeOff, 0, login.Minutes * 60);
  WriteFile(NodeInfoFile(), node + 1, rec);
  ChangeActive(node, true);
}

void LogOutNode(std::uint8_t node) {
  TNodeInfo rec;
  ReadNodeInfo(node, rec, true);
  // This has to come before the name is emptied below; with no name in the record, the earlier
  // PrevCaller stays.
  if (rec.CallersName.size() > 0) rec.PrevCaller = rec.CallersName.view();
  rec.PrevLogOff = NowStamp();
  rec.CallersName = "";
  rec.From = "";
  rec.UserID = 0;
  rec.BaudRate = 0;
  rec.nFlags &= ~kVisitFlags;
  rec.NodeStatus = nsUp;
  rec.UserStatus = usNone;
  WriteFile(NodeInfoFile(), node + 1, rec);
  ChangeActive(node, false);
}

bool NodeIsActive(std::uint8_t node) {
  TMasterInfo master;
  ReadFile(NodeInfoFile(), 0, master, false);
  return bsBitIsSet(std::span<const std::uint8_t>(master.ActiveNodes), node);
}

}  // namespace qv
