#include "visit/node_paths.h"

#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "data/auto_node.h"
#include "records/visit_state.h"

namespace qv {

namespace {

std::string CurrentDir() {
  std::string dir;
  platform::CurrentFs().GetCurrentDir(dir);
  return dir;
}

}  // namespace

void InitNodePaths(std::uint8_t& node) {
  VisitState& v = Visit();
  platform::FileSystem& fs = platform::CurrentFs();
  const std::string started_in = CurrentDir();
  const std::string ns = platform::GetEnvironmentString("QVNODEID").substr(0, 4);
  const std::size_t p = started_in.find(kNodeDirMark);  // case-sensitive, as DOS names are stored

  if (Str2Byte(ns, node)) {
    if (p != std::string::npos) fs.ChangeDir("..\\..");
  } else if (std::uint8_t from_dir = 0;
             p != std::string::npos && Str2Byte(started_in.substr(p + kNodeDirMark.size(), 4), from_dir)) {
    node = from_dir;
    fs.ChangeDir("..\\..");
  } else if (!ns.empty() && (ns[0] == 'A' || ns[0] == 'a')) {
    GetNextAutoNode(node);
  } else {
    v.UseZavevadiNode = true;
  }

  std::string home = CurrentDir();
  if (home.empty() || home.back() != '\\') home += '\\';
  // Every shared file is named from here; a cut path would name other files.
  if (home.size() > kMaxHomePath) FatalError("Path too long: " + home);
  v.HomePath = home;
}

void QvWorkDir(std::string& S) {
  // Start-up has made sure that NodeDir, this and a backslash, fits its 67.
  S = Visit().HomePath + std::string(kNodeDirMark) + std::to_string(Visit().MqConfig.NodeId);
}

std::string QvWorkDir() {
  std::string s;
  QvWorkDir(s);
  return s;
}

bool EraseFile(std::string_view name) { return platform::CurrentFs().Delete(name) == platform::kDosOk; }

}  // namespace qv
