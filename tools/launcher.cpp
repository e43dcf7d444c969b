/*
 * Takes one connected caller from a free node to the hang-up. ServeCaller wraps Serve, which
 * claims a node, fills its work directory, logs the guest in, runs the door on the inherited
 * socket and waits for it. The files in that directory carry the results back too: Outcome reads
 * what PrepareNodeDir wrote and the door may have changed or deleted. The order matters: files and
 * login come before the door starts, and the outcome is read before the node is released, since
 * the next caller's files go to the same place.
 */
#include "launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "bbs_home.h"
#include "data/auto_node.h"
#include "data/node_visit.h"
#include "door/msg_header.h"
#include "handoff_files.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/native_file_io.h"
#include "platform/path_reason.h"
#include "platform/process.h"
#include "platform/tcp_server.h"
#include "records/fido_address.h"
#include "records/flags.h"
#include "records/qvtype.h"
#include "support/program_exit.h"

namespace qv::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoNode = "\r\nAll nodes are currently in use, please try again later.\r\n";

// The sign is printed separately because integer division drops it for small debts: -50 gives
// -$0.50, where -50 / 100 alone would print as 0. 1234 gives $12.34 and 5 gives $0.05.
std::string Money(std::int32_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%s$%d.%02d", hundredths < 0 ? "-" : "", std::abs(hundredths) / 100,
                std::abs(hundredths) % 100);
  return text;
}

std::string DoorProgram(const LauncherOptions& o) {
  if (!o.Fennick.empty()) return o.Fennick;
  const fs::path self = platform::ProgramPath();
  std::error_code ec;
  // The error_code overload keeps exists from throwing; a path that cannot be examined just falls
  // through to the bare name.
  if (!self.empty() && fs::exists(self.parent_path() / "fennick", ec))
    return (self.parent_path() / "fennick").string();
  return "fennick";
}

template <class R>
bool ReadDosRecord(const std::string& dos_path, R& rec) {
  std::unique_ptr<platform::File> f;
  if (platform::CurrentFs().Open(dos_path, platform::kModeSharedRead, f) != platform::kDosOk) return false;
  std::size_t got = 0;
  // A file shorter than the record counts as a failure, while a longer one passes with its tail
  // unread. After false, rec may be partly overwritten.
  return f->Read(&rec, sizeof rec, got) == platform::kDosOk && got == sizeof rec;
}

// The node a caller holds, given back however the visit ends.
class NodeHold {
 public:
  explicit NodeHold(bool from_pool) : from_pool_(from_pool) {}
  // LogOutNode and ReturnPoolNode may raise ExitRequest, and an exception leaving a destructor
  // would end the whole program, so it stops here.
  ~NodeHold() {
    try {
      Release();
    } catch (const ExitRequest&) {
      // Reported by the shared-file layer already; nothing more to do.
    }
  }
  void Take(std::uint8_t node) {
    node_ = node;
    held_ = true;
  }
  void Release() {
    if (!held_) return;
    // Cleared before the calls below, so a Release that throws is not run a second time by the
    // destructor, and a repeated Release does nothing.
    held_ = false;
    // Logged in or only claimed (a visit that failed before the door): the
    // node waits for the next caller either way.
    LogOutNode(node_);
    // A node claimed from the number range has no pool entry to give back; its logged-out record
    // is enough.
    if (from_pool_) ReturnPoolNode(node_);
  }

 private:
  bool from_pool_;
  bool held_ = false;
  std::uint8_t node_ = 0;
};

// Directories that already exist are kept along with their contents, so files from an earlier
// visit may still be there when the new ones are written.
std::string MakeNodeDir(const BbsHome& home, int node) {
  auto& fsys = platform::CurrentFs();
  const std::string work = home.Dos() + "QVWORK";
  std::string dir = home.NodeDir(node);
  dir.pop_back();  // no trailing backslash for the directory itself
  for (const std::string& d : {work, dir}) {
    if (!fsys.DirExists(d) && fsys.MakeDir(d) != platform::kDosOk) return "cannot create " + d;
  }
  return "";
}

// The record is usable only while problem stays empty. With a template, GuestName, Security and
// the defaults below are ignored.
TUserRec GuestRecord(const LauncherOptions& o, const std::string& peer, std::string& problem) {
  TUserRec user{};
  if (!o.UserTemplate.empty()) {
    std::string bytes;
    if (const int err = platform::ReadNativeWhole(o.UserTemplate, bytes)) {
      problem = platform::PathErrno(o.UserTemplate, err);
      return user;
    }
    // The bytes are copied straight over the record, so the size must match exactly.
    if (bytes.size() != sizeof user) {
      problem = o.UserTemplate + ": not a user record of " + std::to_string(sizeof user) + " bytes";
      return user;
    }
    std::memcpy(&user, bytes.data(), sizeof user);
  } else {
    user.UserName = o.GuestName;
    user.From = "telnet " + peer;
    user.SecLevel = o.Security;
    user.Xpert = elNovice;
    user.ScreenDisplay = sdColor;
    user.LinesPerPage = 24;
    user.UFlags = ufHotKey;
  }
  // Set for template guests too, overriding the template's balance: Serve passes the same o.Credit
  // to Outcome as the credit before the visit.
  user.NetMailBalance = o.Credit;
  return user;
}

// Everything the BBS leaves in the node's work directory for the door.
std::string PrepareNodeDir(const BbsHome& home, int node, const LauncherOptions& o, const TUserRec& user) {
  if (std::string problem = MakeNodeDir(home, node); !problem.empty()) return problem;
  const std::string dir = home.NodeDir(node);
  // Copies go in before the generated files, so one named USERREC.BIN, SYSINFO.DAT or REZIVEZO.DAT
  // is replaced by the generated file. Only the file name is kept, without its source directory.
  for (const std::string& copy : o.Copies) {
    std::string bytes;
    if (const int err = platform::ReadNativeWhole(copy, bytes)) return platform::PathErrno(copy, err);
    const std::string name = fs::path(copy).filename().string();
    if (std::string problem = WriteDosFile(dir + name, bytes.data(), bytes.size()); !problem.empty())
      return problem;
  }
  SysInfoFields f;
  f.Local = false;
  f.Speed_bps = o.Speed_bps;
  f.CallerName = user.UserName.str();
  f.MinutesLeft = o.Minutes;
  const std::string sysinfo = SysInfoText(f);
  const TMsgHeader msg =
      NewMessageHeader(user.UserName.str(), user.UserID, o.To, "Netmail from a telnet guest");
  std::string problem;
  // The chain stops at the first failed write, and problem keeps that failure's text.
  if ((problem = WriteDosRecord(dir + "USERREC.BIN", user)).empty() &&
      (problem = WriteDosFile(dir + "SYSINFO.DAT", sysinfo.data(), sysinfo.size())).empty()) {
    problem = WriteDosRecord(dir + "REZIVEZO.DAT", msg);
  }
  return problem;
}

// What the door left: the message's destination, or that it was cancelled,
// and the credit.
std::string Outcome(const BbsHome& home, int node, std::int32_t credit_before, std::string& for_caller) {
  const std::string dir = home.NodeDir(node);
  TUserRec user{};
  const bool have_user = ReadDosRecord(dir + "USERREC.BIN", user);
  // An unreadable user record falls back to the credit before, so the log then shows no change.
  // With 500 before and 470 in the record it shows $5.00 -> $4.70.
  const std::int32_t credit = have_user ? std::int32_t{user.NetMailBalance} : credit_before;
  TMsgHeader msg{};
  std::string log;
  // Absence is tested first because a missing header means the caller cancelled; a header that is
  // unreadable or has zone 0 is reported as having no destination.
  if (!platform::CurrentFs().Exists(dir + "REZIVEZO.DAT")) {
    for_caller = "Your message was cancelled.";
    log = "cancelled";
  } else if (ReadDosRecord(dir + "REZIVEZO.DAT", msg) && msg.FidoTo.Zone != 0) {
    const std::string to = FidoAddressStr(msg.FidoTo);
    for_caller = "Your message to " + msg.Dest.str() + " goes to " + to + ".";
    log = "sent to " + to;
  } else {
    for_caller = "Your message has no destination yet.";
    log = "no destination";
  }
  for_caller += " Netmail credit left: " + Money(credit) + ".";
  log += ", credit " + Money(credit_before) + " -> " + Money(credit);
  return log;
}

// Leaves fd open on each return; ServeCaller hangs up.
int Serve(int fd, const std::string& peer, const LauncherOptions& o, std::ostream& log) {
  BbsHome home;
  if (std::string problem = home.Open(o.Home); !problem.empty()) {
    log << "qvtool serve: " << problem << "\n";
    platform::WriteToConnection(fd, "\r\nThe BBS is not available.\r\n");
    return 1;
  }
  home.OpenNodeInfo();
  // Decided once and shared with NodeHold, so the node goes back the same way it was taken.
  const bool pool = platform::CurrentFs().Exists(home.Dos() + "AUTONODE.DAT");
  NodeHold hold(pool);
  std::uint8_t node = 0;
  const bool got = pool ? TakePoolNode(node)
                        : ClaimFreeNode(static_cast<std::uint8_t>(o.FirstNode),
                                        static_cast<std::uint8_t>(o.LastNode), node);
  if (!got) {
    log << peer << ": no free node\n";
    platform::WriteToConnection(fd, kNoNode);
    return 1;
  }
  // From here on, each early return or ExitRequest gives the node back through the destructor of
  // hold.
  hold.Take(node);

  std::string problem;
  const TUserRec user = GuestRecord(o, peer, problem);
  if (problem.empty()) problem = PrepareNodeDir(home, node, o, user);
  if (!problem.empty()) {
    log << "node " << int(node) << ": " << problem << "\n";
    platform::WriteToConnection(fd, "\r\nThe BBS is not available.\r\n");
    return 1;
  }
  NodeLogin login;
  login.CallersName = user.UserName.str();
  login.From = user.From.str();
  login.Security = user.SecLevel.str();
  login.UserID = user.UserID;
  login.Local = false;
  login.BaudRate = o.Speed_bps;
  login.Minutes = o.Minutes;
  LogInNode(node, login);

  const std::string bbs = home.HasConfig() ? home.Config().BBSName.str() : std::string("the BBS");
  platform::WriteToConnection(fd, "\r\nWelcome to " + bbs + ", node " + std::to_string(node) + ". " +
                                      login.CallersName +
                                      ", you are writing a netmail message: choose where " + "it goes.\r\n");

  platform::ChildProgram door;
  door.program = DoorProgram(o);
  door.cwd = home.Native();
  // The door gets the socket as a plain descriptor number, which means something in the child only
  // because the same fd is listed in inherit below.
  door.env = {{"QVNODEID", std::to_string(node)}, {"QVSOCKET", std::to_string(fd)}, {"QVCONSOLE", "none"}};
  // A remote visit needs a port number; the socket stands in for it.
  if (platform::GetEnvironmentString("QVPORTID").empty()) door.env.push_back({"QVPORTID", "1"});
  door.inherit = {fd};
  std::string error;
  const int pid = platform::StartChild(door, error);
  if (pid < 0) {
    log << "node " << int(node) << ": " << error << "\n";
    platform::WriteToConnection(fd, "\r\nThe netmail door cannot be started.\r\n");
    return 1;
  }
  // Blocks until the door ends. Its status is only logged: a visit that ran returns 0 whatever the
  // status was.
  const int status = platform::WaitChild(pid);

  std::string for_caller;
  const std::string what = Outcome(home, node, o.Credit, for_caller);
  platform::WriteToConnection(fd, "\r\n\r\n" + for_caller + " Goodbye.\r\n");
  log << "node " << int(node) << " (" << peer << "): " << what << "; fennick ended with " << status << "\n";
  log.flush();
  // Released explicitly so that a shared-file failure reaches ServeCaller, which logs it and
  // returns 1; the destructor would swallow it.
  hold.Release();
  return 0;
}

}  // namespace

// Serve's locals are gone before the hang-up, so the node has been released, or its release
// attempted, while the caller is still connected. An ExitRequest ends only this visit, with code
// 1, and the connection is still closed.
int ServeCaller(int fd, const std::string& peer, const LauncherOptions& options, std::ostream& log) {
  int code = 1;
  try {
    code = Serve(fd, peer, options, log);
  } catch (const ExitRequest& e) {
    log << peer << ": the shared files failed (exit " << e.code << ")\n";
    code = 1;
  }
  platform::HangUpConnection(fd);
  return code;
}

}  // namespace qv::tool
