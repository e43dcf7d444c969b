// A BBS home directory as qvtool's BBS-side commands (node, serve) use it:
// its DOS form through QVDRIVES, its configuration when it has one, and
// NODEINFO.DAT where the configuration's NodeInfoPath puts it (the home
// directory when there is no configuration).
//
// The record locks are always taken: with the configuration's network
// variant, or MS-Net's timing when it says NoNet (the door then takes none,
// but two runs of qvtool, or a launcher and qvtool, still never interleave).
#pragma once

#include <string>

#include "records/qvtype.h"

namespace qv::tool {

class BbsHome {
 public:
  BbsHome() = default;
  ~BbsHome();  // closes NODEINFO.DAT and stops the engine
  BbsHome(const BbsHome&) = delete;
  BbsHome& operator=(const BbsHome&) = delete;

  // Takes `dir` (native) as the home directory: sets HomePath, reads
  // ZAVEVADI.DAT when it is there and starts the engine. "" on success.
  std::string Open(const std::string& dir);

  // NODEINFO.DAT opened as the door opens it: created with the system record
  // and the records of nodes 0 to 250 when missing, completed when short.
  void OpenNodeInfo();
  // Opened only when it exists, never changed; false when missing.
  bool OpenExistingNodeInfo();
  std::string NodeInfoName() const;    // DOS form
  std::string NodeInfoNative() const;  // for messages

  const std::string& Native() const { return native_; }
  const std::string& Dos() const { return dos_; }  // ends in a backslash
  bool HasConfig() const { return has_config_; }
  const TZaveVadiRec& Config() const { return config_; }
  // HomePath + "QVWORK\NODE<n>\", the node's work directory.
  std::string NodeDir(int node) const;

 private:
  std::string native_, dos_;
  bool has_config_ = false;
  TZaveVadiRec config_{};
  bool engine_ = false;
};

}  // namespace qv::tool
