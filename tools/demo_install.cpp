#include "demo_install.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_engine.h"
#include "data/isam/isam_net.h"
#include "data/security_profiles.h"
#include "data/user_database.h"
#include "door/msg_header.h"
#include "handoff_files.h"
#include "nodelist/nodelist_compiler.h"
#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "platform/file_system.h"
#include "platform/native_file_io.h"
#include "platform/path_reason.h"
#include "platform/process.h"
#include "prompts_file.h"
#include "prompts_source.h"
#include "data/nodeinfo.h"
#include "records/qvtype.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "data/node_visit.h"
#include "records/flags.h"

namespace qv::tool {

namespace {

namespace fs = std::filesystem;

// The demo's home directory as the BBS's records name it.
constexpr const char* kHome = "C:\\";
// The demo visit's time and the caller's page length.
constexpr int kDemoMinutes = 45;

struct DemoUser {
  const char* name;
  const char* alias;
  const char* from;
  const char* sec;
  std::int32_t id;
  std::int32_t credit;
};

// The caller of the demo visit is the first one.
constexpr DemoUser kUsers[] = {
    {"Demo Caller", "Demo", "Springfield, USA", "USER", 2, 500},
    {"Demo Sysop", "Sysop", "Springfield, USA", "SYSOP", 1, 100000},
    {"Ann Example", "", "Shelbyville, USA", "USER", 3, 0},
    {"Bob Sample", "Bobby", "Capital City, USA", "USER", 4, 2500},
};

template <class R>
std::string WriteRecords(const std::string& dos_path, const R* recs, std::size_t n) {
  std::unique_ptr<platform::File> f;
  if (int rc = platform::CurrentFs().Create(dos_path, f); rc != platform::kDosOk)
    return "cannot create " + platform::FileErrorDetail(dos_path, rc) + " (DOS error " + std::to_string(rc) + ")";
  if (int rc = f->Write(recs, sizeof(R) * n); rc != platform::kDosOk)
    return "cannot write " + platform::FileErrorDetail(dos_path, rc) + " (DOS error " + std::to_string(rc) + ")";
  return "";
}

std::string WriteText(const std::string& dos_path, const std::string& text) {
  std::unique_ptr<platform::File> f;
  if (int rc = platform::CurrentFs().Create(dos_path, f); rc != platform::kDosOk)
    return "cannot create " + platform::FileErrorDetail(dos_path, rc) + " (DOS error " + std::to_string(rc) + ")";
  if (int rc = f->Write(text.data(), text.size()); rc != platform::kDosOk)
    return "cannot write " + platform::FileErrorDetail(dos_path, rc) + " (DOS error " + std::to_string(rc) + ")";
  return "";
}

std::string ReadSource(const std::string& path, std::string& out) {
  if (const int err = platform::ReadNativeWhole(path, out)) return "cannot read " + platform::PathErrno(path, err);
  return "";
}

TZaveVadiRec DemoConfig() {
  TZaveVadiRec c{};
  c.MQVersion = "4.00";
  c.SysopName = "Demo Sysop";
  c.BBSName = "Fennick Demo BBS";
  c.Phone = "1-555-555-0100";
  c.FileDataBasePath = kHome;
  c.UserDataBasePath = kHome;
  c.NodeInfoPath = kHome;
  c.BatchFilePath = kHome;
  c.ModemFilePath = kHome;
  c.ChatFilePath = kHome;
  c.LanguagePath = kHome;
  c.NewuserSec = "USER";
  c.MonitorType = sColor;
  // Several nodes share the demo's data (the launcher serves callers on
  // nodes of their own), so every node locks as the README asks.
  c.Network = MsNet;
  c.NodeId = 1;
  c.SecTries = 3;
  c.MaxFileAreas = 16;
  c.MaxConfAreas = 16;
  c.DateFormat = "mm/dd/yy";
  c.TimeFormat = "hh:mm";
  c.ModemProfile.CommPort = 0;  // a local visit: no modem on this node
  return c;
}

TUserRec DemoUserRecord(const DemoUser& u) {
  TUserRec r{};
  r.UserName = u.name;
  r.Alias = u.alias;
  r.From = u.from;
  r.SecLevel = u.sec;
  r.UserID = u.id;
  r.NetMailBalance = u.credit;
  r.Xpert = elNovice;
  r.ScreenDisplay = sdColor;
  r.Language = "";
  return r;
}

std::string BuildUserDatabase() {
  IsamResetEngine();
  if (BTInitIsam(Visit().MqConfig.Network, 0x40000000, 0) <= 0) return "the ISAM engine does not start";
  IsamInstallNetModule();
  Data().UserDb.Reset();
  if (!OpenUserDatabase()) return "cannot create the user database ALLUSERS";
  std::string problem;
  for (const DemoUser& u : kUsers) {
    const TUserRec rec = DemoUserRecord(u);
    std::int32_t ref = 0;
    if (!Data().UserDb.UserDb->AddRecord(ref, AsRecord(rec))) problem = std::string("cannot add user ") + u.name;
  }
  CloseUserDatabase();
  Data().UserDb.Reset();
  IsamResetEngine();
  return problem;
}

// SYSINFO.DAT of a local visit: 45 minutes left, ANSI colour, no type-ahead.
std::string DemoSysInfo() {
  SysInfoFields f;
  f.Local = true;
  f.CallerName = kUsers[0].name;
  f.MinutesLeft = kDemoMinutes;
  return SysInfoText(f);
}

TMsgHeader DemoMessage() { return NewMessageHeader("Demo Caller", 2, "John Smith", "Hello from the Fennick demo"); }

// SECLEVEL.DAT with the two profiles the demo users have. Every node, door
// and menu item is open to both; the sysop's profile also grants sysop access.
std::string BuildDemoSecurityLevels(const TZaveVadiRec& cfg) {
  const std::uint32_t size = SecRecSize(cfg.MaxConfAreas, cfg.MaxFileAreas);
  std::vector<std::uint8_t> file;
  for (const char* name : {"USER", "SYSOP"}) {
    TSecRec r{};
    r.ProfileName = name;
    r.ProfileType = ptFullProfile;
    r.DisplayName = name;
    std::memset(r.NodeAccess, 0xFF, sizeof r.NodeAccess);
    std::memset(r.DoorAccess, 0xFF, sizeof r.DoorAccess);
    std::memset(r.MenuItemAccess, 0xFF, sizeof r.MenuItemAccess);
    r.SysopStatus = std::string_view(name) == "SYSOP" ? saYes : saNo;
    r.DailyTimeLimit = std::string_view(name) == "SYSOP" ? 1440 : 60;
    r.MaxConfAreas = cfg.MaxConfAreas;
    r.MaxFileAreas = cfg.MaxFileAreas;
    std::vector<std::uint8_t> rec(size, 0);
    std::memcpy(rec.data(), &r, sizeof r);
    file.insert(file.end(), rec.begin(), rec.end());
  }
  return WriteRecords("C:\\SECLEVEL.DAT", file.data(), file.size());
}

// NODEINFO.DAT as the BBS leaves it with the caller on node 1: created as
// the door creates it (every node down), then node 1 logged in for the
// caller with 45 minutes left, as the BBS does when the visit starts (demo.sh
// does it again right before it runs the door).
std::string BuildDemoNodeInfo() {
  IsamResetEngine();
  if (BTInitIsam(MsNet, 0x40000000, 0) <= 0) return "the ISAM engine does not start";
  Visit().MqConfig.NodeInfoPath = kHome;
  OpenNodeInfoFile();
  NodeLogin login;
  login.CallersName = kUsers[0].name;
  login.From = kUsers[0].from;
  login.Security = kUsers[0].sec;
  login.UserID = kUsers[0].id;
  login.Local = true;
  login.Minutes = kDemoMinutes;
  LogInNode(1, login);
  ReadMInfo(true);
  Visit().MInfo.TotalUsers = static_cast<std::int32_t>(std::size(kUsers));
  WriteMInfo();
  ReadNInfo(true);
  Visit().NInfo.CurStatus = "Writing netmail";
  WriteNInfo();
  CloseNodeInfoFile();
  Data().NodeInfo.Reset();
  IsamResetEngine();
  return "";
}

// QUORVEL.PRM from the shipped English prompt source (and its RIP half).
std::string BuildDemoPrompts(const std::string& source_dir) {
  std::string ansi_text, rip_text, error;
  std::string problem;
  if (!(problem = ReadSource(source_dir + "/prompts/ENGLISH.TXT", ansi_text)).empty()) return problem;
  if (!(problem = ReadSource(source_dir + "/prompts/ENGLISH.RIP", rip_text)).empty()) return problem;
  std::vector<PromptEntry> ansi, rip;
  if (!ParsePromptSource(ansi_text, ansi, error)) return "prompts/ENGLISH.TXT: " + error;
  if (!ParsePromptSource(rip_text, rip, error)) return "prompts/ENGLISH.RIP: " + error;
  const std::vector<std::uint8_t> file = BuildPromptFile(ansi, &rip);
  return WriteRecords("C:\\QUORVEL.PRM", file.data(), file.size());
}

}  // namespace

std::string DemoDriveMap(const std::string& dir) { return "C=" + fs::absolute(dir).lexically_normal().string(); }

std::string BuildDemoInstallation(const DemoOptions& options) {
  std::error_code ec;
  fs::create_directories(options.Dir, ec);
  if (ec) return "cannot create " + options.Dir + ": " + ec.message();
  // Everything below is written under the BBS's own DOS paths on drive C.
  if (!platform::SetProcessEnvironment("QVDRIVES", DemoDriveMap(options.Dir)))
    return "cannot set QVDRIVES";
  auto& fsys = platform::CurrentFs();
  for (const char* d : {"C:\\QVWORK", "C:\\QVWORK\\NODE1"}) {
    if (!fsys.DirExists(d)) {
      if (const int rc = fsys.MakeDir(d); rc != platform::kDosOk) return "cannot create " + platform::FileErrorDetail(d, rc);
    }
  }

  ResetVisitState();
  Visit().MqConfig = DemoConfig();
  std::string problem;
  if (!(problem = WriteRecords("C:\\ZAVEVADI.DAT", &Visit().MqConfig, 1)).empty()) return problem;

  TLangDesc lang{};
  lang.Language = "ENGLISH";
  lang.Description = "English";
  lang.YesChar = 'Y';
  lang.NoChar = 'N';
  if (!(problem = WriteRecords("C:\\LANGDESC.DAT", &lang, 1)).empty()) return problem;

  std::vector<unsigned char> filelock(26, 0);
  if (!(problem = WriteRecords("C:\\FILELOCK.DAT", filelock.data(), filelock.size())).empty()) return problem;

  if (!(problem = BuildDemoSecurityLevels(Visit().MqConfig)).empty()) return problem;
  if (!(problem = BuildDemoNodeInfo()).empty()) return problem;
  if (!(problem = BuildUserDatabase()).empty()) return problem;

  NodeListCompileOptions nl;
  nl.NodeListPath = options.SourceDir + "/NODELIST.001";
  nl.CostPath = options.SourceDir + "/COST.CFG";
  nl.OutDir = fs::absolute(options.Dir).string();
  const NodeListCompileResult compiled = CompileNodeList(nl);
  if (compiled.Status != NodeListCompileStatus::kOk) return "nodelist: " + compiled.Error;

  if (!(problem = BuildDemoPrompts(options.SourceDir)).empty()) return problem;

  // The door shows its help file from the current directory, which is the
  // node's work directory while the dialogue runs.
  std::string help;
  if (!(problem = ReadSource(options.SourceDir + "/NMAIL.BBS", help)).empty()) return problem;
  if (!(problem = WriteText("C:\\QVWORK\\NODE1\\NMAIL.BBS", help)).empty()) return problem;
  // The same help for the nodes a launcher prepares (qvtool serve --copy).
  if (!(problem = WriteText("C:\\NMAIL.BBS", help)).empty()) return problem;

  TUserRec caller = DemoUserRecord(kUsers[0]);
  caller.NetMailBalance = options.CallerCredit;
  caller.LinesPerPage = options.LinesPerPage;  // a remote caller's screen pages
  if (options.HotKeys) caller.UFlags |= ufHotKey;
  if (!(problem = WriteRecords("C:\\QVWORK\\NODE1\\USERREC.BIN", &caller, 1)).empty()) return problem;
  if (!(problem = WriteText("C:\\QVWORK\\NODE1\\SYSINFO.DAT", DemoSysInfo())).empty()) return problem;
  const TMsgHeader msg = DemoMessage();
  if (!(problem = WriteRecords("C:\\QVWORK\\NODE1\\REZIVEZO.DAT", &msg, 1)).empty()) return problem;
  return "";
}

}  // namespace qv::tool
