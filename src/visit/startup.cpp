/*
 * Runs the door's visit from first screen set-up to final screen clear. InitQuorvelDoor works in
 * stages that feed each other: the node number settles the directory, the directory holds the
 * hand-off files, and the user record read from them selects the security profile.
 * ProcessCommandLine runs in between, once the shared files are open but before the hand-off files
 * are read. The results are kept in the shared visit, communication, input and output state. The
 * gfOnLocally flag set on the way decides whether OpenCallerLine opens a port and whether
 * DoneQuorvelDoor closes one.
 */
#include "visit/startup.h"

#include <utility>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "data/isam/isam.h"
#include "data/shared_file.h"
#include "data/security_profiles.h"
#include "input/default_more.h"
#include "input/key_reader.h"
#include "output/display_setup.h"
#include "output/paging.h"
#include "output/prompt_file.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"
#include "platform/hang_up_signals.h"
#include "logs/qvlog.h"
#include "support/errprocs.h"
#include "sysop/status_window.h"
#include "visit/caller_terminal_log.h"
#include "visit/cmdline_login.h"
#include "visit/display_mode.h"
#include "visit/handoff.h"
#include "visit/node_paths.h"
#include "data/nodeinfo.h"
#include "visit/open_files.h"
#include "data/auto_node.h"
#include "data/languages.h"
#include "records/visit_state.h"
#include "data/config_file.h"
#include "data/data_state.h"
#include "input/input_state.h"
#include "output/output_state.h"

namespace qv {

namespace {


bool IsOption(const std::string& arg) {
  return !arg.empty() && (arg[0] == '/' || arg[0] == '-' || arg[0] == '?');
}

// The node work directory: made when missing (errors ignored: it usually
// exists, and a missing one shows as a missing SYSINFO.DAT).
void SetUpNodeDir() {
  VisitState& v = Visit();
  platform::FileSystem& fs = platform::CurrentFs();
  const std::string work = QvWorkDir();
  fs.MakeDir(v.HomePath + "QVWORK");
  fs.MakeDir(work);
  v.NodeDir = work + "\\";
  // Every hand-off file is named from here; a cut path would name others.
  if (v.NodeDir.size() > kMaxNodeDir) FatalError("Path too long: " + v.NodeDir);
}

bool ColorScreenFromConfig() {
  switch (Visit().MqConfig.MonitorType) {
    case sColor:
      return true;
    case sMono:
      return false;
    default:
      return platform::CurrentConsole().IsColorDisplay();
  }
}

// Needs both UserSec from OpenAllFiles and the user record from ReadUserInfo. The files are closed
// before the fatal error because that call ends the program.
void LoadCallerProfile() {
  const std::string name = Visit().User.SecLevel.str();
  if (!Data().SecDb.UserSec->FindLoadSec(name, scmUseExisting)) {
    CloseAllFiles(true);
    FatalError("Could not find security level " + name);
  }
}

void OpenCallerLine() {
  if (gfFlagSet(gfOnLocally)) {
    MakeLocalActive();
    return;
  }
  InitializeComm();
  LogCallerCharset();
  // Taken after InitializeComm, since until then the local operations are in force.
  Input().Keys.ModemKeyProc = Comm().Ops.CharIn;
  if (Visit().SevenBits) ChangeTo7Bits();
}

}  // namespace

DoorStubState& DoorStub() {
  static DoorStubState state;
  return state;
}

VisitHooks& StartupHooks() {
  static VisitHooks hooks;
  return hooks;
}

void SetProgramArguments(std::vector<std::string> args) { DoorStub().Arguments = std::move(args); }

// Options may stand between the words of a name: "JOHN /X DOE" passes "/X" to clp and gives the
// name "JOHN DOE". The login waits for the end of the loop, so an option after the name can still
// set ask.
void ProcessCommandLine(const CommandLineProc& clp) {
  bool ask = false;
  std::string name;
  for (const std::string& arg : DoorStub().Arguments) {
    if (IsOption(arg)) {
      if (clp) clp(arg, ask);
      continue;
    }
    name = name.empty() ? arg : name + " " + arg;
    if (name.size() > kMaxLoginName) name.resize(kMaxLoginName);
  }
  if (!name.empty()) CommandLineIdentify(name, ask);
}

void InitQuorvelDoor(const CommandLineProc& clp, const std::string& promptfile) {
  VisitState& v = Visit();
  platform::Console& con = platform::CurrentConsole();

  con.ReInitCrt();
  Data().File.FileMode = ReadOnlyMode;
  Out().Prompts.DoorPromptFileName =
      promptfile.empty() ? std::string()
                         : platform::ForceExtension(promptfile, "PRM").substr(0, MaxDoorPromptFileName);
  InstallDefaultMore();
  ExtendHandles(kIsamHandles);
  v.SevenBits = false;

  std::uint8_t node = 0;
  InitNodePaths(node);
  MakeLocalActive();
  ReadZavevadi();
  // Comes after the configuration is read and before SetUpNodeDir, which builds the directory name
  // from NodeId: node 3 gives QVWORK\NODE3.
  if (!v.UseZavevadiNode) v.MqConfig.NodeId = node;
  SetUpNodeDir();
  if (v.MqConfig.ModemProfile.CommPort == 0) gfFlagOn(gfOnLocally);

  InitializeBtree();
  OpenNodeInfoFile();
  ReadMInfo(false);
  // Must precede ReadSysInfo, which keeps this TimeOff as the starting mark. If it has moved 600
  // seconds later by shutdown, WriteSysInfo adds 10 minutes.
  ReadNInfo(false);
  OpenAllFiles(true, true);
  ProcessCommandLine(clp);

  Comm().AnsiDetected = true;
  ReadSysInfo();
  ReadUserInfo();
  // SYSINFO.DAT can also declare the visit local; clearing the port keeps the configuration in
  // step with the flag, whichever source set it.
  if (gfFlagSet(gfOnLocally)) v.MqConfig.ModemProfile.CommPort = 0;

  v.ColorScreen = ColorScreenFromConfig();
  SelectSysopWindowColors(v.ColorScreen);
  LoadCallerProfile();
  Input().Keys.NoActTimer1 = DefaultNoActTimer1;
  Input().Keys.NoActTimer2 = DefaultNoActTimer2;

  LoadDefaultLanguage();
  if (!v.Language.empty()) LoadLanguage(v.Language);
  // OpenAllFiles opened the prompts before the caller's terminal was known, so they are closed for
  // CheckAnsiColorRip to choose the half that fits.
  CloseTextPrompts();
  CheckAnsiColorRip();

  OpenCallerLine();
  con.SetFrameChars(platform::kDoubleFrame);
  ResetPage();
  InitDisplayScreen();
  InitSysopWindow();
  UpdateSysopWindow();
  v.LogOff = loDropCarrier;
}

void DoneQuorvelDoor() {
  VisitHooks& hooks = StartupHooks();
  // A hang-up signal ended the visit as a carrier drop would; the sysop
  // learns from the log why the caller went.
  if (const int sig = platform::HangUpSignal()) {
    WriteActOnline("Caller's line lost: " + platform::SignalName(sig) + " received");
  }
  if (!gfFlagSet(gfOnLocally)) {
    Input().Keys.ModemKeyProc = nullptr;
    LogCallerTerminal();
    if (hooks.AsyncClose) hooks.AsyncClose();
  }
  // Both writes come before the node number is given back, as their files lie in that node's
  // directory. A failed write ends the run here, so nothing below it happens.
  WriteSysInfo();
  WriteUserInfo();
  CloseAllFiles(true);
  RestoreAutoNode(Visit().MqConfig.NodeId);

  UnHookDisplay();
  platform::Console& con = platform::CurrentConsole();
  con.Window(1, 1, platform::kScreenColumns, con.ScreenRows());
  con.SetTextAttr(platform::kDefaultAttr);
  con.ClrScr();
}

}  // namespace qv
