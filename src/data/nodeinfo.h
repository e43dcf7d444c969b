// NODEINFO.DAT, the blackboard of node states every node of the BBS shares:
// record 0 is the system record (TMasterInfo), record n + 1 the state of
// node n (TNodeInfo), 241 bytes each; a complete file has 252 records.
//
// Every change of a record follows one pattern: read it with Lock true,
// change it in memory, write it back (which releases the lock). Reads without
// a lock are only for looking. Nothing here holds a record lock longer than
// one update, and nothing here reports an error to its caller: failures end
// the program (halt box for creation and completion, the shared-file layer's
// fatal errors for the record operations).
#pragma once

#include <cstdint>
#include <functional>

#include "data/shared_file.h"
#include "records/qvtype_node.h"

namespace qv {

inline constexpr int kNodeInfoRecords = 252;  // record 0 and nodes 0..250
inline constexpr int kNodeInfoNodes = kNodeInfoRecords - 1;

struct NodeInfoState {
  FileVar NodeInfoFile;  // open from start-up to the end of the program
  void Reset() { NodeInfoFile = FileVar{}; }
};

// Creates NODEINFO.DAT in MqConfig.NodeInfoPath if needed, opens it shared
// and completes a short file to 252 records.
void OpenNodeInfoFile();
void CloseNodeInfoFile();

void ReadMInfo(bool Lock);
void WriteMInfo();
void ReadNodeInfo(std::uint8_t NodeID, TNodeInfo& TempNInfo, bool Lock);
void ReadNInfo(bool Lock);
void WriteNInfo();
// The one way to change this node's record: read it locked, let `change`
// edit the fresh copy in NInfo, write it back (which releases the lock).
// Whatever another program changed in between is kept.
void UpdateNInfo(const std::function<void(TNodeInfo&)>& change);

// The current date and time as the records stamp them, both read on one
// day: a reading that straddles midnight is repeated.
DateTimeRec NowStamp();

// The records of a new file, stamped with the current date and time.
void InitNodeInfoRec(TNodeInfo& rec);
void InitMasterInfoRec(TMasterInfo& rec);

}  // namespace qv
