// qvtool node: one node's record in NODEINFO.DAT, read and changed as
// another node of the BBS would (a locked read, the change, the write), and
// the BBS's side of a visit.
//
//   qvtool node NUM show                     the record as JSON (as rec dump node shows it)
//   qvtool node NUM set FIELD=VALUE...       change fields named as in the JSON
//   qvtool node NUM login [options]          prepare the node for a visit
//   qvtool node NUM logout                   the caller has left; the node waits for the next
//   qvtool node NUM pool on|off              put the number into AUTONODE.DAT's pool or take it out
//
// --home DIR (default: the current directory) is the BBS's home directory:
// its ZAVEVADI.DAT says where NODEINFO.DAT is. Changing commands create a
// missing NODEINFO.DAT as the door does (the system record and nodes 0 to
// 250); pool creates a missing AUTONODE.DAT. Exit codes: 0 done, 2 refused
// (nothing written), 1 a fatal error of the shared files.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bbs_home.h"
#include "command_line.h"
#include "data/auto_node.h"
#include "data/data_state.h"
#include "data/node_visit.h"
#include "data/nodeinfo.h"
#include "data/shared_file.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"
#include "qvtool.h"
#include "rec_dates.h"
#include "rec_fields.h"
#include "rec_json.h"
#include "records/qvtype.h"
#include "support/program_exit.h"

namespace qv::tool {
namespace {

constexpr int kExitRefused = 2;

int Refuse(const std::string& message) {
  std::cerr << "qvtool node: " << message << "\n";
  return kExitRefused;
}

const RecordDesc& NodeDesc() { return FindRecordType("node")->At(1); }

std::span<const std::uint8_t> BytesOf(const TNodeInfo& rec) {
  return {reinterpret_cast<const std::uint8_t*>(&rec), sizeof rec};
}

Json NodeJson(const TNodeInfo& rec) {
  Json obj = RecordToJson(NodeDesc(), BytesOf(rec));
  obj["raw"] = ToHex(BytesOf(rec));
  return obj;
}

// One FIELD=VALUE of set: the field's place in the record object and the
// value as the JSON dump writes it. Texts and enumeration names are taken
// as written; numbers, Booleans, arrays and embedded records are JSON.
struct Assignment {
  std::vector<std::string> path;  // "TimeOff.T" is {"TimeOff", "T"}
  Json value;
};

std::optional<std::string> ParseAssignment(const std::string& text, Assignment& out) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return "'" + text + "' is not FIELD=VALUE";
  const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  const RecordDesc* desc = &NodeDesc();
  const FieldDesc* field = nullptr;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dot = name.find('.', from);
    const std::string part = name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    field = desc ? desc->Find(part) : nullptr;
    if (field == nullptr) {
      std::string known;
      for (const FieldDesc& f : NodeDesc().fields) known += (known.empty() ? "" : ", ") + std::string(f.name);
      return "no field " + name + " in a node record (fields: " + known + ")";
    }
    out.path.push_back(part);
    if (dot == std::string::npos) break;
    const bool has_parts = field->kind == FieldKind::kRecord || field->kind == FieldKind::kDateTime;
    if (!has_parts || field->is_array) return "field " + part + " has no parts";
    desc = field->record;
    from = dot + 1;
  }
  const bool text_value =
      !field->is_array && (field->kind == FieldKind::kString || field->kind == FieldKind::kChar ||
                           field->kind == FieldKind::kEnum);
  if (text_value && !(value.size() >= 2 && value.front() == '"' && value.back() == '"')) {
    out.value = value;
    return std::nullopt;
  }
  // A date or time is a number or JSON when it reads as one (TimeOff.T=3600),
  // otherwise its ISO text (TimeOff=2027-01-03T18:00:00, TimeOff.T=18:00:00).
  const bool date_value =
      !field->is_array && (field->kind == FieldKind::kDay || field->kind == FieldKind::kTimeOfDay ||
                           field->kind == FieldKind::kDateTime);
  if (date_value) {
    out.value = Json::parse(value, nullptr, /*allow_exceptions=*/false);
    if (out.value.is_discarded()) out.value = value;
    return std::nullopt;
  }
  try {
    out.value = Json::parse(value);
  } catch (const Json::parse_error&) {
    return "field " + name + ": '" + value + "' is not a value of its kind (a number, true/false, or JSON)";
  }
  return std::nullopt;
}

bool ValidNode(int node) { return node >= 0 && node < kNodeInfoNodes; }

// The node's record, read without a lock; false when the file ends before it.
bool PeekNode(int node, TNodeInfo& rec) {
  FileVar& f = Data().NodeInfo.NodeInfoFile;
  std::uint64_t size = 0;
  if (f.Handle->Size(size) != platform::kDosOk ||
      size < static_cast<std::uint64_t>(node + 2) * kNodeInfoRecSize)
    return false;
  ReadNodeInfo(static_cast<std::uint8_t>(node), rec, false);
  return true;
}

int Show(BbsHome& home, int node) {
  if (!home.OpenExistingNodeInfo()) return Refuse("there is no " + home.NodeInfoNative());
  TNodeInfo rec;
  if (!PeekNode(node, rec))
    return Refuse(home.NodeInfoNative() + " has no record of node " + std::to_string(node));
  std::cout << NodeJson(rec).dump(2) << "\n";
  return 0;
}

int Set(BbsHome& home, int node, const std::vector<std::string>& assignments) {
  std::vector<Assignment> changes;
  for (const std::string& a : assignments) {
    Assignment parsed;
    if (const auto problem = ParseAssignment(a, parsed)) return Refuse(*problem);
    if (parsed.path.front() == "raw") return Refuse("raw is the record itself, not a field");
    changes.push_back(std::move(parsed));
  }
  home.OpenNodeInfo();
  FileVar& f = Data().NodeInfo.NodeInfoFile;
  TNodeInfo rec;
  ReadNodeInfo(static_cast<std::uint8_t>(node), rec, true);
  Json obj = NodeJson(rec);
  for (const Assignment& c : changes) {
    Json* at = &obj;
    for (std::size_t i = 0; i + 1 < c.path.size(); ++i) {
      at = &(*at)[c.path[i]];
      // A date and time shown as one text is changed by its parts.
      if (at->is_string()) {
        const FieldDesc* field = NodeDesc().Find(c.path[0]);
        *at = RecordToJson(*field->record, BytesOf(rec).subspan(field->offset, field->size()));
      }
    }
    (*at)[c.path.back()] = c.value;
  }
  TNodeInfo changed;
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(&changed), sizeof changed);
  if (const auto e = JsonToRecord(NodeDesc(), obj, bytes)) {
    // Refused: the lock goes, the record stays as it was.
    UnLockDosRecord(*f.Handle, (node + 1) * static_cast<std::int32_t>(kNodeInfoRecSize), kNodeInfoRecSize,
                    f.Name);
    return Refuse("field " + e->field + ": " + e->problem + "; nothing written");
  }
  WriteFile(f, node + 1, changed);
  std::cout << NodeJson(changed).dump(2) << "\n";
  return 0;
}

struct LoginOptions {
  std::int32_t minutes = 60;
  std::optional<std::int32_t> baud;
  std::string user_file;
  std::optional<std::string> name, from, security;
  std::optional<std::int32_t> user_id;
};

std::optional<std::string> ReadUserRecord(const std::string& dos_or_native, TUserRec& user) {
  std::unique_ptr<platform::File> f;
  if (const int rc = platform::CurrentFs().Open(dos_or_native, platform::kModeSharedRead, f);
      rc != platform::kDosOk)
    return platform::FileErrorDetail(dos_or_native, rc);
  std::size_t got = 0;
  if (f->Read(&user, sizeof user, got) != platform::kDosOk || got != sizeof user)
    return dos_or_native + ": not a user record of " + std::to_string(sizeof user) + " bytes";
  return std::nullopt;
}

// As the JSON shows it.
std::string Stamp(const DateTimeRec& t) {
  return IsoDateTime(t.D, t.T).value_or(std::to_string(t.D) + " " + std::to_string(t.T));
}

int Login(BbsHome& home, int node, const LoginOptions& o) {
  if (o.minutes < 0 || o.minutes > 24 * 60) return Refuse("--minutes must be 0..1440");
  // The caller: the user record the BBS hands the door, unless told otherwise.
  TUserRec user{};
  const std::string handed = home.NodeDir(node) + "USERREC.BIN";
  if (!o.user_file.empty()) {
    if (const auto problem = ReadUserRecord(o.user_file, user)) return Refuse(*problem);
  } else if (platform::CurrentFs().Exists(handed)) {
    if (const auto problem = ReadUserRecord(handed, user)) return Refuse(*problem);
  }
  NodeLogin login;
  login.CallersName = o.name.value_or(user.UserName.str());
  login.From = o.from.value_or(user.From.str());
  login.Security = o.security.value_or(user.SecLevel.str());
  login.UserID = o.user_id.value_or(user.UserID);
  login.Local = !o.baud.has_value();
  login.BaudRate = o.baud.value_or(0);
  login.Minutes = o.minutes;
  if (login.CallersName.empty())
    return Refuse("no caller: give --name or --user, or leave a USERREC.BIN in " + handed);

  home.OpenNodeInfo();
  LogInNode(static_cast<std::uint8_t>(node), login);
  TNodeInfo rec;
  ReadNodeInfo(static_cast<std::uint8_t>(node), rec, false);
  std::cout << "node " << node << ": " << login.CallersName << " logged in "
            << (login.Local ? std::string("at the node's keyboard")
                            : "at " + std::to_string(login.BaudRate) + " bps")
            << ", " << login.Minutes << " minutes left (TimeOff " << Stamp(rec.TimeOff) << ")\n";
  return 0;
}

int Logout(BbsHome& home, int node) {
  home.OpenNodeInfo();
  LogOutNode(static_cast<std::uint8_t>(node));
  TNodeInfo rec;
  ReadNodeInfo(static_cast<std::uint8_t>(node), rec, false);
  std::cout << "node " << node << ": waiting for a caller (previous caller " << rec.PrevCaller.str() << ")\n";
  return 0;
}

int Pool(int node, const std::string& state) {
  if (node < 1 || node > kAutoNodes) return Refuse("the pool holds nodes 1 to 250");
  SetPoolMember(static_cast<std::uint8_t>(node), state == "on");
  const auto b = PeekPoolByte(static_cast<std::uint8_t>(node));
  std::cout << "node " << node << ": " << (state == "on" ? "in" : "not in") << " the pool"
            << (b && (*b & anInUse) ? ", taken" : "") << "\n";
  return 0;
}

}  // namespace

int RunNode(const Args& args) {
  CLI::App app{
      "Shows and changes one node's record in NODEINFO.DAT under the record lock, as another\n"
      "node of the BBS would, and does the BBS's part of a visit: login before the door\n"
      "starts, logout after the caller has gone.",
      "qvtool node"};
  app.fallthrough();
  app.require_subcommand(1);
  int node = -1;
  std::string home_dir = ".";
  app.add_option("NUM", node, "the node number, 0 to 250")->required();
  app.add_option("--home", home_dir, "the BBS's home directory (QVDRIVES maps its DOS paths)")
      ->capture_default_str();

  CLI::App* show = app.add_subcommand("show", "the record as JSON, as 'qvtool rec dump node' shows it");
  std::vector<std::string> assignments;
  CLI::App* set =
      app.add_subcommand("set", "change fields, named as in the JSON (TimeOff.T=3600, NodeStatus=nsUp)");
  set->add_option("FIELD=VALUE", assignments, "the changes, all in one locked update")->required();

  LoginOptions lo;
  CLI::App* login = app.add_subcommand(
      "login", "prepare the node for a visit: nsLoggedIn, in a door, TimeCalled now, TimeOff now + minutes");
  login->add_option("--minutes", lo.minutes, "time left in this call")->capture_default_str();
  CLI::Option* baud =
      login->add_option("--baud", lo.baud, "a remote caller at this speed (default: a local caller)")
          ->check(CLI::Range(1, 10000000));
  bool local = false;
  login->add_flag("--local", local, "a caller at the node's own keyboard (the default)")->excludes(baud);
  login->add_option("--user", lo.user_file,
                    "the caller's user record (default: the node's USERREC.BIN, when there is one)");
  login->add_option("--name", lo.name, "the caller's name");
  login->add_option("--from", lo.from, "where the caller is from");
  login->add_option("--security", lo.security, "the caller's security profile");
  login->add_option("--user-id", lo.user_id, "the caller's user id");

  CLI::App* logout =
      app.add_subcommand("logout", "the caller has gone: PrevCaller, PrevLogOff, the node waits (nsUp)");
  std::string pool_state;
  CLI::App* pool = app.add_subcommand("pool", "put the number into AUTONODE.DAT's pool or take it out");
  pool->add_option("STATE", pool_state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));

  app.footer("The node number comes first: qvtool node 3 show, qvtool node 3 login --minutes 45.");
  for (CLI::App* sub : {show, set, login, logout, pool})
    sub->footer("Written as: qvtool node NUM " + sub->get_name() + " ... (--home DIR anywhere after NUM)");
  if (const auto rc = ParseCommandLine(app, args)) return *rc;
  if (!ValidNode(node)) return UsageError(app, "node " + std::to_string(node) + " is not 0 to 250");

  try {
    BbsHome home;
    if (const std::string problem = home.Open(home_dir); !problem.empty()) return Refuse(problem);
    if (show->parsed()) return Show(home, node);
    if (set->parsed()) return Set(home, node, assignments);
    if (login->parsed()) return Login(home, node, lo);
    if (logout->parsed()) return Logout(home, node);
    return Pool(node, pool_state);
  } catch (const ExitRequest& e) {
    return e.code;
  }
}

}  // namespace qv::tool
