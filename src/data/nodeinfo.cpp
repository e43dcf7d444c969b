#include "data/nodeinfo.h"

#include <string>

#include "platform/dates.h"
#include "platform/file_system.h"
#include "support/errprocs.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

std::string NodeInfoName() {
  std::string name = Visit().MqConfig.NodeInfoPath.str() + "NODEINFO.DAT";
  return name.substr(0, kMaxFileRecName);
}

// Writes MInfo as record 0 of a file that has no usable one.
void WriteFreshMaster(platform::File& file) {
  InitMasterInfoRec(Visit().MInfo);
  if (file.Seek(0) != platform::kDosOk || file.Write(&Visit().MInfo, kNodeInfoRecSize) != platform::kDosOk) {
    HaltWithError("Error adding master record", "");
  }
}

// Reads the master record into MInfo (leaving the position at record 1) and
// writes a fresh node record as records 1 to 251. Node records already there
// are replaced; the master record stays as it was.
void AddNodesToNodeInfo(FileVar& f) {
  ReadFile(f, 0, Visit().MInfo, false);
  InitNodeInfoRec(Visit().NInfo);
  for (int rec = 1; rec <= kNodeInfoNodes; ++rec) {
    if (f.Handle->Write(&Visit().NInfo, kNodeInfoRecSize) != platform::kDosOk) {
      HaltWithError("Error adding node", std::to_string(rec));
    }
  }
}

void CreateNodeInfoFile(const std::string& name) {
  FileVar f;
  f.Name = name;
  f.RecSize = kNodeInfoRecSize;
  if (platform::CurrentFs().Create(name, f.Handle) != platform::kDosOk) {
    HaltWithError("Unable to create nodeinfo file", "");
  }
  WriteFreshMaster(*f.Handle);
  AddNodesToNodeInfo(f);
  // Closing is where DOS would report data it could not put on the disk.
  if (f.Handle->Sync() != platform::kDosOk) HaltWithError("Error closing nodeinfo", "");
  f.Handle.reset();
}

}  // namespace

DateTimeRec NowStamp() {
  DateTimeRec now;
  platform::Date before;
  do {
    before = platform::Today();
    now.T = platform::CurrentTime();
    now.D = platform::Today();
  } while (now.D != before);
  return now;
}

void InitNodeInfoRec(TNodeInfo& rec) {
  rec = {};  // every field of the record is zero-initialised
  rec.LockConf1 = -1;
  rec.LockConf2 = -1;
  rec.PrevCaller = "Initialized";
  rec.PrevLogOff = NowStamp();
  rec.nFlags = niScreenWrite;
  rec.NodeStatus = nsDown;
  rec.SysWindow = swOrigWindow;
}

void InitMasterInfoRec(TMasterInfo& rec) {
  rec = {};  // every field of the record is zero-initialised
  rec.VersionId = "4.00";
  rec.TempReset = NowStamp();
}

void OpenNodeInfoFile() {
  const std::string name = NodeInfoName();
  if (!platform::CurrentFs().Exists(name)) CreateNodeInfoFile(name);

  FileVar& f = Data().NodeInfo.NodeInfoFile;
  OpenFile(f, name, kNodeInfoRecSize);
  std::uint64_t size = 0;
  if (const int code = f.Handle->Size(size); code != platform::kDosOk) {
    LogFatalFileError("Error reading file " + f.Name, code, f.Name);
  }
  if (size >= static_cast<std::uint64_t>(kNodeInfoRecords) * kNodeInfoRecSize) return;
  // A file too short even for the master record gets a fresh one: there is
  // nothing in it to keep, and the node records need a master to sit behind.
  if (size < kNodeInfoRecSize) WriteFreshMaster(*f.Handle);
  AddNodesToNodeInfo(f);
}

void CloseNodeInfoFile() { CloseFile(Data().NodeInfo.NodeInfoFile); }

void ReadMInfo(bool Lock) { ReadFile(Data().NodeInfo.NodeInfoFile, 0, Visit().MInfo, Lock); }

void WriteMInfo() { WriteFile(Data().NodeInfo.NodeInfoFile, 0, Visit().MInfo); }

void ReadNodeInfo(std::uint8_t NodeID, TNodeInfo& TempNInfo, bool Lock) {
  ReadFile(Data().NodeInfo.NodeInfoFile, NodeID + 1, TempNInfo, Lock);
}

void ReadNInfo(bool Lock) { ReadNodeInfo(Visit().MqConfig.NodeId, Visit().NInfo, Lock); }

void WriteNInfo() { WriteFile(Data().NodeInfo.NodeInfoFile, Visit().MqConfig.NodeId + 1, Visit().NInfo); }

void UpdateNInfo(const std::function<void(TNodeInfo&)>& change) {
  ReadNInfo(true);
  change(Visit().NInfo);
  WriteNInfo();
}

}  // namespace qv
