/*
 * Points the door's global state at a home directory given as a native path, so that a tool can
 * use the door's own data code on it. Open comes first: it works out the DOS path, loads the
 * configuration if there is one, and starts the ISAM engine; the node info calls rely on what it
 * set. Because that state is shared by the whole process, only one BbsHome can be in use at a
 * time.
 */
#include "bbs_home.h"

#include <filesystem>
#include <memory>

#include "data/data_state.h"
#include "data/isam/isam.h"
#include "data/isam/isam_engine.h"
#include "data/nodeinfo.h"
#include "data/shared_file.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"
#include "records/visit_state.h"

namespace qv::tool {

namespace fs = std::filesystem;

BbsHome::~BbsHome() {
  Data().NodeInfo.Reset();
  if (engine_) IsamResetEngine();
}

// Returns an empty string on success, otherwise the message to show.
std::string BbsHome::Open(const std::string& dir) {
  std::error_code ec;
  const fs::path abs = fs::absolute(dir, ec).lexically_normal();
  if (ec || !fs::is_directory(abs)) return "no directory " + dir;
  native_ = abs.string();
  while (native_.size() > 1 && native_.back() == '/') native_.pop_back();
  dos_ = platform::DosFormOfNative(native_, platform::DriveMapFromEnvironment());
  // Later names are appended directly to dos_, so it must end in a backslash.
  if (dos_.empty() || dos_.back() != '\\') dos_ += '\\';

  ResetVisitState();
  Data().NodeInfo.Reset();
  Data().File.Reset();
  Visit().HomePath = dos_;

  std::unique_ptr<platform::File> f;
  // A configuration that cannot be opened is passed over; one that opens but has the wrong length
  // is an error.
  if (platform::CurrentFs().Open(dos_ + "ZAVEVADI.DAT", platform::kModeSharedRead, f) == platform::kDosOk) {
    std::size_t got = 0;
    if (const int rc = f->Read(&config_, sizeof config_, got); rc != platform::kDosOk)
      return platform::FileErrorDetail(dos_ + "ZAVEVADI.DAT", rc);
    if (got != sizeof config_)
      return dos_ + "ZAVEVADI.DAT: cannot be read as a configuration (" + std::to_string(got) +
             " bytes, not " + std::to_string(sizeof config_) + ")";
    has_config_ = true;
  }
  Visit().MqConfig = config_;
  // Only the door's copy gets the fallback; config_ keeps what the file held.
  if (!has_config_ || config_.NodeInfoPath.size() == 0) Visit().MqConfig.NodeInfoPath = dos_;

  if (platform::CurrentFs().ToNative(Visit().MqConfig.NodeInfoPath.view()).empty())
    return "the configuration's NodeInfoPath " + Visit().MqConfig.NodeInfoPath.str() +
           " names a drive that QVDRIVES does not map";

  IsamResetEngine();
  // NoNet is replaced by MsNet, even when the configuration asks for it.
  const NetSupportType net = has_config_ && config_.Network != NoNet ? config_.Network : MsNet;
  if (BTInitIsam(net, 0x40000000, 0) <= 0) return "the ISAM engine does not start";
  engine_ = true;
  return "";
}

std::string BbsHome::NodeInfoName() const { return Visit().MqConfig.NodeInfoPath.str() + "NODEINFO.DAT"; }

std::string BbsHome::NodeInfoNative() const {
  const std::string native = platform::CurrentFs().ToNative(NodeInfoName());
  // Falls back to the DOS name, so the result is not empty.
  return native.empty() ? NodeInfoName() : native;
}

void BbsHome::OpenNodeInfo() { OpenNodeInfoFile(); }

// Returns false and opens nothing if the file is not there.
bool BbsHome::OpenExistingNodeInfo() {
  if (!platform::CurrentFs().Exists(NodeInfoName())) return false;
  OpenFile(Data().NodeInfo.NodeInfoFile, NodeInfoName(), kNodeInfoRecSize);
  return true;
}

std::string BbsHome::NodeDir(int node) const { return dos_ + "QVWORK\\NODE" + std::to_string(node) + "\\"; }

}  // namespace qv::tool
