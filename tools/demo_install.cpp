#include "demo_install.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_engine.h"
#include "data/security_profiles.h"
#include "data/user_database.h"
#include "door/msg_header.h"
#include "nodelist/nodelist_compiler.h"
#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "prompts_file.h"
#include "prompts_source.h"
#include "data/nodeinfo.h"
#include "records/qvtype.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv::tool {

namespace {

namespace fs = std::filesystem;

// The demo's home directory as the BBS's records name it.
constexpr const char* kHome = "C:\\";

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
    return "cannot create " + dos_path + " (DOS error " + std::to_string(rc) + ")";
  if (int rc = f->Write(recs, sizeof(R) * n); rc != platform::kDosOk)
    return "cannot write " + dos_path + " (DOS error " + std::to_string(rc) + ")";
  return "";
}

std::string WriteText(const std::string& dos_path, const std::string& text) {
  std::unique_ptr<platform::File> f;
  if (int rc = platform::CurrentFs().Create(dos_path, f); rc != platform::kDosOk)
    return "cannot create " + dos_path + " (DOS error " + std::to_string(rc) + ")";
  if (int rc = f->Write(text.data(), text.size()); rc != platform::kDosOk)
    return "cannot write " + dos_path + " (DOS error " + std::to_string(rc) + ")";
  return "";
}

std::string ReadSource(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  c.Network = NoNet;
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
  if (BTInitIsam(NoNet, 0x40000000, 0) <= 0) return "the ISAM engine does not start";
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
  const std::vector<std::string> lines = {
      "COM0",         // 1
      "LOCAL",        // 2: the caller sits at the node's keyboard
      "8",            // 3: data bits
      "Y",            // 4: ANSI
      "Demo Caller",  // 5
      "45",           // 6: minutes left
      "0",            // 7: banked minutes
      "", "",         // 8, 9
      "N",            // 10
      "", "", "", "", "",  // 11-15
      "",             // 16: no type-ahead
      "",             // 17
      "",             // 18: the default language
      platform::TimeToTimeString("hh:mm", platform::CurrentTime()) + " " +
          platform::DateToDateString("mm/dd/yy", platform::Today()),  // 19: last new files
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

TMsgHeader DemoMessage() {
  TMsgHeader m{};
  m.MagicNumber = 0x4D534748;
  m.MsgNumber = 1;
  m.Orig = "Demo Caller";
  m.OrigUserID = 2;
  m.Dest = "John Smith";
  m.Subject = "Hello from the Fennick demo";
  m.Network = "FidoNet";
  m.MsgTime.D = platform::Today();
  m.MsgTime.T = platform::CurrentTime();
  m.ReadTime.D = platform::BadDate;
  m.ReadTime.T = -1;
  m.mFlags = mfPrivate;
  m.MsgBytes = 120;
  return m;
}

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

// NODEINFO.DAT as the BBS leaves it with the caller on node 1: logged on a
// minute ago with 45 minutes left; every other node down.
std::string BuildDemoNodeInfo() {
  std::vector<unsigned char> file;
  TMasterInfo master{};
  InitMasterInfoRec(master);
  master.ActiveNodes[0] = 1 << 1;
  master.TotalCalls = 1;
  master.TotalUsers = static_cast<std::int32_t>(std::size(kUsers));
  const auto* m = reinterpret_cast<const unsigned char*>(&master);
  file.insert(file.end(), m, m + sizeof master);
  for (int node = 0; node <= 250; ++node) {
    TNodeInfo n{};
    InitNodeInfoRec(n);
    if (node == 1) {
      n.NodeStatus = nsUp;
      n.CallersName = kUsers[0].name;
      n.From = kUsers[0].from;
      n.UserID = kUsers[0].id;
      n.Security = kUsers[0].sec;
      n.nFlags = niScreenWrite | niOnLocally | niKybd;  // the local keyboard is the caller's
      DateTimeRec now{platform::Today(), platform::CurrentTime()};
      n.TimeCalled = now;
      platform::IncDateTime(now, n.TimeCalled, 0, -60);
      platform::IncDateTime(now, n.TimeOff, 0, 45 * 60);
      n.UserStatus = usInDoor;
      n.CurStatus = "Writing netmail";
    }
    const auto* p = reinterpret_cast<const unsigned char*>(&n);
    file.insert(file.end(), p, p + sizeof n);
  }
  return WriteRecords("C:\\NODEINFO.DAT", file.data(), file.size());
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
    if (!fsys.DirExists(d) && fsys.MakeDir(d) != platform::kDosOk) return std::string("cannot create ") + d;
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

  TUserRec caller = DemoUserRecord(kUsers[0]);
  caller.NetMailBalance = options.CallerCredit;
  if (!(problem = WriteRecords("C:\\QVWORK\\NODE1\\USERREC.BIN", &caller, 1)).empty()) return problem;
  if (!(problem = WriteText("C:\\QVWORK\\NODE1\\SYSINFO.DAT", DemoSysInfo())).empty()) return problem;
  const TMsgHeader msg = DemoMessage();
  if (!(problem = WriteRecords("C:\\QVWORK\\NODE1\\REZIVEZO.DAT", &msg, 1)).empty()) return problem;
  return "";
}

}  // namespace qv::tool
